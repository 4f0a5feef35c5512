// The editor of the built VST3 and LV2 bundles in a host's window, driven as a user drives it:
// JUCE's hosting classes load each bundle and put the plug-in's editor into a window of the host,
// and the pointer moves and clicks through the X server, so the plug-in's own pop-up menu and
// information box open as real windows. Runs on its own virtual X server (large enough for the
// editor at 200 %).

#include "BuiltPluginHost.h"
#include "XScreen.h"

#include <iostream>

namespace TWK::Testing
{
namespace
{

// The editor's size at 100 % and the GUI Size choices, in the order of the submenu.
constexpr int editorWidth = 1280;
constexpr int editorHeight = 266;

struct GuiSize
{
    const char* text;
    int submenuRow;
    float scale;
};

const GuiSize extraSmall { "XS (80%)", 0, 0.8f };
const GuiSize small { "S (90%)", 1, 0.9f };
const GuiSize medium { "M (100%)", 2, 1.0f };
const GuiSize large { "L (110%)", 3, 1.1f };
const GuiSize extraLarge { "XL (150%)", 4, 1.5f };
const GuiSize doubleSize { "XXL (200%)", 5, 2.0f };

int scaled (int length, float scale)   { return juce::roundToInt ((float) length * scale); }

// Rows of the main menu from the top: three submenus, a separator, three items, a separator, two items.
enum MainMenuRow { knobModeRow, knobSensitivityRow, guiSizeRow, firstSeparatorRow, checkForUpdatesRow,
                   openManualRow, aboutRow, secondSeparatorRow, pluginInfoRow, savePresetRow, mainMenuRows };
constexpr int guiSizeItems = 6;

// Places on the editor at 100 %: bare panel between the two big knobs, and the middle of the low cut knob.
const juce::Point<int> barePanel { 640, 30 };
const juce::Point<int> lowCutKnob { 456, 120 };

constexpr int windowTimeoutMs = 3000;

// JUCE's pop-up menu ignores a click in the first quarter of a second after it opened.
constexpr int menuSettleMs = 400;

template <typename Condition>
bool pumpUntil (Condition&& done, int timeoutMs = windowTimeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        pumpMessages();
    }

    return true;
}

/** What JUCE's default look gives a pop-up menu, in unscaled pixels. The plug-in draws its menu
    with the same look, scaled by its GUI size.
*/
struct MenuMetrics
{
    MenuMetrics()
    {
        juce::LookAndFeel_V4 look;
        int width = 0;
        look.getIdealPopupMenuItemSize ("GUI Size", false, -1, width, itemHeight);
        look.getIdealPopupMenuItemSize ({}, true, -1, width, separatorHeight);
        border = look.getPopupMenuBorderSize();
    }

    int rowTop (int row) const
    {
        auto top = border;

        for (int r = 0; r < row; ++r)
            top += (r == firstSeparatorRow || r == secondSeparatorRow) ? separatorHeight : itemHeight;

        return top;
    }

    int mainMenuHeight() const   { return rowTop (mainMenuRows) + border; }
    int guiSizeMenuHeight() const   { return 2 * border + guiSizeItems * itemHeight; }

    int itemHeight = 0, separatorHeight = 0, border = 0;
};

/** A host's window for a plug-in's editor: it takes the size that the editor asks for. */
class HostWindow : public juce::Component
{
public:
    HostWindow (std::unique_ptr<juce::AudioProcessorEditor> editorToShow, juce::Point<int> topLeft)
        : juce::Component ("Host"),
          editor (std::move (editorToShow))
    {
        setOpaque (true);
        addAndMakeVisible (*editor);
        setBounds (editor->getBounds().withPosition (topLeft));
        addToDesktop (0);
        setVisible (true);
    }

    ~HostWindow() override
    {
        editor.reset();
    }

    void childBoundsChanged (juce::Component*) override
    {
        setSize (editor->getWidth(), editor->getHeight());
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::black);
    }

