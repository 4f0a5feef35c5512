// Real mouse events through a desktop window: which releases reach the menu, which go to the
// controls, and how the About page comes and goes. Needs a display (run under xvfb-run).

#include "EditorTestSupport.h"

#include "OrvellIdentity.h"
#include "editor/menu/Shell.h"

#include <gtest/gtest.h>

namespace TWK
{
namespace
{

using namespace EditorTest;

using Point = juce::Point<int>;

// Holds a fresh processor and editor for each test and feeds the editor's window mouse events with
// a clock of its own. A real window is needed because the events enter through its peer, which
// works out for itself which component they reach.
class EditorMouseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Style 0 asks for no title bar or border, so positions inside the window are the editor's
        // own coordinates.
        editor->addToDesktop (0);
        editor->setVisible (true);
        // A failed assertion here also skips the test body, where send() would dereference the
        // missing peer.
        ASSERT_NE (editor->getPeer(), nullptr);
        pumpMessages();
    }

    void TearDown() override
    {
        // Menus are closed while the window still exists.
        dismissMenus();
        editor->removeFromDesktop();
    }

    // The buttons are those held after the event, so a press or release is the change from the
    // previous call: none, left, none is a move, a press and a release. The time is passed on
    // explicitly, so gaps between events don't depend on how fast the test runs.
    void send (Point position, juce::ModifierKeys buttons, juce::int64 millisecondsLater)
    {
        time += millisecondsLater;
        editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), buttons,
                                             juce::MouseInputSource::defaultPressure,
                                             juce::MouseInputSource::defaultOrientation, time);
    }

    // Clicks far apart in time, so that no two of them make a double-click.
    void click (Point position, juce::ModifierKeys::Flags button = juce::ModifierKeys::leftButtonModifier)
    {
        // Moves the pointer there with no button down, so that the press starts at this place.
        // Successive clicks have their presses 1020 ms apart.
        send (position, {}, 1000);
        send (position, button, 10);
        send (position, {}, 10);
        // Lets anything the release posted to the message queue happen before the test checks for
        // it.
        pumpMessages();
    }

    void rightClick (Point position) { click (position, juce::ModifierKeys::rightButtonModifier); }

    // JUCE runs an open popup menu as a modal component, so this counts modal components; another
    // modal window would count as a menu too.
    static bool menuIsOpen() { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }

    static void dismissMenus()
    {
        juce::PopupMenu::dismissAllActiveMenus();

        // Menus go away through the message loop. The limit of 100 turns keeps a menu that stays
        // open from hanging the run.
        for (int i = 0; i < 100 && menuIsOpen(); ++i)
            pumpMessages();
    }

    // JUCE keeps children in back-to-front order, so the last child is drawn on top and is offered
    // the mouse first.
    bool aboutIsInFront() const { return editor->getChildren().getLast() == &editor->about; }
    bool aboutIsBehind() const { return editor->getChildren().getFirst() == &editor->about; }

    std::unique_ptr<BaseProcessor> processor = makeProcessor();
    // Declared after the processor it refers to, so that it is destroyed before it.
    std::unique_ptr<OrvellEditor> editor = std::make_unique<OrvellEditor> (*processor);
    juce::int64 time = juce::Time::currentTimeMillis();
};

// Over the panel image away from the controls, and over the footer away from its buttons.
const Point menuPlaces[] = { { 700, 20 }, { 300, 210 }, { 1200, 130 }, { 600, 252 }, { 1270, 250 }, { 1, 265 } };

// The toggle, the three knobs and the About button over the logo.
const Point controlPlaces[] = { { 254, 128 }, { 456, 120 }, { 819, 120 }, { 1024, 126 }, { 72, 120 } };

TEST_F (EditorMouseTest, RightReleaseOverPanelOrBareFooterOpensTheMenu)
{
    for (const auto place : menuPlaces)
    {
        rightClick (place);
        EXPECT_TRUE (menuIsOpen()) << place.toString();
        // The menu must be gone before the left click, or the next check would still find it.
        dismissMenus();

        click (place);
        EXPECT_FALSE (menuIsOpen()) << place.toString();
    }
}

TEST_F (EditorMouseTest, SettingsButtonOpensTheMenu)
{
    click ({ 1245, 251 });
    EXPECT_TRUE (menuIsOpen());
}

// Records the addresses instead of starting a browser.
struct RecordingShell : Shell
{
    // Leaving out the GET parameters (false) records the bare address, which the test can compare
    // as text.
    void launchInDefaultBrowser (const juce::URL& url) override { launched.add (url.toString (false)); }
    juce::StringArray launched;
};

TEST_F (EditorMouseTest, BannerOpensTheHomePageAndNoMenu)
{
    RecordingShell shell;
    // Declared after the shell it refers to, so it ends first.
    const Shell::ScopedReplacement replacement (shell);

    click ({ 80, 252 });
    rightClick ({ 80, 252 });

    // One entry from the left click and one from the right.
    EXPECT_EQ (shell.launched, juce::StringArray ({ Identity::homePageUrl, Identity::homePageUrl }));
    EXPECT_FALSE (menuIsOpen());
}

TEST_F (EditorMouseTest, RightClickOnAControlGoesToTheControlNotTheMenu)
{
    for (const auto place : controlPlaces)
    {
        rightClick (place);
        EXPECT_FALSE (menuIsOpen()) << place.toString();
        // The places include the About button. Putting the page behind again after each one keeps
        // it from covering the control tried next.
        editor->about.toBack();
    }
}

