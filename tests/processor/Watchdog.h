#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace TWK::Testing
{

/** Ends the test process with a message when the code it watches takes longer than a limit, so
    that a hang fails the test instead of stalling the run. Call arm() before each step and
    disarm() after it; the message names what was armed.
*/
class Watchdog
{
public:
    explicit Watchdog (std::chrono::seconds limitToUse) : limit (limitToUse), thread ([this] { watch(); }) {}

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            finished = true;
        }
        wake.notify_one();
        thread.join();
    }

    void arm (std::string whatRuns)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            what = std::move (whatRuns);
            deadline = std::chrono::steady_clock::now() + limit;
            armed = true;
        }
        wake.notify_one();
    }

    void disarm()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        armed = false;
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock (mutex);

        while (! finished)
        {
            if (! armed)
            {
                wake.wait (lock);
                continue;
            }

            if (wake.wait_until (lock, deadline) == std::cv_status::timeout && armed && std::chrono::steady_clock::now() >= deadline)
            {
                std::fprintf (stderr, "\nWATCHDOG: still running after %lld s: %s\n", (long long) limit.count(), what.c_str());
                std::fflush (stderr);
                std::_Exit (3);
            }
        }
    }

    const std::chrono::seconds limit;
    std::mutex mutex;
    std::condition_variable wake;
    std::string what;
    std::chrono::steady_clock::time_point deadline;
    bool armed = false, finished = false;
    std::thread thread;
};

} // namespace TWK::Testing