    ScreenRect onScreen (const XScreen& screen) const
    {
        return screen.getWindowBounds ((unsigned long) (juce::pointer_sized_uint) getWindowHandle());
    }

private:
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

const auto* const hostEnvironment = ::testing::AddGlobalTestEnvironment (new BuiltPluginHost ("orvell_host_window_home"));

/** The plug-in keeps its settings in the host's temporary home. */
juce::File settingsFile()
{
    return BuiltPluginHost::get().getHome().getChildFile (".config/Tarnwick/settings.json");
}

class HostWindowTest : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (screen.isOpen());

        // Every test starts from the default settings, so the editor opens at 100 %.
        settingsFile().deleteFile();
    }

    void TearDown() override
    {
        windows.clear();
        plugins.clear();
        pumpMessages (100);
    }

    /** Loads a new instance of the plug-in and shows its editor in a host window at topLeft. */
    HostWindow* openEditor (juce::Point<int> topLeft)
    {
        auto plugin = BuiltPluginHost::get().load (GetParam(), 48000.0, 512).instance;

        if (plugin == nullptr)
        {
            ADD_FAILURE() << "the " << GetParam() << " bundle did not load";
            return nullptr;
        }

        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());

        if (editor == nullptr)
        {
            ADD_FAILURE() << "the " << GetParam() << " plug-in made no editor";
            return nullptr;
        }

        plugins.push_back (std::move (plugin));
        windows.push_back (std::make_unique<HostWindow> (std::move (editor), topLeft));
        auto* window = windows.back().get();
        pumpUntil ([&] { return window->onScreen (screen).width == editorWidth; });
        pumpMessages (200);
        return window;
    }

    /** Writes a settings file as the menu does after a GUI Size choice. */
    static void writeStoredGuiSize (const char* word)
    {
        const auto settings = settingsFile();
        settings.getParentDirectory().createDirectory();
        const auto text = juce::String ("{\n  \"knob_mode\": \"linear\",\n  \"knob_sensitivity\": \"normal\",\n  \"gui_size\": \"")
                          + word + "\"\n}";
        EXPECT_TRUE (settings.replaceWithText (text));
    }

    /** The scale at which the editor in a host window is drawn, from the window's width. */
    float currentScale (const HostWindow& window) const
    {
        return (float) window.onScreen (screen).width / (float) editorWidth;
    }

    /** A place on the editor, given at 100 %, as a point on the screen. */
    juce::Point<int> onScreen (const HostWindow& window, juce::Point<int> editorPoint) const
    {
        const auto bounds = window.onScreen (screen);
        const auto scale = currentScale (window);
        return { bounds.x + scaled (editorPoint.x, scale), bounds.y + scaled (editorPoint.y, scale) };
    }

    std::vector<ScreenRect> openMenus() const   { return screen.findTopLevelWindows ("menu"); }

    static std::string describe (const std::vector<ScreenRect>& windows)
    {
        std::string text;

        for (const auto& w : windows)
            text += std::to_string (w.width) + " x " + std::to_string (w.height) + " at " + std::to_string (w.x) + ", " + std::to_string (w.y) + "; ";

        return text;
    }

    /** Right-clicks there and returns the pop-up menu that opens under the pointer. */
    std::optional<ScreenRect> rightClickForMenu (juce::Point<int> point)
    {
        // A left click first, as a user gives the window the focus: JUCE's LV2 host takes the
        // keyboard focus back from a plug-in window on its next click, and a pop-up menu that
        // loses the focus closes at once.
        screen.movePointer (point.x, point.y);
        pumpMessages (50);
        screen.click (1);
        pumpMessages (300);
        screen.click (3);

        std::optional<ScreenRect> menu;
        pumpUntil ([&]
        {
            for (const auto& m : openMenus())
                if (m.contains (point.x, point.y))
                    menu = m;

            return menu.has_value();
        });

        pumpMessages (menuSettleMs);
        return menu;
    }

    static const MenuMetrics& metrics()
    {
        static const MenuMetrics measured;
        return measured;
    }

    /** The menu's scale, and the middle of one of its rows on the screen. */
    static float menuScale (const ScreenRect& mainMenu)
    {
        return (float) mainMenu.height / (float) metrics().mainMenuHeight();
    }

    static juce::Point<int> rowCentre (const ScreenRect& menu, float scale, int rowTop, int rowHeight)
    {
        return { menu.centreX(), menu.y + scaled (rowTop, scale) + scaled (rowHeight, scale) / 2 };
    }

    void clickAt (juce::Point<int> point)
    {
        screen.movePointer (point.x, point.y);
        pumpMessages (100);
        screen.click (1);
        pumpMessages (50);
    }

    /** Right-click on the panel, GUI Size, then the size: as a user picks it. */
    void chooseGuiSize (const HostWindow& window, const GuiSize& size)
    {
        const auto mainMenu = rightClickForMenu (onScreen (window, barePanel));
        ASSERT_TRUE (mainMenu.has_value()) << "no menu opened on a right-click on the panel";

        const auto scale = menuScale (*mainMenu);
        const auto guiSizeItem = rowCentre (*mainMenu, scale, metrics().rowTop (guiSizeRow), metrics().itemHeight);
        screen.movePointer (guiSizeItem.x, guiSizeItem.y);

        std::optional<ScreenRect> submenu;
        pumpUntil ([&]
        {
            for (const auto& m : openMenus())
                if (std::abs (m.height - scaled (metrics().guiSizeMenuHeight(), scale)) <= 2 && m.x != mainMenu->x)
                    submenu = m;

            return submenu.has_value();
        });
        ASSERT_TRUE (submenu.has_value()) << "GUI Size opened no submenu; menus open: " << describe (openMenus());
        pumpMessages (menuSettleMs);

        // Along the GUI Size row into the submenu first, so that the pointer crosses no other item.
        screen.movePointer (submenu->centreX(), guiSizeItem.y);
        pumpMessages (100);
        clickAt (rowCentre (*submenu, scale, metrics().border + size.submenuRow * metrics().itemHeight, metrics().itemHeight));

        EXPECT_TRUE (pumpUntil ([&] { return openMenus().empty(); })) << "the menu stayed open after " << size.text;
    }

    /** Waits for the host window to take the size of the editor at the given scale and says what it is. */
    ScreenRect waitForHostWindowAt (const HostWindow& window, float scale)
    {
        const auto expectedWidth = scaled (editorWidth, scale);
        const auto expectedHeight = scaled (editorHeight, scale);
        pumpUntil ([&]
        {
            const auto bounds = window.onScreen (screen);
            return bounds.width == expectedWidth && bounds.height == expectedHeight;
        });
        pumpMessages (500);
        return window.onScreen (screen);
    }

    void expectHostWindowAt (const HostWindow& window, const GuiSize& size, const char* which = "")
    {
        const auto bounds = waitForHostWindowAt (window, size.scale);
        std::cout << GetParam() << which << " after " << size.text << ": " << bounds.width << " x " << bounds.height << std::endl;
        EXPECT_EQ (bounds.width, scaled (editorWidth, size.scale)) << size.text << which;
        EXPECT_EQ (bounds.height, scaled (editorHeight, size.scale)) << size.text << which;
    }

    XScreen screen;
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;
    std::vector<std::unique_ptr<HostWindow>> windows;
};

