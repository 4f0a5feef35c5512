// The user settings: what the setters do to the knobs and the GUI scale, the exact bytes of the
// settings file, how every kind of bad file loads, and that a failed save keeps the old file.

#include "MenuTestSupport.h"
#include "editor/menu/SettingsFile.h"
#include "tests/processor/Watchdog.h"

#include <csignal>
#include <functional>
#include <map>
#include <tuple>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TWK
{
namespace
{

using namespace MenuTest;
using Testing::Watchdog;

// The default settings exactly as saved: CR LF after each line except the last, and no line end
// after the closing brace. The lines take 3 + 26 + 33 + 19 + 1 = 82 bytes, the size checked below.
const char* const defaultFile = "{\r\n"
                                "  \"knob_mode\": \"linear\",\r\n"
                                "  \"knob_sensitivity\": \"normal\",\r\n"
                                "  \"gui_size\": \"m\"\r\n"
                                "}";

// Four bytes longer than the default text, 86 in all: "circular" has two letters more than
// "linear", "xxl" two more than "m", and "medium" is as long as "normal".
const char* const circularMediumXxlFile = "{\r\n"
                                          "  \"knob_mode\": \"circular\",\r\n"
                                          "  \"knob_sensitivity\": \"medium\",\r\n"
                                          "  \"gui_size\": \"xxl\"\r\n"
                                          "}";

// The three choices as menu item numbers, not as positions within their groups: 1 to 2 for the
// mode, 3 to 5 for the sensitivity and 6 to 11 for the size. The defaults are { 1, 3, 8 }.
struct Settings
{
    int knobMode, knobSensitivity, guiSize;
};

// Fixture for the settings tests: writeSettings() puts a file in place before an editor opens, and
// expectApplied() then compares the menu's numbers with the knobs and the desktop scale. The
// settings are read as the editor opens, so a file written later has no effect until
// loadSettings() or the next editor.
class SettingsTest : public MenuFixture
{
protected:
    void writeSettings (const juce::String& text)
    {
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
        // The null line ending and the two false flags keep JUCE from converting line ends or
        // adding a byte-order mark, so the file holds the text as given.
        ASSERT_TRUE (settingsFile().replaceWithText (text, false, false, nullptr));
    }

    /** What the menu holds must also be what the knobs and the desktop show. */
    static void expectApplied (const OrvellEditor& editor, Settings expected)
    {
        // The expected effects are spelled out here instead of being taken from the menu, so that
        // a wrong table in the menu cannot confirm itself. at() throws for a number outside its
        // group.
        static const std::map<int, juce::Slider::SliderStyle> styles { { 1, juce::Slider::RotaryHorizontalVerticalDrag },
                                                                       { 2, juce::Slider::Rotary } };
        // Pixels of mouse travel for the full range of a knob, so the larger number is the less
        // sensitive one: 370 belongs to low.
        static const std::map<int, int> distances { { 3, 215 }, { 4, 290 }, { 5, 370 } };
        static const std::map<int, float> scales { { 6, 0.8f }, { 7, 0.9f }, { 8, 1.0f }, { 9, 1.1f }, { 10, 1.5f }, { 11, 2.0f } };

        EXPECT_EQ (editor.menu.knobMode, expected.knobMode);
        EXPECT_EQ (editor.menu.knobSensitivity, expected.knobSensitivity);
        EXPECT_EQ (editor.menu.guiSize, expected.guiSize);

        // Keeps the loop from passing on an editor without knobs. A test that adds a knob of its
        // own cannot use this check.
        ASSERT_EQ (editor.knobs.size(), 3);

        for (auto* knob : editor.knobs)
        {
            EXPECT_EQ (knob->getSliderStyle(), styles.at (expected.knobMode)) << knob->getComponentID();
            EXPECT_EQ (knob->getMouseDragSensitivity(), distances.at (expected.knobSensitivity)) << knob->getComponentID();
        }

        EXPECT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), scales.at (expected.guiSize));
    }
};

