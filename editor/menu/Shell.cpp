/*
 * Forwards desktop requests to JUCE and picks, through one file-wide pointer, the shell that
 * answers them; scoped replacements set that pointer and later put it back.
 */
#include "editor/menu/Shell.h"

namespace TWK
{

namespace
{
    // Null selects the plain shell. The pointer owns nothing, so a replacement must outlive its
    // scope object.
    Shell* replacementInUse = nullptr;
}

Shell::~Shell() = default;

juce::File Shell::getSpecialLocation (juce::File::SpecialLocationType type)
{
    return juce::File::getSpecialLocation (type);
}

void Shell::launchInDefaultBrowser (const juce::URL& url)
{
    url.launchInDefaultBrowser();
}

void Shell::openFile (const juce::File& file)
{
    file.startAsProcess();
}

std::unique_ptr<juce::FileChooser> Shell::launchFileChooser (const FileChooserArguments& arguments,
                                                             std::function<void (const juce::FileChooser&)> callback)
{
    auto chooser = std::make_unique<juce::FileChooser> (arguments.title, arguments.initialLocation, arguments.patterns);
    chooser->launchAsync (arguments.flags, std::move (callback));
    return chooser;
}

Shell& Shell::get()
{
    static Shell plainShell;
    return replacementInUse != nullptr ? *replacementInUse : plainShell;
}

Shell::ScopedReplacement::ScopedReplacement (Shell& replacement)
    : previous (replacementInUse)
{
    replacementInUse = &replacement;
}

Shell::ScopedReplacement::~ScopedReplacement()
{
    // Scopes must end in reverse order: with A installed, then B, ending B restores A and ending A
    // restores null.
    replacementInUse = previous;
}

} // namespace TWK
