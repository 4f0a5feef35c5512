#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace TWK
{

/** What the menu asks of the desktop: the special folders, opening a web address in the default
    browser, opening a local document with its associated application, and a file dialog.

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

    /** What a file dialog is opened with: juce::FileChooser's title, folder and patterns, and the
        flags for juce::FileChooser::launchAsync.
    */
    struct FileChooserArguments
    {
        juce::String title;
        juce::File initialLocation;
        juce::String patterns;
        int flags = 0;
    };

    /** Opens a file dialog asynchronously and returns its chooser, which must stay alive until the
        callback has run. The plain Shell asks for the system's own dialog where there is one.
    */
    virtual std::unique_ptr<juce::FileChooser> launchFileChooser (const FileChooserArguments& arguments,
                                                                  std::function<void (const juce::FileChooser&)> callback);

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
