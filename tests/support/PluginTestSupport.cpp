#include "tests/support/PluginTestSupport.h"

namespace juce
{
// JUCE's own message-queue step. The plug-in's JUCE is built as it ships, without modal loops, so
// MessageManager::runDispatchLoopUntil is not there; the tests pump the queue as that call does.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace TWK::Testing
{

std::unique_ptr<BaseProcessor> makeProcessor()
{
    std::unique_ptr<juce::AudioProcessor> created (createPluginFilter());
    auto* base = dynamic_cast<BaseProcessor*> (created.get());

    if (base == nullptr)
        return {};

    created.release();
    return std::unique_ptr<BaseProcessor> (base);
}

void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

} // namespace TWK::Testing
