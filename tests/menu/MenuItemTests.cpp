// The pop-up menu's structure and ticks, and what every item does, through a shell that records
// what would have been launched or opened.

#include "MenuTestSupport.h"

#include "OrvellIdentity.h"

namespace TWK
{
namespace
{

using namespace MenuTest;

/** One line per item, e.g. "12 Check for Updates...", "[x] 2 Circular", "> Knob Mode", "---". */
juce::StringArray describe (const juce::PopupMenu& menu)
{
    // The marks add up in front of the item's text, so a disabled, ticked item 2 would read
    // "(disabled) [x] 2 Circular". Comparing whole lists of such lines checks the order, ids,
    // texts and ticks of a menu in one step.
    juce::StringArray lines;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        juce::String line;

        if (! item.isEnabled)
            line << "(disabled) ";

        if (item.isTicked)
            line << "[x] ";

        // Separators are sorted out first, as they have no text or id worth printing. A submenu's
        // own id is printed too, which is 0 in the menu tested here.
        if (item.isSeparator)
            line << "---";
        else if (item.subMenu != nullptr)
            line << "> " << item.text << " (" << item.itemID << ")";
        else
            line << item.itemID << " " << item.text;

        lines.add (line);
    }

    return lines;
}

// Finds a submenu by its exact text. The reference points into the given menu, which therefore has
// to outlive it.
const juce::PopupMenu& submenu (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().subMenu != nullptr && it.getItem().text == text)
            return *it.getItem().subMenu;

    // A missing submenu is reported as a failure, and the empty menu lets the caller's comparison
    // go on without a null reference. It is static because it is returned by reference.
    static const juce::PopupMenu none;
    ADD_FAILURE() << "no submenu " << text;
    return none;
}

class MenuItemTest : public MenuFixture
{
protected:
    // Declared before the menu reference, whose initialiser reads through it. The fixture's
    // constructor has already run by then, so the processor and the test's home folder exist when
    // the editor opens.
    std::unique_ptr<OrvellEditor> editor = openEditor();
    Menu& menu = editor->menu;
};

TEST_F (MenuItemTest, TheMainMenuHoldsTheThreeSubmenusAndFiveItemsInOrder)
{
    EXPECT_EQ (describe (menu.createPopupMenu()),
               juce::StringArray ({ "> Knob Mode (0)", "> Knob Sensitivity (0)", "> GUI Size (0)", "---",
                                    "12 Check for Updates...", "13 Open Manual...", "14 About...", "---",
                                    "15 Plugin/DAW Info...", "16 Save Preset..." }));
}

TEST_F (MenuItemTest, TheSubmenusTickExactlyTheCurrentChoices)
{
    struct Case
    {
        int knobMode, knobSensitivity, guiSize;
        juce::StringArray mode, sensitivity, size;
    };

    // The settings hold the ids of their menu items: 1 and 2 for the knob mode, 3 to 5 for the
    // sensitivity, 6 to 11 for the size. Between them, the rows tick each mode and each
    // sensitivity at least once, and the sizes at both ends of the list.
    const Case cases[] = {
        { 1, 3, 8,
          { "[x] 1 Linear", "2 Circular" },
          { "[x] 3 Normal", "4 Medium", "5 Low" },
          { "6 XS (80%)", "7 S (90%)", "[x] 8 M (100%)", "9 L (110%)", "10 XL (150%)", "11 XXL (200%)" } },
        { 2, 5, 10,
          { "1 Linear", "[x] 2 Circular" },
          { "3 Normal", "4 Medium", "[x] 5 Low" },
          { "6 XS (80%)", "7 S (90%)", "8 M (100%)", "9 L (110%)", "[x] 10 XL (150%)", "11 XXL (200%)" } },
        { 1, 4, 6,
          { "[x] 1 Linear", "2 Circular" },
          { "3 Normal", "[x] 4 Medium", "5 Low" },
          { "[x] 6 XS (80%)", "7 S (90%)", "8 M (100%)", "9 L (110%)", "10 XL (150%)", "11 XXL (200%)" } },
        { 2, 3, 11,
          { "1 Linear", "[x] 2 Circular" },
          { "[x] 3 Normal", "4 Medium", "5 Low" },
          { "6 XS (80%)", "7 S (90%)", "8 M (100%)", "9 L (110%)", "10 XL (150%)", "[x] 11 XXL (200%)" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.knobMode) + " " + juce::String (c.knobSensitivity) + " " + juce::String (c.guiSize));
        menu.setKnobMode (c.knobMode);
        menu.setKnobSensitivity (c.knobSensitivity);
        menu.setGuiSize (c.guiSize);

        // Built afresh each time, so the ticks follow the settings.
        const auto popup = menu.createPopupMenu();
        EXPECT_EQ (describe (submenu (popup, "Knob Mode")), c.mode);
        EXPECT_EQ (describe (submenu (popup, "Knob Sensitivity")), c.sensitivity);
        EXPECT_EQ (describe (submenu (popup, "GUI Size")), c.size);
        // Ticks belong to the submenus alone; the top level shows none, whatever the settings are.
        EXPECT_FALSE (describe (popup).joinIntoString ("\n").contains ("[x]"));
    }
}

