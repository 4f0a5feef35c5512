/*
 * Gives each menu test a home folder of its own and a shell that notes links and files instead of
 * opening them. The fixture's constructor builds the folders and points HOME at them before it
 * makes the processor, and openEditor() then builds editors on that processor. Tests compare the
 * shell's records and snapshots of the folders from before and after an action. The destructor
 * puts back the process-wide state, HOME and the desktop scale, and deletes the folder.
 */
#include "MenuTestSupport.h"

#include <cstdlib>
#include <cstring>

namespace TWK::MenuTest
{

RecordingShell::RecordingShell (const juce::File& rootFolder) : root (rootFolder) {}

juce::File RecordingShell::getSpecialLocation (juce::File::SpecialLocationType type)
{
    switch (type)
    {
        case juce::File::userApplicationDataDirectory:  return root.getChildFile (".config");
        case juce::File::userDocumentsDirectory:        return root.getChildFile ("Documents");
        case juce::File::globalApplicationsDirectory:   return root.getChildFile ("programs");
        // Other locations are not redirected and come from the real shell.
        default:                                        return Shell::getSpecialLocation (type);
    }
}

void RecordingShell::launchInDefaultBrowser (const juce::URL& url)
{
    // The argument true keeps the query parameters in the recorded text.
    launchedUrls.add (url.toString (true));
}

void RecordingShell::openFile (const juce::File& file)
{
    openedFiles.add (file);
}

std::unique_ptr<juce::FileChooser> RecordingShell::launchFileChooser (const FileChooserArguments& arguments,
                                                                     std::function<void (const juce::FileChooser&)> callback)
{
    fileChoosers.push_back (arguments);
    // JUCE's own dialogue is a component inside this process, unlike a native one, so the chooser
    // can really be launched in a test.
    constexpr bool useSystemDialog = false;
    auto chooser = std::make_unique<juce::FileChooser> (arguments.title, arguments.initialLocation, arguments.patterns, useSystemDialog);
    chooser->launchAsync (arguments.flags, std::move (callback));
    // The caller has to keep the chooser for as long as the dialogue is open.
    return chooser;
}

MenuFixture::MenuFixture()
    : shell (home.getFile())
{
    home.getFile().createDirectory();
    documentsFolder().createDirectory();

    if (const char* value = std::getenv ("HOME"))
    {
        // A separate flag tells a HOME that was unset from one that was empty, so the destructor
        // can restore either.
        hadHome = true;
        previousHome = value;
    }

    // JUCE finds the user's application-data folder as ~/.config, the same as the shell above.
    setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);

    processor = makeProcessor();
}

MenuFixture::~MenuFixture()
{
    // The scale belongs to the whole process and would carry over into the next test.
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);

    if (hadHome)
        setenv ("HOME", previousHome.toRawUTF8(), 1);
    else
        unsetenv ("HOME");

    home.getFile().deleteRecursively();
}

juce::File MenuFixture::settingsFile() const
{
    return home.getFile().getChildFile (".config/Tarnwick/settings.json");
}

juce::File MenuFixture::documentsFolder() const
{
    return home.getFile().getChildFile ("Documents");
}

juce::File MenuFixture::localManual() const
{
    return home.getFile().getChildFile ("programs/Tarnwick/Manuals/Orvell.pdf");
}

std::unique_ptr<OrvellEditor> MenuFixture::openEditor()
{
    auto editor = std::make_unique<OrvellEditor> (*processor);
    // Guards against an editor that would read and write settings outside the test's folder.
    EXPECT_EQ (juce::File (editor->menu.settingsPath), settingsFile());
    return editor;
}

juce::StringArray MenuFixture::snapshotOfHome() const
{
    juce::StringArray entries;

    // The folders that the menu reads and writes; system libraries keep caches elsewhere in HOME.
    for (const auto* folderName : { ".config", "Documents", "programs" })
    {
        // Hidden entries included: the settings live in ".config".
        for (const auto& entry : juce::RangedDirectoryIterator (home.getFile().getChildFile (folderName), true, "*",
                                                                juce::File::findFilesAndDirectories))
        {
            const auto& file = entry.getFile();
            auto line = file.getRelativePathFrom (home.getFile());

            if (file.existsAsFile())
            {
                // Contents are included so that a change that keeps a file's name and size still
                // shows. A file "Documents/a" holding "Hi" becomes "Documents/a 4869"; a folder is
                // listed by its path alone.
                const auto bytes = readBytes (file);
                line << " " << juce::String::toHexString (bytes.getData(), (int) bytes.getSize(), 0);
            }

            entries.add (line);
        }
    }

    // Directory order is not fixed, so unsorted snapshots could differ without any change.
    entries.sort (false);
    return entries;
}

juce::MemoryBlock readBytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    // A file that cannot be read gives an empty block, the same as an empty file.
    file.loadFileAsData (bytes);
    return bytes;
}

juce::MemoryBlock bytesOf (const char* text)
{
    // The terminating null is left out, so the block can be compared with the bytes of a file.
    return { text, std::strlen (text) };
}

} // namespace TWK::MenuTest
