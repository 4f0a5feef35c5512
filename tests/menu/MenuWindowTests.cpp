// The pop-up menu, the save dialog and the information box as real windows, and what happens when
// the editor closes while one of them is open. Needs a display (run under xvfb-run).

#include "MenuTestSupport.h"

#include "OrvellIdentity.h"

namespace TWK
{
namespace
{

using namespace MenuTest;

// Drives the pop-up menu, save dialog and information box as a user would, on an editor that
// SetUp() puts on the desktop. A test starts a window with menu.show() or menu.handleMenuResult(),
// finds it through topModal() or waitForModal(), and then sends keys, clicks or a modal result.
// Windows open and close through the message loop, so messages have to be pumped between a step
// and its check. TearDown() ends whatever a test leaves modal, because JUCE's modal manager is
// shared by all tests in the process.
class MenuWindowTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        editor->addToDesktop (0);
        editor->setVisible (true);
        // Without a native window the menus have nothing to open over; a fatal failure in SetUp()
        // keeps the test body from running.
        ASSERT_NE (editor->getPeer(), nullptr);
        pumpMessages();
    }

    void TearDown() override
    {
        // Menus are dismissed before the loop, which then ends the remaining dialogs one at a time
        // from the top with result 0, the value for cancel, so that no preset gets written during
        // clean-up.
        juce::PopupMenu::dismissAllActiveMenus();

        while (auto* modal = topModal())
        {
            modal->exitModalState (0);
            pumpMessages();
        }

        // Runs callbacks still queued when the loop body had nothing to do, while the editor and
        // the temporary home still exist.
        pumpMessages();
    }

    static juce::Component* topModal()
    {
        // Index 0 is the topmost modal component; the result is null when nothing is modal.
        return juce::ModalComponentManager::getInstance()->getModalComponent (0);
    }

    /** Waits until the topmost modal component is of the given type. */
    template <typename Type>
    static Type* waitForModal()
    {
        // The number of rounds is bounded, so a window that fails to open gives null and a failed
        // check instead of a hang. A modal component of another type does not end the wait: the
        // overwrite question is awaited while the save dialog is still modal.
        for (int i = 0; i < 100; ++i)
        {
            if (auto* found = dynamic_cast<Type*> (topModal()))
                return found;

            pumpMessages();
        }

        return nullptr;
    }

    /** The modal callbacks run on the message loop after the last modal component has gone. */
    static void waitUntilNothingIsModal()
    {
        // Gives up after 100 rounds even if something is still modal, so a test that depends on an
        // empty modal stack checks topModal() itself.
        for (int i = 0; i < 100 && topModal() != nullptr; ++i)
            pumpMessages();

        pumpMessages();
    }

    /** Highlights a main-menu item with the arrow keys and chooses it with the return key. */
    static void chooseWithKeys (juce::Component& menuWindow, int downPresses)
    {
        for (int i = 0; i < downPresses; ++i)
            menuWindow.keyPressed (juce::KeyPress (juce::KeyPress::downKey));

        // Return ends the menu, but its result arrives later through the message loop, hence the
        // wait. The menu window may be deleted by then, so callers must not use their reference
        // afterwards.
        menuWindow.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        waitUntilNothingIsModal();
    }

    template <typename Type>
    static Type* findChild (juce::Component& parent)
    {
        // Searches depth first in child order: a child is tested before its own descendants, and
        // the parent itself is not tested. The first match wins, so this suits types that occur
        // once in a window.
        for (auto* child : parent.getChildren())
        {
            if (auto* found = dynamic_cast<Type*> (child))
                return found;

            if (auto* found = findChild<Type> (*child))
                return found;
        }

        return nullptr;
    }

    static juce::TextButton* findButton (juce::Component& parent, const juce::String& text)
    {
        for (auto* child : parent.getChildren())
        {
            // The text must match exactly, because a dialog can hold several text buttons and the
            // first one found may be the wrong one.
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
                return button;

            if (auto* found = findButton (*child, text))
                return found;
        }

        return nullptr;
    }

    /** JUCE's own dialog, which the test shell opens even where the system has one. */
    juce::FileChooserDialogBox* openSaveDialog()
    {
        // Hands the item to the menu directly, without a pop-up. The result is null if no dialog
        // appears in time, so callers assert it before use.
        editor->menu.handleMenuResult (Menu::savePresetItem);
        return waitForModal<juce::FileChooserDialogBox>();
    }

    // Made after the base fixture has set up the temporary home and the shell, and destroyed
    // before them, so the editor has both for its whole life.
    std::unique_ptr<OrvellEditor> editor = openEditor();
};

// Keyboard steps from the top of the main menu; the separators are skipped.
constexpr int stepsToCheckForUpdates = 4;
constexpr int stepsToSavePreset = 8;