TEST_F (EditorMouseTest, AboutPageComesForwardAndGoesBackOnAnyRelease)
{
    ASSERT_TRUE (aboutIsBehind());

    click ({ 72, 120 });   // the logo
    // The steps below depend on the page being in front, so the test stops here if the logo did
    // not raise it.
    ASSERT_TRUE (aboutIsInFront());

    // The label is not part of what sends the page back.
    click (editor->about.versionLabel.getBounds().getCentre());
    EXPECT_TRUE (aboutIsInFront());

    // The footer stays usable.
    rightClick ({ 600, 252 });
    EXPECT_TRUE (menuIsOpen());
    dismissMenus();
    // Neither the right release on the footer nor closing its menu counts as a release on the
    // page.
    EXPECT_TRUE (aboutIsInFront());

    // A right release sends the page back like a left one, and opens no menu.
    rightClick ({ 700, 20 });
    EXPECT_TRUE (aboutIsBehind());
    // The same place opens the menu while the page is behind, as it is one of menuPlaces.
    EXPECT_FALSE (menuIsOpen());

    click ({ 72, 120 });
    ASSERT_TRUE (aboutIsInFront());
    click ({ 300, 210 });
    EXPECT_TRUE (aboutIsBehind());
}

TEST_F (EditorMouseTest, AboutPageInFrontKeepsTheControlsOutOfReach)
{
    click ({ 72, 120 });
    ASSERT_TRUE (aboutIsInFront());

    click ({ 254, 128 });   // where the power switch is
    EXPECT_TRUE (aboutIsBehind());
    // The click is used up by sending the page back and doesn't reach the switch underneath, so
    // the power stays on.
    EXPECT_EQ (processor->parameterState.getRawParameterValue ("Pow")->load(), 1.0f);
}

TEST_F (EditorMouseTest, ClickOnThePowerSwitchTurnsItOffAndTheHostTurnsItOn)
{
    auto& power = *editor->toggles[0];

    click (power.getBounds().getCentre());
    EXPECT_EQ (processor->parameterState.getRawParameterValue ("Pow")->load(), 0.0f);
    // The strip holds the on frame above the off frame at twice the drawn size, so frame 1 is
    // halved before the comparison.
    EXPECT_LE (maxDifference (paint (power), halfSize (frameOf (productImage ("Switch_png"), 2, 1))), renderTolerance);

    // No messages are pumped after this change: the switch must already show it when painted.
    parameter (*processor, "Pow").setValueNotifyingHost (1.0f);
    EXPECT_LE (maxDifference (paint (power), halfSize (frameOf (productImage ("Switch_png"), 2, 0))), renderTolerance);
}

TEST_F (EditorMouseTest, DoubleClickAfterADragReturnsTheKnobToItsDefault)
{
    const Point centre { 456, 120 };
    // Loads the value at each call, so the checks before and after the double-click see the
    // current one.
    auto lowCut = [this] { return processor->parameterState.getRawParameterValue ("LowCut")->load(); };

    // Presses at the centre, then drags up 100 pixels in ten steps with the button held.
    send (centre, {}, 1000);
    send (centre, juce::ModifierKeys::leftButtonModifier, 10);

    for (int dy = 10; dy <= 100; dy += 10)
        send (centre.translated (0, -dy), juce::ModifierKeys::leftButtonModifier, 10);

    // Releases where the drag ended, so the release adds no movement.
    send (centre.translated (0, -100), {}, 10);
    // Shows that the drag moved the value away from 0; without this the final check would pass on
    // a knob that never moved.
    EXPECT_GT (lowCut(), 0.0f);

    // A second's pause separates this from the drag. The two presses that follow are 20 ms apart
    // at the same place, which makes them a double-click.
    send (centre, {}, 1000);
    send (centre, juce::ModifierKeys::leftButtonModifier, 10);
    send (centre, {}, 10);
    send (centre, juce::ModifierKeys::leftButtonModifier, 10);
    send (centre, {}, 10);
    pumpMessages();

    // Parameter and knob are both checked, as either could be reset without the other.
    EXPECT_EQ (lowCut(), 0.0f);
    EXPECT_EQ (editor->knobs[0]->getValue(), 0.0);
}

TEST (TransparentButtonMouseTest, TakesAClickInsideItsBoundsAndNoneOutside)
{
    PatternUnderTransparentButton parent;
    parent.addToDesktop (0);
    parent.setVisible (true);
    ASSERT_NE (parent.getPeer(), nullptr);
    pumpMessages();

    auto time = juce::Time::currentTimeMillis();
    const auto clickAt = [&] (juce::Point<float> position)
    {
        // Move, press and release, 500 ms apart, so presses of successive clicks are 1500 ms apart
        // and stay single clicks.
        for (const auto buttons : { juce::ModifierKeys(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
        {
            time += 500;
            parent.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, buttons,
                                                juce::MouseInputSource::defaultPressure,
                                                juce::MouseInputSource::defaultOrientation, time);
        }

        pumpMessages();
    };

    // Two corners and the middle of the button at (40, 30, 110, 114), then just outside each edge.
    for (const auto inside : { juce::Point<float> (40.0f, 30.0f), { 149.0f, 143.0f }, { 95.0f, 87.0f } })
        clickAt (inside);

    // Right and bottom edges are exclusive: 40 + 110 = 150 and 30 + 114 = 144, so (149, 143) is
    // the last pixel inside.
    EXPECT_EQ (parent.clicks, 3);

    for (const auto outside : { juce::Point<float> (39.0f, 80.0f), { 150.0f, 80.0f }, { 95.0f, 29.0f }, { 95.0f, 144.0f } })
        clickAt (outside);

    EXPECT_EQ (parent.clicks, 3);
    parent.removeFromDesktop();
}

} // namespace
} // namespace TWK