TEST_P (HostWindowTest, GuiSizeResizesTheHostWindowToEverySizeAndBack)
{
    auto* window = openEditor ({ 0, 0 });
    ASSERT_NE (window, nullptr);
    expectHostWindowAt (*window, medium);

    for (const auto* size : { &extraSmall, &small, &medium, &large, &extraLarge, &doubleSize, &medium })
    {
        chooseGuiSize (*window, *size);
        expectHostWindowAt (*window, *size);
    }
}

TEST_P (HostWindowTest, GuiSizeResizesTheHostWindowsOfEveryOpenEditor)
{
    auto* first = openEditor ({ 0, 0 });
    auto* second = openEditor ({ 0, 600 });
    ASSERT_TRUE (first != nullptr && second != nullptr);

    chooseGuiSize (*first, extraLarge);
    expectHostWindowAt (*first, extraLarge, " (first)");
    expectHostWindowAt (*second, extraLarge, " (second)");

    chooseGuiSize (*second, small);
    expectHostWindowAt (*first, small, " (first)");
    expectHostWindowAt (*second, small, " (second)");
}

TEST_P (HostWindowTest, AnEditorThatOpensWithAStoredSizeResizesTheOpenOnesToo)
{
    auto* first = openEditor ({ 0, 0 });
    ASSERT_NE (first, nullptr);
    expectHostWindowAt (*first, medium, " (first)");

    // Another editor chose L and wrote it to the settings file; this one opens with it.
    writeStoredGuiSize ("l");

    // The new editor's window is embedded after the scale changed, which once took it to the
    // square of the scale (121 %).
    auto* second = openEditor ({ 0, 600 });
    ASSERT_NE (second, nullptr);
    expectHostWindowAt (*first, large, " (first)");
    expectHostWindowAt (*second, large, " (second)");
}