TEST_F (MenuWindowTest, TheShownMenuOpensAsAPopUpWhoseChoiceIsCarriedOut)
{
    editor->menu.show();
    auto* menuWindow = topModal();
    ASSERT_NE (menuWindow, nullptr);
    EXPECT_TRUE (menuWindow->isOnDesktop());

    chooseWithKeys (*menuWindow, stepsToCheckForUpdates);
    // Comparing with a one-element list also proves that the link was launched once and not twice.
    EXPECT_EQ (shell.launchedUrls, juce::StringArray (Identity::accountPageUrl));

    editor->menu.show();
    chooseWithKeys (*topModal(), stepsToSavePreset);
    // The dialog is left open on purpose; TearDown() cancels it.
    EXPECT_NE (waitForModal<juce::FileChooserDialogBox>(), nullptr);
}

TEST_F (MenuWindowTest, ADismissedPopUpChangesNothing)
{
    editor->menu.show();
    ASSERT_NE (topModal(), nullptr);
    // Taken with the menu already open, so the comparison covers just the dismissal.
    const auto before = snapshotOfHome();

    juce::PopupMenu::dismissAllActiveMenus();
    waitUntilNothingIsModal();

    EXPECT_EQ (snapshotOfHome(), before);
    EXPECT_EQ (editor->menu.guiSize, Menu::mediumSizeItem);
    EXPECT_TRUE (shell.launchedUrls.isEmpty());
}

TEST_F (MenuWindowTest, AChoiceMadeAfterTheEditorClosedIsIgnored)
{
    // The two items act in different ways, one through the shell and one by opening another
    // window, so both are tried with the editor gone.
    for (const int steps : { stepsToCheckForUpdates, stepsToSavePreset })
    {
        SCOPED_TRACE (steps);
        editor->menu.show();
        auto* menuWindow = topModal();
        ASSERT_NE (menuWindow, nullptr);

        // The pop-up stays open without its editor. The key presses below therefore deliver a real
        // choice to a callback whose menu no longer exists.
        editor.reset();
        const auto before = snapshotOfHome();
        chooseWithKeys (*menuWindow, steps);

        EXPECT_TRUE (shell.launchedUrls.isEmpty());
        EXPECT_EQ (topModal(), nullptr) << "no save dialog opens";
        EXPECT_EQ (snapshotOfHome(), before);

        // The next round needs a living editor to show the menu from. SetUp() does not run again,
        // so this one is not put on the desktop here.
        editor = openEditor();
    }
}

TEST_F (MenuWindowTest, TheSaveDialogAsksForAHeaderFileInTheDocumentsFolderAndWritesThePreset)
{
    auto* dialog = openSaveDialog();

    ASSERT_NE (dialog, nullptr);
    // Guards front() below and shows that a single chooser was launched.
    ASSERT_EQ (shell.fileChoosers.size(), 1u);
    const auto& arguments = shell.fileChoosers.front();
    EXPECT_EQ (arguments.title, "Save Preset...");
    EXPECT_EQ (arguments.initialLocation, documentsFolder());
    EXPECT_EQ (arguments.patterns, "*.h");
    EXPECT_EQ (arguments.flags, juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                    | juce::FileBrowserComponent::warnAboutOverwriting);

    // The recorded arguments show what was asked for; the checks from here on show that it reached
    // the window.
    EXPECT_EQ (dialog->getName(), "Save Preset...");
    auto* browser = findChild<juce::FileBrowserComponent> (*dialog);
    ASSERT_NE (browser, nullptr);
    EXPECT_TRUE (browser->isSaveMode());
    EXPECT_EQ (browser->getRoot(), documentsFolder());

    // Values change while the dialog is open; the file shows them as they are on confirming.
    auto* lowCut = processor->parameterState.getParameter ("LowCut");
    // The host interface takes values from 0 to 1, so the 4 in the parameter's own units is
    // converted first. The file must then read "LowCut: 4", although the dialog opened while the
    // value was still 0.
    lowCut->setValueNotifyingHost (lowCut->convertTo0to1 (4.0f));

    browser->setFileName ("Mine.h");
    // Result 1 confirms the dialog without its Save button, which also bypasses the overwrite
    // question; Mine.h does not exist here.
    dialog->exitModalState (1);
    waitUntilNothingIsModal();

    EXPECT_EQ (documentsFolder().getChildFile ("Mine.h").loadFileAsString(),
               "Preset for Orvell\r\n\r\nLowCut: 4\r\nHiCut: 10\r\nZ: 0\r\nPow: 1 On\r\n");
}