TEST_F (SettingsTest, WithoutAFileAnEditorOpensWithTheDefaultsAndCreatesNothing)
{
    const auto before = snapshotOfHome();
    // A scale other than the default shows that opening sets it to 1 and does not just leave it
    // alone.
    juce::Desktop::getInstance().setGlobalScaleFactor (1.5f);

    auto editor = openEditor();

    expectApplied (*editor, { 1, 3, 8 });
    editor.reset();
    EXPECT_EQ (snapshotOfHome(), before);
}

TEST_F (SettingsTest, AnOpeningEditorAppliesTheStoredSettingsToEveryKnobAndTheScale)
{
    writeSettings ("{\"knob_mode\": \"circular\", \"knob_sensitivity\": \"low\", \"gui_size\": \"xl\"}");
    const auto before = snapshotOfHome();

    auto editor = openEditor();

    expectApplied (*editor, { 2, 5, 10 });
    const auto& stored = editor->menu.settings->getProperties();
    // Guards the reads by index below, which pin the order of the keys as well as their values.
    ASSERT_EQ (stored.size(), 3);
    EXPECT_EQ (stored.getName (0).toString(), "knob_mode");
    EXPECT_EQ (stored.getName (1).toString(), "knob_sensitivity");
    EXPECT_EQ (stored.getName (2).toString(), "gui_size");
    EXPECT_EQ (stored.getValueAt (0), juce::var ("circular"));
    EXPECT_EQ (stored.getValueAt (1), juce::var ("low"));
    EXPECT_EQ (stored.getValueAt (2), juce::var ("xl"));

    editor.reset();
    EXPECT_EQ (snapshotOfHome(), before) << "neither opening nor closing an editor writes the file";
}

