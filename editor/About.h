#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace TWK
{

/** The About page: the About artwork with the version and build number, as large as the panel.
    The editor keeps it behind the panel image until asked for it; any click on its image sends it
    behind again.
*/
class About : public juce::Component
{
public:
    About();
    ~About() override;

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Sized once to its text; the product editor places it. */
    juce::Label versionLabel;

private:
    juce::ImageComponent aboutImage { "AboutBackground" };
    juce::String versionText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (About)
};

} // namespace TWK
