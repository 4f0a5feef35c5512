#include "processor/PluginFactory.h"

#include "dsp/OrvellDsp.h"
#include "processor/OrvellProcessor.h"

namespace TWK
{

namespace
{
    const juce::Identifier stateTreeType { "OK" };
}

void assembleProcessor (BaseProcessor& processor, std::unique_ptr<BaseDsp> engine)
{
    processor.dsp = engine.release();
    processor.addParameters();

    // Only once every parameter exists, so that the state object gives each one its child.
    processor.parameterState.state = juce::ValueTree (stateTreeType);

    processor.addFactoryPresets();
}

} // namespace TWK

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto processor = std::make_unique<TWK::OrvellProcessor>();
    TWK::assembleProcessor (*processor, std::make_unique<TWK::OrvellDsp> (processor.get()));
    return processor.release();
}