TEST_F (SettingsTest, TheSavedFilesAreByteExact)
{
    auto editor = openEditor();

    // Linear is already the mode, yet choosing it saves: a menu choice writes the file even if
    // nothing changes.
    editor->menu.handleMenuResult (Menu::linearKnobsItem);
    EXPECT_EQ (readBytes (settingsFile()), bytesOf (defaultFile));
    EXPECT_EQ (settingsFile().getSize(), 82);

    // Each choice saves the complete settings, so after the third the file holds all three
    // changes.
    editor->menu.handleMenuResult (Menu::circularKnobsItem);
    editor->menu.handleMenuResult (Menu::mediumSensitivityItem);
    editor->menu.handleMenuResult (Menu::doubleSizeItem);
    EXPECT_EQ (readBytes (settingsFile()), bytesOf (circularMediumXxlFile));
    EXPECT_EQ (settingsFile().getSize(), 86);

    // The save leaves nothing beside the file.
    EXPECT_EQ (settingsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (SettingsTest, EveryWordOfTheFileLoadsAsItsChoice)
{
    struct Case
    {
        const char* json;
        Settings expected;
    };

    // Together the rows use both modes, all three sensitivities and all six sizes. The fourth
    // lists its keys in reverse, since the order in the file must not matter.
    const Case cases[] = {
        { R"({"knob_mode": "linear", "knob_sensitivity": "normal", "gui_size": "xs"})",  { 1, 3, 6 } },
        { R"({"knob_mode": "circular", "knob_sensitivity": "medium", "gui_size": "s"})", { 2, 4, 7 } },
        { R"({"knob_mode": "linear", "knob_sensitivity": "low", "gui_size": "m"})",      { 1, 5, 8 } },
        { R"({"gui_size": "l", "knob_sensitivity": "medium", "knob_mode": "circular"})", { 2, 4, 9 } },
        { R"({"knob_mode": "circular", "knob_sensitivity": "low", "gui_size": "xl"})",   { 2, 5, 10 } },
        { R"({"knob_mode": "linear", "knob_sensitivity": "normal", "gui_size": "xxl"})", { 1, 3, 11 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        writeSettings (c.json);
        // The editor goes at the end of each round, so every row is read by a newly opened one.
        auto editor = openEditor();
        expectApplied (*editor, c.expected);
    }
}

TEST_F (SettingsTest, BadFilesGiveTheDefaultsOfWhatTheyLackAndAreNeverWritten)
{
    struct Case
    {
        const char* name;
        std::function<void()> makeFile;
        Settings expected;
    };

    // Returns a function that writes the file later, once the loop has emptied the folder. Keeping
    // just the pointer is enough because the rows pass string literals.
    const auto text = [this] (const char* content) { return [this, content] { writeSettings (content); }; };

    // Text that does not parse loses everything: the cut-off row has a complete "circular" but
    // still gives 1, 3, 8. In an object that parses, each key stands alone: with "circular",
    // "high" and "l" only the unknown "high" falls back, giving 2, 3, 9. Item numbers are no
    // substitute for words, so 10 for the size gives 8, not 10.
    const Case cases[] = {
        { "missing", [] {}, { 1, 3, 8 } },
        { "a folder in its place", [this] {
              // create() also makes the missing parents, which turns the settings path itself into
              // a folder holding one file.
              ASSERT_TRUE (settingsFile().getChildFile ("inside").create());
          }, { 1, 3, 8 } },
        // A file that exists but whose reads fail, for root as well.
        { "unreadable", [this] {
              ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
              // The link leads to something that looks like a regular file, but its first read
              // fails because nothing is mapped at address 0.
              ASSERT_TRUE (juce::File ("/proc/self/mem").createSymbolicLink (settingsFile(), false));
          }, { 1, 3, 8 } },
        { "empty", text (""), { 1, 3, 8 } },
        { "not JSON", text ("knob_mode = circular\ngui_size = xl\n"), { 1, 3, 8 } },
        { "cut off", text (R"({"knob_mode": "circular", "gui_size": "xl")"), { 1, 3, 8 } },
        { "a lone string", text (R"("xl")"), { 1, 3, 8 } },
        { "an array", text (R"(["circular", "low", "xl"])"), { 1, 3, 8 } },
        { "wrong-case words", text (R"({"knob_mode": "Circular", "knob_sensitivity": "LOW", "gui_size": "XL"})"), { 1, 3, 8 } },
        { "words with blanks", text (R"({"knob_mode": " circular", "knob_sensitivity": "low ", "gui_size": "x l"})"), { 1, 3, 8 } },
        { "numbers instead of words", text (R"({"knob_mode": 2, "knob_sensitivity": 4, "gui_size": 10})"), { 1, 3, 8 } },
        { "objects instead of words", text (R"({"knob_mode": {"v": "circular"}, "knob_sensitivity": ["low"], "gui_size": null})"), { 1, 3, 8 } },
        { "extra keys", text (R"({"theme": "dark", "knob_mode": "circular", "knob_sensitivity": "low", "gui_size": "xs", "zoom": 2})"), { 2, 5, 6 } },
        { "only \"gui_size\": \"xl\"", text (R"({"gui_size": "xl"})"), { 1, 3, 10 } },
        { "one bad word among good ones", text (R"({"knob_mode": "circular", "knob_sensitivity": "high", "gui_size": "l"})"), { 2, 3, 9 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Removes what the previous row left, whether file, folder or link, so that each row
        // starts without a settings folder.
        settingsFile().getParentDirectory().deleteRecursively();
        c.makeFile();
        // No row expects the scale 0.9, so a scale that was not applied shows up in each of them.
        juce::Desktop::getInstance().setGlobalScaleFactor (0.9f);
        const auto before = snapshotOfHome();

        auto editor = openEditor();
        expectApplied (*editor, c.expected);

        // Loading again into an open editor must give the same result as opening one.
        editor->menu.loadSettings();
        expectApplied (*editor, c.expected);

        editor.reset();
        EXPECT_EQ (snapshotOfHome(), before);
    }
}

TEST_F (SettingsTest, TheNextSaveWritesAllThreeKeysInTheirOrderAndDropsOthers)
{
    writeSettings (R"({"zoom": 3, "gui_size": "xl", "theme": "dark"})");
    auto editor = openEditor();

    editor->menu.handleMenuResult (Menu::lowSensitivityItem);

    // The missing mode is written with its default, the size from the file is kept, and "zoom" and
    // "theme" disappear. The keys take their fixed order whatever order they were read in.
    EXPECT_EQ (readBytes (settingsFile()), bytesOf ("{\r\n"
                                                    "  \"knob_mode\": \"linear\",\r\n"
                                                    "  \"knob_sensitivity\": \"low\",\r\n"
                                                    "  \"gui_size\": \"xl\"\r\n"
                                                    "}"));
}

TEST_F (SettingsTest, SettersChangeOnlyTheirOwnSettingAndTheWordInTheObject)
{
    auto editor = openEditor();
    auto& menu = editor->menu;

    // A vertical slider keeps its style through every mode change but takes the drag distance.
    auto* vertical = new Knob ("StepKnob_png", 11, { 100, 100, 40, 40 });
    vertical->setSliderStyle (juce::Slider::LinearVertical);
    // The added knob comes after the editor's own three, so indexes 0 to 2 below still mean the
    // rotary ones.
    editor->addKnob (vertical, 1);

    // Starts with the mode that is not the default, so each step is a real change, and ends on 2,
    // which is checked again after the other setters have run.
    for (const int mode : { 2, 1, 2 })
    {
        menu.setKnobMode (mode);
        EXPECT_EQ (vertical->getSliderStyle(), juce::Slider::LinearVertical);

        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (editor->knobs[i]->getSliderStyle(), mode == 2 ? juce::Slider::Rotary : juce::Slider::RotaryHorizontalVerticalDrag);
    }

    // The default, 3, comes last, so that each of the three calls changes something. The inner
    // loop includes the vertical slider.
    for (const auto& [item, distance, word] : { std::tuple (4, 290, "medium"), std::tuple (5, 370, "low"), std::tuple (3, 215, "normal") })
    {
        menu.setKnobSensitivity (item);
        EXPECT_EQ (menu.knobSensitivity, item);
        EXPECT_EQ (menu.settings->getProperty ("knob_sensitivity"), juce::var (word));

        for (auto* knob : editor->knobs)
            EXPECT_EQ (knob->getMouseDragSensitivity(), distance);
    }

    // The default size comes last for the same reason, which also brings the global scale back to
    // 1.
    for (const auto& [item, scale, word] : { std::tuple (6, 0.8f, "xs"), std::tuple (7, 0.9f, "s"), std::tuple (9, 1.1f, "l"),
                                            std::tuple (10, 1.5f, "xl"), std::tuple (11, 2.0f, "xxl"), std::tuple (8, 1.0f, "m") })
    {
        menu.setGuiSize (item);
        EXPECT_EQ (menu.guiSize, item);
        EXPECT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), scale);
        EXPECT_EQ (menu.settings->getProperty ("gui_size"), juce::var (word));
    }

    EXPECT_EQ (menu.knobMode, 2);
    // The setters replace the words of existing keys and add none.
    EXPECT_EQ (menu.settings->getProperties().size(), 3);
    // Saving belongs to handleMenuResult(), so code that calls a setter directly changes the
    // session but not the file.
    EXPECT_FALSE (settingsFile().exists()) << "no setter writes the file";
}

TEST_F (SettingsTest, ASaveReplacesAPlainFileWhereTheFolderBelongs)
{
    // Only the level above is made as a folder, which leaves the settings folder's own name free
    // for a plain file.
    ASSERT_TRUE (settingsFile().getParentDirectory().getParentDirectory().createDirectory());
    ASSERT_TRUE (settingsFile().getParentDirectory().replaceWithText ("not a folder"));
    auto editor = openEditor();

    editor->menu.handleMenuResult (Menu::mediumSizeItem);

    // The save removes the plain file and makes the folder. A folder in the place of the settings
    // file is treated differently: it is left alone.
    EXPECT_TRUE (settingsFile().getParentDirectory().isDirectory());
    EXPECT_EQ (readBytes (settingsFile()), bytesOf (defaultFile));
}

/** Lets this process write at most a few bytes into any file, root included. */
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        // Writing past the limit raises SIGXFSZ, which ends the process by default. Once it is
        // ignored the write fails with an error instead, so this has to come before the limit is
        // set.
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limit = previous;
        // Only the soft limit is lowered. A process may raise that again up to its hard limit,
        // whereas a lowered hard limit could not be undone without privileges.
        limit.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limit);
    }

    ~ScopedFileSizeLimit()
    {
        // Undone in reverse order: the signal stays ignored until the limit is lifted.
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};

TEST_F (SettingsTest, AFailedSaveKeepsThePreviousSettingsAndTheEditorGoesOn)
{
    auto editor = openEditor();
    editor->menu.handleMenuResult (Menu::mediumSizeItem);
    ASSERT_EQ (readBytes (settingsFile()), bytesOf (defaultFile));

    {
        // The new text is longer than what the disk takes: the write is cut short.
        const ScopedFileSizeLimit limit (40);
        // The new text has 84 bytes, so 40 cut it in the middle. The limit holds for the whole
        // process, so the scope ends before the checks, whose output may itself go to a file.
        editor->menu.handleMenuResult (Menu::circularKnobsItem);
    }

    // The old content survives in full, which means that the new text cannot have been written
    // straight into the settings file.
    EXPECT_EQ (readBytes (settingsFile()), bytesOf (defaultFile));
    EXPECT_EQ (settingsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
        << "no half-written file is left behind";

    // The choice is in effect all the same, and the next save that succeeds writes it.
    expectApplied (*editor, { 2, 3, 8 });
    editor->menu.handleMenuResult (Menu::mediumSensitivityItem);
    // The mode from the failed save is included, because a save writes everything the menu holds
    // and not just the latest choice.
    EXPECT_EQ (readBytes (settingsFile()),
               bytesOf ("{\r\n  \"knob_mode\": \"circular\",\r\n  \"knob_sensitivity\": \"medium\",\r\n  \"gui_size\": \"m\"\r\n}"));
}

TEST_F (SettingsTest, ASaveOverAFolderInTheFilesPlaceFailsQuietly)
{
    ASSERT_TRUE (settingsFile().getChildFile ("inside").create());
    auto editor = openEditor();

    editor->menu.handleMenuResult (Menu::circularKnobsItem);

    EXPECT_TRUE (settingsFile().isDirectory());
    // The folder and its content must survive, so the save may not clear the way by deleting what
    // it finds.
    EXPECT_TRUE (settingsFile().getChildFile ("inside").existsAsFile());
    EXPECT_EQ (settingsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    expectApplied (*editor, { 2, 3, 8 });
}

TEST_F (SettingsTest, WhatIsNotASmallRegularFileIsNotReadAndGivesTheDefaults)
{
    // Left without its closing brace so that the rows can append more keys. It asks for the
    // circular mode, so mode 2 means that the file was read and mode 1 that it was refused.
    const std::string circular = R"({"knob_mode": "circular")";
    // The blanks keep the JSON valid, so size is the sole reason to refuse it: 24 bytes of
    // settings, maxBytes blanks and the brace come to maxBytes + 25.
    const auto padded = [] (std::string text) { return text + std::string ((size_t) SettingsFile::maxBytes, ' ') + "}"; };
    // The enclosing object counts as a level too, so a depth of maxDepth nests one level too deep,
    // while maxDepth - 1 lands exactly on the limit.
    const auto nested = [] (int depth) { return std::string (R"({"knob_mode": "circular", "x": )") + std::string ((size_t) depth, '[')
                                                  + std::string ((size_t) depth, ']') + "}"; };

    struct Case
    {
        const char* name;
        std::function<void()> makeFile;
        Settings expected;
    };

    // Takes the content by value, since the rows pass temporaries that are gone before the
    // function runs. It writes raw bytes because one row is not valid UTF-8.
    const auto text = [this] (std::string content)
    {
        return [this, content]
        {
            ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
            ASSERT_TRUE (settingsFile().replaceWithData (content.data(), content.size()));
        };
    };

    // Brackets inside strings must not count towards the depth, even after an escaped quote and in
    // single-quoted strings, so that row loads. One byte that is not UTF-8 refuses the whole file,
    // although its mode is readable, while a byte-order mark at the start is skipped.
    const Case cases[] = {
        // Opening a FIFO for reading waits for a writer; reading a device may never end.
        { "a FIFO", [this] {
              ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
              ASSERT_EQ (mkfifo (settingsFile().getFullPathName().toRawUTF8(), 0600), 0);
          }, { 1, 3, 8 } },
        { "a link to a device", [this] {
              ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
              // A read from this device succeeds for as long as one goes on reading, so reading to
              // the end of the file would not finish.
              ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (settingsFile(), false));
          }, { 1, 3, 8 } },
        { "settings in a file over the size limit", text (padded (circular)), { 1, 3, 8 } },
        { "100,000 opening brackets", text (std::string (100000, '[')), { 1, 3, 8 } },
        { "settings nested deeper than a settings file nests", text (nested (SettingsFile::maxDepth)), { 1, 3, 8 } },
        { "settings nested as deep as allowed", text (nested (SettingsFile::maxDepth - 1)), { 2, 3, 8 } },
        { "brackets in strings", text (circular + R"(, "a": "[[[[[[[[[[[[[[[[[[[[\"{{{{{{{{{{{{{{{{{{{{", "b": '[[[[[[[[[[[[[[[[[[[[[[\'{'})"), { 2, 3, 8 } },
        { "not UTF-8", text (circular + ", \"note\": \"caf\xe9\"}"), { 1, 3, 8 } },
        { "a byte-order mark", text ("\xef\xbb\xbf" + circular + "}"), { 2, 3, 8 } },
    };

    Watchdog watchdog (std::chrono::seconds (20));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        settingsFile().getParentDirectory().deleteRecursively();
        c.makeFile();

        // A FIFO or a device cannot be part of a snapshot of the files' content.
        struct stat info {};
        // stat() follows links, so the link to the device counts as the device and not as a file.
        const auto isRegular = stat (settingsFile().getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
        const auto before = isRegular ? snapshotOfHome() : juce::StringArray();

        // Armed just around the opening, the step that could block, so the time limit does not
        // include the set-up or the checks.
        watchdog.arm (c.name);
        auto editor = openEditor();
        watchdog.disarm();

        expectApplied (*editor, c.expected);
        editor.reset();

        // Without a snapshot, what remains to check is that nothing was added beside the FIFO or
        // the link.
        if (isRegular)
            EXPECT_EQ (snapshotOfHome(), before);
        else
            EXPECT_EQ (settingsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }
}

TEST_F (SettingsTest, ALinkedSettingsFileStaysALinkAndItsTargetIsReplaced)
{
    // Has to be a sibling of the settings folder, because the relative link below spells its path
    // as "../elsewhere/real.json".
    const auto elsewhere = settingsFile().getParentDirectory().getSiblingFile ("elsewhere");
    const auto target = elsewhere.getChildFile ("real.json");

    struct Case
    {
        const char* name;
        std::function<void()> makeLinks;
    };

    // A relative link is resolved from the folder it lies in, not from the working directory. It
    // is made with symlink() because JUCE's call stores the full path. With two links the save has
    // to follow the chain to its end: stopping halfway would replace middle.json.
    const Case cases[] = {
        { "an absolute link", [&] { ASSERT_TRUE (target.createSymbolicLink (settingsFile(), false)); } },
        { "a relative link", [&] { ASSERT_EQ (symlink ("../elsewhere/real.json", settingsFile().getFullPathName().toRawUTF8()), 0); } },
        { "two links", [&] {
              const auto middle = elsewhere.getChildFile ("middle.json");
              ASSERT_TRUE (target.createSymbolicLink (middle, false));
              ASSERT_TRUE (middle.createSymbolicLink (settingsFile(), false));
          } },
    };

    // In the second pass the links point to nothing, and the save has to create the file they
    // name.
    for (const auto withTarget : { true, false })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (withTarget ? ", target there" : ", target not there yet"));
            settingsFile().getParentDirectory().deleteRecursively();
            elsewhere.deleteRecursively();
            ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
            ASSERT_TRUE (elsewhere.createDirectory());

            if (withTarget)
            {
                ASSERT_TRUE (target.replaceWithText (defaultFile, false, false, nullptr));
            }

            c.makeLinks();
            // Counted after the links are made, so middle.json is included. With two links and no
            // target the count goes from 1 to 2; with the target there it stays at 2.
            const auto numInElsewhere = elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories);

            auto editor = openEditor();
            // Three saves in a row, so that a link lost in the first would show in the later ones.
            editor->menu.handleMenuResult (Menu::circularKnobsItem);
            editor->menu.handleMenuResult (Menu::mediumSensitivityItem);
            editor->menu.handleMenuResult (Menu::doubleSizeItem);

            // Renaming a new file onto the link would turn it into a plain file and leave the
            // target with its old text.
            EXPECT_TRUE (settingsFile().isSymbolicLink());
            EXPECT_EQ (readBytes (target), bytesOf (circularMediumXxlFile));
            EXPECT_EQ (settingsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
            EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), numInElsewhere + (withTarget ? 0 : 1));

            // The next editor reads the settings through the link.
            editor.reset();
            expectApplied (*openEditor(), { 2, 4, 11 });
        }
    }
}

/** Reports every file that is created, moved in or deleted in a folder. */
class FolderWatch
{
public:
    // Non-blocking, so that reading without any events returns at once instead of waiting for one.
    explicit FolderWatch (const juce::File& folder) : fd (inotify_init1 (IN_NONBLOCK | IN_CLOEXEC))
    {
        // Covers the folder's direct entries. A change to the content of an existing file is not
        // reported.
        inotify_add_watch (fd, folder.getFullPathName().toRawUTF8(), IN_CREATE | IN_MOVED_TO | IN_DELETE);
    }

    // Closing the descriptor also removes its watch.
    ~FolderWatch() { close (fd); }

    bool sawAnything() const
    {
        // The kernel fills the buffer with inotify_event records, so it needs their alignment and
        // room for at least one with a long file name.
        alignas (inotify_event) char events[4096];
        // Reading consumes the events, so a second call reports just what happened since the
        // first. An empty queue gives -1 and therefore false.
        return read (fd, events, sizeof (events)) > 0;
    }

private:
    const int fd;
};

TEST_F (SettingsTest, ASaveOverAFolderInTheFilesPlaceGivesUpBeforeWritingAnything)
{
    ASSERT_TRUE (settingsFile().getChildFile ("inside").create());
    auto editor = openEditor();
    // Created after the folder and the editor, so their set-up is not reported. A temporary file
    // that is made and deleted again leaves the number of files unchanged, which is why counting
    // them is not enough here.
    const FolderWatch watch (settingsFile().getParentDirectory());

    // One item from each group, so each kind of choice goes through a save that cannot succeed.
    for (const auto item : { Menu::circularKnobsItem, Menu::lowSensitivityItem, Menu::extraLargeSizeItem })
        editor->menu.handleMenuResult (item);

    // JUCE's replacement of a file writes a temporary file first and retries its rename for half
    // a second before it gives up; nothing of that may happen.
    EXPECT_FALSE (watch.sawAnything());
    EXPECT_TRUE (settingsFile().getChildFile ("inside").existsAsFile());
    // All three choices hold in the open editor although none could be stored.
    expectApplied (*editor, { 2, 5, 10 });
}

} // namespace
} // namespace TWK
