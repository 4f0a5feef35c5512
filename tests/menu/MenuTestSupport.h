#pragma once

#include "editor/OrvellEditor.h"
#include "editor/menu/Menu.h"
#include "editor/menu/Shell.h"
#include "processor/BaseProcessor.h"
#include "tests/support/PluginTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace TWK::MenuTest
{

/** A shell that records what it is asked to launch or open, and whose special folders lie in a
    temporary folder.
*/
class RecordingShell : public Shell
{
public:
    explicit RecordingShell (const juce::File& rootFolder);

    juce::File getSpecialLocation (juce::File::SpecialLocationType type) override;
    void launchInDefaultBrowser (const juce::URL& url) override;
    void openFile (const juce::File& file) override;

    /** Records the arguments and opens JUCE's own dialog with them, whatever the system offers,
        so that a test can drive it.
    */
    std::unique_ptr<juce::FileChooser> launchFileChooser (const FileChooserArguments& arguments,
                                                          std::function<void (const juce::FileChooser&)> callback) override;

    juce::File root;
    std::vector<FileChooserArguments> fileChoosers;
    juce::StringArray launchedUrls;
    juce::Array<juce::File> openedFiles;
};

/** Every test gets its own temporary home: the settings, documents and programs folders all lie
    in it, the shell records launches instead of starting anything, and the GUI scale is put back
    to 1 afterwards. HOME points into it as well, so that no editor ever reads or writes the real
    user's settings.
*/
class MenuFixture : public ::testing::Test
{
protected:
    MenuFixture();
    ~MenuFixture() override;

    /** Where the settings file of every editor lies. */
    juce::File settingsFile() const;
    juce::File documentsFolder() const;
    juce::File localManual() const;

    std::unique_ptr<OrvellEditor> openEditor();

    /** Every file and folder in the settings, documents and programs folders, with its content,
        for "nothing was written" checks.
    */
    juce::StringArray snapshotOfHome() const;

    juce::TemporaryFile home { "", juce::TemporaryFile::useHiddenFile };
    RecordingShell shell;
    juce::String previousHome;
    bool hadHome = false;
    Shell::ScopedReplacement shellReplacement { shell };
    std::unique_ptr<BaseProcessor> processor;
};

using Testing::makeProcessor;
using Testing::pumpMessages;

juce::MemoryBlock readBytes (const juce::File& file);
juce::MemoryBlock bytesOf (const char* text);

} // namespace TWK::MenuTest

namespace juce
{
// Readable failure messages.
inline void PrintTo (const String& text, std::ostream* out)        { *out << '"' << text << '"'; }
inline void PrintTo (const StringArray& lines, std::ostream* out)  { *out << "\n" << lines.joinIntoString ("\n"); }
} // namespace juce