TEST_P (HostWindowTest, ARightClickOnAKnobOpensNoMenu)
{
    auto* window = openEditor ({ 0, 0 });
    ASSERT_NE (window, nullptr);

    const auto knob = onScreen (*window, lowCutKnob);
    screen.movePointer (knob.x, knob.y);
    pumpMessages (50);
    screen.click (3);

    // The same wait in which a right-click on the panel opens the menu (below).
    EXPECT_FALSE (pumpUntil ([&] { return ! openMenus().empty(); }, 1000)) << "a menu opened on the knob";

    EXPECT_TRUE (rightClickForMenu (onScreen (*window, barePanel)).has_value());

    clickAt (onScreen (*window, { 20, 20 }));
    EXPECT_TRUE (pumpUntil ([&] { return openMenus().empty(); })) << "a click beside the menu left it open";
}

TEST_P (HostWindowTest, TheInfoBoxOpensOnTheScreenAndClosesWithItsButton)
{
    auto* window = openEditor ({ 0, 0 });
    ASSERT_NE (window, nullptr);

    const auto mainMenu = rightClickForMenu (onScreen (*window, barePanel));
    ASSERT_TRUE (mainMenu.has_value());
    const auto scale = menuScale (*mainMenu);
    clickAt (rowCentre (*mainMenu, scale, metrics().rowTop (pluginInfoRow), metrics().itemHeight));

    std::vector<ScreenRect> boxes;
    ASSERT_TRUE (pumpUntil ([&] { boxes = screen.findTopLevelWindows ("Orvell"); return ! boxes.empty(); }))
        << "no information box opened";
    ASSERT_EQ (boxes.size(), 1u);
    const auto box = boxes.front();

    // Centred on the editor as far as the screen allows, and wholly on the screen although the
    // host window is at the top.
    const auto editor = window->onScreen (screen);
    const auto screenArea = screen.getScreenBounds();
    EXPECT_NEAR (box.centreX(), editor.centreX(), 1);
    EXPECT_GE (box.y, screenArea.y);
    EXPECT_LE (box.y + box.height, screenArea.y + screenArea.height);

    // The single button sits centred at the bottom, ending at 95 % of the box's height.
    const auto buttonHeight = scaled (juce::LookAndFeel_V4().getAlertWindowButtonHeight(), scale);
    clickAt ({ box.centreX(), box.y + juce::roundToInt ((float) box.height * 0.95f) - buttonHeight / 2 });
    EXPECT_TRUE (pumpUntil ([&] { return screen.findTopLevelWindows ("Orvell").empty(); }))
        << "the information box stayed open after a click on its button";
}

INSTANTIATE_TEST_SUITE_P (BuiltBundles, HostWindowTest, ::testing::Values ("VST3", "LV2"),
                          [] (const auto& info) { return std::string (info.param); });

} // namespace
} // namespace TWK::Testing