TEST_F (MenuWindowTest, ChoosingAnExistingFileAsksBeforeReplacingIt)
{
    const auto existing = documentsFolder().getChildFile ("Mine.h");
    ASSERT_TRUE (existing.replaceWithText ("old"));

    auto* dialog = openSaveDialog();
    ASSERT_NE (dialog, nullptr);
    findChild<juce::FileBrowserComponent> (*dialog)->setFileName ("Mine.h");
    auto* save = findButton (*dialog, "Save");
    ASSERT_NE (save, nullptr);
    // The click has to go through the button, since the overwrite question hangs on it and not on
    // the modal result. triggerClick() is asynchronous, so the effect is awaited.
    save->triggerClick();

    auto* question = waitForModal<juce::AlertWindow>();
    ASSERT_NE (question, nullptr) << "the existing file was not asked about";
    EXPECT_EQ (existing.loadFileAsString(), "old");

    auto* overwrite = findButton (*question, "Overwrite");
    ASSERT_NE (overwrite, nullptr);
    overwrite->triggerClick();
    waitUntilNothingIsModal();

    EXPECT_EQ (existing.loadFileAsString(), "Preset for Orvell\r\n\r\nLowCut: 0\r\nHiCut: 10\r\nZ: 0\r\nPow: 1 On\r\n");
}

TEST_F (MenuWindowTest, ACancelledSaveDialogWritesNothing)
{
    auto* dialog = openSaveDialog();

    ASSERT_NE (dialog, nullptr);
    const auto before = snapshotOfHome();
    // With a name filled in, a cancel mistaken for a confirmation would write Mine.h and change
    // the snapshot.
    findChild<juce::FileBrowserComponent> (*dialog)->setFileName ("Mine.h");

    dialog->exitModalState (0);
    waitUntilNothingIsModal();

    EXPECT_EQ (snapshotOfHome(), before);
}

TEST_F (MenuWindowTest, ClosingTheEditorClosesItsSaveDialogWithoutWriting)
{
    auto* dialog = openSaveDialog();

    ASSERT_NE (dialog, nullptr);
    findChild<juce::FileBrowserComponent> (*dialog)->setFileName ("Mine.h");
    const auto before = snapshotOfHome();

    // The dialog is not ended by the test: destroying the editor has to do it, and the pumped
    // messages give any late callback its chance to write before the checks.
    editor.reset();
    pumpMessages (100);

    EXPECT_EQ (topModal(), nullptr);
    EXPECT_EQ (snapshotOfHome(), before);
}

TEST_F (MenuWindowTest, ASecondExportReplacesAnOpenDialog)
{
    auto* first = openSaveDialog();

    ASSERT_NE (first, nullptr);
    // A SafePointer turns null when its component is deleted, which a raw pointer could not show.
    // It also rules out that the wait below merely found the first dialog again.
    const juce::Component::SafePointer<juce::Component> firstDialog (first);

    editor->menu.handleMenuResult (Menu::savePresetItem);
    auto* second = waitForModal<juce::FileChooserDialogBox>();

    ASSERT_NE (second, nullptr);
    EXPECT_EQ (firstDialog, nullptr);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);
}

TEST_F (MenuWindowTest, TheInformationBoxShowsTheTextWithOneOkButton)
{
    editor->menu.handleMenuResult (Menu::pluginInfoItem);
    auto* box = waitForModal<juce::AlertWindow>();
    ASSERT_NE (box, nullptr);

    EXPECT_EQ (box->getName(), "Orvell");
    EXPECT_EQ (box->getAlertType(), juce::MessageBoxIconType::NoIcon);
    EXPECT_EQ (box->getNumButtons(), 1);
    auto* button = findChild<juce::TextButton> (*box);
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getButtonText(), "OK");

    // The box's accessible label reads its title and its message.
    auto* label = findChild<juce::Label> (*box);
    ASSERT_NE (label, nullptr);
    // The label joins title and message with a full stop and a blank, so the message is compared
    // in full with the menu's own text.
    EXPECT_EQ (label->getText(), "Orvell. " + editor->menu.getPluginInfoText());

    button->triggerClick();
    waitUntilNothingIsModal();
    EXPECT_EQ (topModal(), nullptr);
}

TEST_F (MenuWindowTest, TheInformationBoxOutlivesTheEditorAndClosesSafely)
{
    editor->menu.handleMenuResult (Menu::pluginInfoItem);
    auto* box = waitForModal<juce::AlertWindow>();
    ASSERT_NE (box, nullptr);

    editor.reset();
    pumpMessages();

    // The box is used after its editor has gone, so it must not belong to the editor, and its
    // button must work without one.
    auto* button = findChild<juce::TextButton> (*box);
    ASSERT_NE (button, nullptr);
    button->triggerClick();
    waitUntilNothingIsModal();
    EXPECT_EQ (topModal(), nullptr);
}

} // namespace
} // namespace TWK
