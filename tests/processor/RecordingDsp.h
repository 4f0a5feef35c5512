/*
 * Stands in for a real engine and keeps what the processor passed to it, for tests to read back.
 * Each recorded call takes one log entry in the order it arrives, while the public fields beside
 * the log keep the number of prepares and the facts of the latest block. The float and double
 * overloads share one template per kind of call: processing writes the input at half level,
 * bypassing leaves the output as it was.
 */
#pragma once

#include "dsp/BaseDsp.h"

#include <array>
#include <cstddef>

#if defined(__SSE__) || defined(__x86_64__)
 #include <xmmintrin.h>
#endif

namespace TWK::Testing
{

/** An engine that records what the processor asks of it, without allocating while it runs. */
class RecordingDsp : public BaseDsp
{
public:
    enum class Call { prepare, setParameter, parameterUpdated, process, processBypassed };

    // What index and value hold depends on the call: the parameter's index and raw value for the
    // two parameter calls, block size and sample rate for prepare, number of samples and 0 for the
    // two process calls.
    struct Entry
    {
        Call call;
        int index;
        float value;
    };

    static constexpr int reportedLatency = 16;

    RecordingDsp (BaseProcessor* owner, bool* deletedFlag = nullptr)
        : BaseDsp (owner), deleted (deletedFlag)
    {
        // Set in the constructor, so the latency can be read before the first prepare.
        latencySamples = reportedLatency;
    }

    ~RecordingDsp() override
    {
        if (deleted != nullptr)
            *deleted = true;
    }

    void prepare (double newSampleRate, int newBlockSize, int newNumInputs, int newNumOutputs) override
    {
        sampleRate = newSampleRate;
        blockSize = newBlockSize;
        numInputs = newNumInputs;
        numOutputs = newNumOutputs;
        ++numPrepares;
        record ({ Call::prepare, newBlockSize, (float) newSampleRate });
    }

    void setParameter (int index, float rawValue) override   { record ({ Call::setParameter, index, rawValue }); }

    void process (int numSamples, const float* const* in, float* const* out) override           { processed (numSamples, in, out, false); }
    void process (int numSamples, const double* const* in, double* const* out) override         { processed (numSamples, in, out, true); }
    void processBypassed (int numSamples, const float* const* in, float* const* out) override   { bypassed (numSamples, in, out, false); }
    void processBypassed (int numSamples, const double* const* in, double* const* out) override { bypassed (numSamples, in, out, true); }

    double getDisplayValue (int) override { return 0.0; }
    double getOutputValue (int) override  { return 0.0; }

    /** Lets a processor's parameterUpdated hook show up in the same log, in call order. */
    void recordParameterUpdated (int index, float rawValue) { record ({ Call::parameterUpdated, index, rawValue }); }

    // Only the count goes back to 0. The number of prepares and the facts of the last block stay,
    // and old entries remain in the array beyond the count.
    void clearLog() noexcept { numEntries = 0; }

    std::array<Entry, 256> log {};
    std::size_t numEntries = 0;
    int numPrepares = 0;
    int lastNumSamples = -1;
    bool lastWasDouble = false;
    bool lastWasInPlace = false;
    bool lastRanWithDenormalsFlushed = false;

private:
    void record (Entry entry) noexcept
    {
        // Once 256 entries are in, later calls are dropped, so a long test has to call clearLog in
        // between.
        if (numEntries < log.size())
            log[numEntries++] = entry;
    }

    template <typename Sample>
    void processed (int numSamples, const Sample* const* in, Sample* const* out, bool isDouble)
    {
        noteBlock (numSamples, in, out, isDouble);
        record ({ Call::process, numSamples, 0.0f });

        // Marks the samples so that a test can tell this path ran.
        for (int channel = 0; channel < numOutputs; ++channel)
            for (int i = 0; i < numSamples; ++i)
                out[channel][i] = in[channel][i] * (Sample) 0.5;
    }

    template <typename Sample>
    void bypassed (int numSamples, const Sample* const* in, Sample* const* out, bool isDouble)
    {
        noteBlock (numSamples, in, out, isDouble);
        record ({ Call::processBypassed, numSamples, 0.0f });
    }

    template <typename Sample>
    void noteBlock (int numSamples, const Sample* const* in, Sample* const* out, bool isDouble)
    {
        lastNumSamples = numSamples;
        lastWasDouble = isDouble;
        // Compares the arrays of channel pointers, not the channels: two arrays that point at the
        // same samples count as not in place.
        lastWasInPlace = (const void*) in == (const void*) out;
        lastRanWithDenormalsFlushed = denormalsAreFlushed();
    }

    static bool denormalsAreFlushed() noexcept
    {
       #if defined(__SSE__) || defined(__x86_64__)
        constexpr unsigned int flushToZero = 0x8000, denormalsAreZero = 0x0040;
        // One of the two bits is enough for true.
        return (_mm_getcsr() & (flushToZero | denormalsAreZero)) != 0;
       #else
        // Without SSE the register is not read and the answer is true regardless.
        return true;
       #endif
    }

    bool* deleted = nullptr;
};

} // namespace TWK::Testing
