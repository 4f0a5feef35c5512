#pragma once

#include <juce_core/juce_core.h>

namespace TWK
{

/** What the menu asks of the desktop: the special folders, opening a web address in the default
    browser and opening a local document with its associated application.

    The menu reaches all of them through Shell::get(). The plain Shell passes each request straight
    to JUCE; a replacement installed with a Shell::ScopedReplacement (tests use one) can point the
    folders elsewhere and record the launches instead of starting anything.
*/
class Shell
{
public:
    Shell() = default;
    virtual ~Shell();

    virtual juce::File getSpecialLocation (juce::File::SpecialLocationType type);
    virtual void launchInDefaultBrowser (const juce::URL& url);
    virtual void openFile (const juce::File& file);

    /** The shell in use: the innermost live replacement, or the plain one. Message thread only. */
    static Shell& get();

    /** Makes a shell the one in use for as long as this object lives. */
    class ScopedReplacement
    {
    public:
        explicit ScopedReplacement (Shell& replacement);
        ~ScopedReplacement();

    private:
        Shell* previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedReplacement)
    };

private:
    JUCE_DECLARE_NON_COPYABLE (Shell)
};

} // namespace TWK