TEST_F (MenuItemTest, EverySettingItemAppliesItsChoiceAndRewritesTheFile)
{
    // What each item leaves behind: its word in the file, and the knob style, the drag distance
    // and the GUI scale in effect (each item changes one of them; the others keep the previous
    // item's values).
    struct Case
    {
        int itemId;
        const char* key;
        const char* word;
        juce::Slider::SliderStyle style;
        int dragDistance;
        float scale;
    };

    constexpr auto linear = juce::Slider::RotaryHorizontalVerticalDrag;
    constexpr auto circular = juce::Slider::Rotary;

    // The order of the rows matters, since settings carry over from one to the next. Each group
    // ends on the value that the following rows expect: item 2 turns the knobs circular and item 1
    // turns them back to linear, item 3 returns the drag distance from 370 to 215, and item 8
    // returns the scale from 2.0 to 1.0. A row moved elsewhere needs its other columns adjusted.
    const Case cases[] = {
        { 2, "knob_mode", "circular", circular, 215, 1.0f }, { 1, "knob_mode", "linear", linear, 215, 1.0f },
        { 4, "knob_sensitivity", "medium", linear, 290, 1.0f }, { 5, "knob_sensitivity", "low", linear, 370, 1.0f },
        { 3, "knob_sensitivity", "normal", linear, 215, 1.0f },
        { 6, "gui_size", "xs", linear, 215, 0.8f }, { 7, "gui_size", "s", linear, 215, 0.9f },
        { 9, "gui_size", "l", linear, 215, 1.1f }, { 10, "gui_size", "xl", linear, 215, 1.5f },
        { 11, "gui_size", "xxl", linear, 215, 2.0f }, { 8, "gui_size", "m", linear, 215, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.itemId);
        // With the file gone, whatever is parsed below was written by this item and not left over
        // from the row before.
        settingsFile().deleteFile();

        menu.handleMenuResult (c.itemId);

        const auto stored = juce::JSON::parse (settingsFile().loadFileAsString());
        EXPECT_EQ (stored.getProperty (c.key, {}), juce::var (c.word));
        // One changed setting still writes all three, so the file is complete even though it was
        // just deleted.
        EXPECT_EQ (stored.getDynamicObject()->getProperties().size(), 3);

        // Stops the test here if knobs are absent, as the loop below would otherwise pass without
        // checking anything.
        ASSERT_EQ (editor->knobs.size(), 3);

        for (auto* knob : editor->knobs)
        {
            EXPECT_EQ (knob->getSliderStyle(), c.style) << knob->getComponentID();
            EXPECT_EQ (knob->getMouseDragSensitivity(), c.dragDistance) << knob->getComponentID();
        }

        EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), c.scale);
    }

    EXPECT_TRUE (shell.launchedUrls.isEmpty());
    EXPECT_TRUE (shell.openedFiles.isEmpty());
}

TEST_F (MenuItemTest, ChoosingTheTickedSizeAgainStillRewritesTheFile)
{
    // The first choice makes the reference bytes. After the file is overwritten, choosing the same
    // size again must bring back exactly those bytes, which fails if the menu skips saving when
    // the value has not changed.
    menu.handleMenuResult (Menu::doubleSizeItem);
    const auto saved = readBytes (settingsFile());
    ASSERT_TRUE (settingsFile().replaceWithText ("scribbled over"));

    menu.handleMenuResult (Menu::doubleSizeItem);

    EXPECT_EQ (readBytes (settingsFile()), saved);
    EXPECT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 2.0f);

    // The same for medium, reached from double size and then chosen a second time: the file must
    // parse again and hold "m".
    ASSERT_TRUE (settingsFile().replaceWithText ("scribbled over"));
    menu.handleMenuResult (Menu::mediumSizeItem);
    menu.handleMenuResult (Menu::mediumSizeItem);
    EXPECT_EQ (juce::JSON::parse (settingsFile().loadFileAsString()).getProperty ("gui_size", {}), juce::var ("m"));
}

