#include "tests/support/PluginTestSupport.h"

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
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

} // namespace TWK::Testing
