#pragma once

#include "processor/BaseProcessor.h"

namespace TWK
{

/** Orvell's processor: its four switches, its factory programs and its editor. */
class OrvellProcessor : public BaseProcessor
{
public:
    OrvellProcessor() = default;
    ~OrvellProcessor() override;

    juce::AudioProcessorEditor* createEditor() override;
    void addParameters() override;
    void addFactoryPresets() override;

    // Built on first use, shared by every instance in the process; each parameter keeps a copy.
    static const juce::StringArray& powChoices();
    static const juce::StringArray& lowCutChoices();
    static const juce::StringArray& hiCutChoices();
    static const juce::StringArray& impedanceChoices();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvellProcessor)
};

} // namespace TWK