TEST_F (MenuItemTest, ADismissedMenuOrAnUnknownResultChangesNothing)
{
    // Mode and size are moved off the values a new editor starts with, so that an unknown result
    // that reset them would show up in the checks below.
    menu.setKnobMode (Menu::circularKnobsItem);
    menu.setGuiSize (Menu::extraLargeSizeItem);
    const auto before = snapshotOfHome();
    const auto children = editor->getChildren();

    // A dismissed pop-up menu reports 0. The others lie outside the item ids, with 17 just past
    // the last one, 16.
    for (const int result : { 0, -1, 17, 100 })
    {
        // Each result goes in both directly and through the callback that an asynchronous menu
        // would call.
        menu.handleMenuResult (result);
        menu.createResultCallback() (result);
    }

    EXPECT_EQ (snapshotOfHome(), before);
    EXPECT_EQ (editor->getChildren(), children);
    EXPECT_EQ (menu.knobMode, 2);
    EXPECT_EQ (menu.knobSensitivity, 3);
    EXPECT_EQ (menu.guiSize, 10);
    EXPECT_EQ (editor->knobs[0]->getSliderStyle(), juce::Slider::Rotary);
    EXPECT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.5f);
    EXPECT_TRUE (shell.launchedUrls.isEmpty());
    EXPECT_TRUE (shell.openedFiles.isEmpty());
}

TEST_F (MenuItemTest, CheckForUpdatesOpensTheAccountPage)
{
    const auto before = snapshotOfHome();

    menu.handleMenuResult (Menu::checkForUpdatesItem);

    // Comparing the whole list also catches a second launch.
    EXPECT_EQ (shell.launchedUrls, juce::StringArray (Identity::accountPageUrl));
    EXPECT_TRUE (shell.openedFiles.isEmpty());
    EXPECT_EQ (snapshotOfHome(), before);
}

TEST_F (MenuItemTest, OpenManualOpensTheLocalCopyWhenAnythingIsThereAndElseTheWebCopy)
{
    // The fresh home folder holds no manual yet, so this first choice has to fall back to the web
    // copy.
    menu.handleMenuResult (Menu::openManualItem);

    const auto webManual = juce::String (Identity::manualUrlPrefix) + "Orvell_Manual.pdf";
    // Part of the file name comes from the prefix, so this checks the name as joined.
    EXPECT_TRUE (webManual.endsWith ("Tarnwick_Orvell_Manual.pdf"));
    EXPECT_EQ (shell.launchedUrls, juce::StringArray (webManual));
    EXPECT_TRUE (shell.openedFiles.isEmpty());

    // A folder of that name counts as well.
    for (const auto makeManual : { +[] (const juce::File& f) { return f.create().wasOk(); },
                                   +[] (const juce::File& f) { return f.createDirectory().wasOk(); } })
    {
        // The shell keeps adding to its records, so the launches of the previous round have to go
        // first.
        shell.launchedUrls.clear();
        shell.openedFiles.clear();
        // Removes the manual of the previous round too; a file left under that name would keep the
        // folder from being created.
        localManual().getParentDirectory().deleteRecursively();
        ASSERT_TRUE (makeManual (localManual()));

        menu.handleMenuResult (Menu::openManualItem);

        EXPECT_TRUE (shell.launchedUrls.isEmpty());
        EXPECT_EQ (shell.openedFiles, juce::Array<juce::File> (localManual()));
    }
}

TEST_F (MenuItemTest, AboutBringsTheAboutPageToTheFrontAndKeepsItThere)
{
    // JUCE lists child components from back to front, so the page starts out behind all the others
    // and the last child is the one in front.
    ASSERT_EQ (editor->getChildren().getFirst(), &editor->about);

    menu.handleMenuResult (Menu::aboutItem);
    EXPECT_EQ (editor->getChildren().getLast(), &editor->about);

    // A second choice must not act as a toggle and send the page back.
    menu.handleMenuResult (Menu::aboutItem);
    EXPECT_EQ (editor->getChildren().getLast(), &editor->about);
}

TEST_F (MenuItemTest, AResultThatArrivesAfterTheEditorClosedDoesNothing)
{
    // The callback is made while the editor is alive and called once it is gone. After the reset,
    // the fixture's menu reference must not be used any more, so the item ids below go through the
    // callback alone.
    const auto deliver = menu.createResultCallback();
    editor.reset();
    // Taken after closing, so that anything written by the closing itself does not count as a
    // change.
    const auto before = snapshotOfHome();

    // Runs from 0, a dismissed menu, through the last item, 16, so each item gets its late result.
    for (int itemId = 0; itemId <= Menu::savePresetItem; ++itemId)
        deliver (itemId);

    pumpMessages();
    EXPECT_EQ (snapshotOfHome(), before);
    EXPECT_TRUE (shell.launchedUrls.isEmpty());
    EXPECT_TRUE (shell.openedFiles.isEmpty());
    // No dialogue was left open by the items that would show one.
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    // The size items are among those delivered; had they acted, the last of them, 11, would have
    // left a scale of 2.0.
    EXPECT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.0f);
}

} // namespace
} // namespace TWK
