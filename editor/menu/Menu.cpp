#include "editor/menu/Menu.h"

#include "OrvellIdentity.h"
#include "editor/BaseEditor.h"
#include "editor/menu/SettingsFile.h"
#include "editor/menu/Shell.h"
#include "processor/BaseProcessor.h"

namespace TWK
{

namespace
{
    const juce::Identifier knobModeKey { "knob_mode" };
    const juce::Identifier knobSensitivityKey { "knob_sensitivity" };
    const juce::Identifier guiSizeKey { "gui_size" };

    struct KnobModeChoice
    {
        int itemId;
        const char* text;
        const char* word;
        juce::Slider::SliderStyle style;
    };

    struct SensitivityChoice
    {
        int itemId;
        const char* text;
        const char* word;
        int dragDistance;
    };

    struct GuiSizeChoice
    {
        int itemId;
        const char* text;
        const char* word;
        float scale;
    };

    // In item ID order, as the submenus list them.
    const KnobModeChoice knobModes[] = {
        { Menu::linearKnobsItem,   "Linear",   "linear",   juce::Slider::RotaryHorizontalVerticalDrag },
        { Menu::circularKnobsItem, "Circular", "circular", juce::Slider::Rotary }
    };

    const SensitivityChoice sensitivities[] = {
        { Menu::normalSensitivityItem, "Normal", "normal", 215 },
        { Menu::mediumSensitivityItem, "Medium", "medium", 290 },
        { Menu::lowSensitivityItem,    "Low",    "low",    370 }
    };

    const GuiSizeChoice guiSizes[] = {
        { Menu::extraSmallSizeItem, "XS (80%)",   "xs",  0.8f },
        { Menu::smallSizeItem,      "S (90%)",    "s",   0.9f },
        { Menu::mediumSizeItem,     "M (100%)",   "m",   1.0f },
        { Menu::largeSizeItem,      "L (110%)",   "l",   1.1f },
        { Menu::extraLargeSizeItem, "XL (150%)",  "xl",  1.5f },
        { Menu::doubleSizeItem,     "XXL (200%)", "xxl", 2.0f }
    };

    constexpr int defaultKnobMode = Menu::linearKnobsItem;
    constexpr int defaultKnobSensitivity = Menu::normalSensitivityItem;
    constexpr int defaultGuiSize = Menu::mediumSizeItem;

    template <typename Choice, size_t size>
    const Choice* findChoice (const Choice (&table)[size], int itemId)
    {
        for (const auto& choice : table)
            if (choice.itemId == itemId)
                return &choice;

        return nullptr;
    }

    /** The item whose word is exactly the given text, or the default item. */
    template <typename Choice, size_t size>
    int itemForWord (const Choice (&table)[size], const juce::String& word, int defaultItemId)
    {
        for (const auto& choice : table)
            if (word == choice.word)
                return choice.itemId;

        return defaultItemId;
    }

    template <typename Choice, size_t size>
    juce::PopupMenu createSubmenu (const Choice (&table)[size], int currentItemId)
    {
        juce::PopupMenu submenu;

        for (const auto& choice : table)
            submenu.addItem (choice.itemId, choice.text, true, choice.itemId == currentItemId);

        return submenu;
    }

    /** A value that is not a string reads as its text (a number as its digits), so it matches no
        word; a missing key, or a value that is no object, reads as no word at all.
    */
    template <typename Choice, size_t size>
    int readItem (const juce::var& stored, const juce::Identifier& key, const Choice (&table)[size], int defaultItemId)
    {
        return itemForWord (table, stored.getProperty (key, {}).toString(), defaultItemId);
    }

    /** Moves a window so that it is centred on a component, as far as the usable area of the
        screen under the component's centre allows.
    */
    void centreOnScreenAround (juce::Component& window, const juce::Component& component)
    {
        const auto centre = component.getScreenBounds().getCentre();

        if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (centre))
            window.setBounds (window.getBounds().withCentre (centre).constrainedWithin (display->userArea));
    }

    juce::String getChoiceText (juce::AudioProcessorValueTreeState& parameterState, const juce::String& parameterId, int index)
    {
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameterState.getParameter (parameterId)))
            return choice->choices[index];

        return {};
    }
}

Menu::Menu (BaseEditor* ownerEditor, const juce::String& settingsFilePath)
    : editor (ownerEditor),
      settings (std::make_unique<juce::DynamicObject>()),
      settingsPath (settingsFilePath)
{
    jassert (editor != nullptr);
}

Menu::~Menu() = default;

juce::String Menu::getSettingsFilePath()
{
    return Shell::get().getSpecialLocation (juce::File::userApplicationDataDirectory).getFullPathName()
           + "/" + Identity::manufacturer + "/settings.json";
}

juce::File Menu::getLocalManual()
{
    return Shell::get().getSpecialLocation (juce::File::globalApplicationsDirectory)
                       .getChildFile (Identity::manufacturer)
                       .getChildFile ("Manuals")
                       .getChildFile (juce::String (Identity::productName) + ".pdf");
}

juce::URL Menu::getManualUrl()
{
    return juce::URL (juce::String (Identity::manualUrlPrefix) + Identity::productName + "_Manual.pdf");
}

//==============================================================================
void Menu::show()
{
    createPopupMenu().showMenuAsync (juce::PopupMenu::Options(), createResultCallback());
}

juce::PopupMenu Menu::createPopupMenu() const
{
    juce::PopupMenu menu;
    menu.addSubMenu ("Knob Mode", createSubmenu (knobModes, knobMode));
    menu.addSubMenu ("Knob Sensitivity", createSubmenu (sensitivities, knobSensitivity));
    menu.addSubMenu ("GUI Size", createSubmenu (guiSizes, guiSize));
    menu.addSeparator();
    menu.addItem (checkForUpdatesItem, "Check for Updates...");
    menu.addItem (openManualItem, "Open Manual...");
    menu.addItem (aboutItem, "About...");
    menu.addSeparator();
    menu.addItem (pluginInfoItem, "Plugin/DAW Info...");
    menu.addItem (savePresetItem, "Save Preset...");
    return menu;
}

std::function<void (int)> Menu::createResultCallback()
{
    // The pop-up is not closed with the editor, so its result may arrive after this menu is gone.
    return [menu = juce::WeakReference<Menu> (this)] (int itemId)
    {
        if (auto* target = menu.get())
            target->handleMenuResult (itemId);
    };
}

void Menu::handleMenuResult (int itemId)
{
    switch (itemId)
    {
        case linearKnobsItem:
        case circularKnobsItem:
            setKnobMode (itemId);
            saveSettings();
            break;

        case normalSensitivityItem:
        case mediumSensitivityItem:
        case lowSensitivityItem:
            setKnobSensitivity (itemId);
            saveSettings();
            break;

        case extraSmallSizeItem:
        case smallSizeItem:
        case mediumSizeItem:
        case largeSizeItem:
        case extraLargeSizeItem:
        case doubleSizeItem:
            setGuiSize (itemId);
            saveSettings();
            break;

        case checkForUpdatesItem:   Shell::get().launchInDefaultBrowser (juce::URL (Identity::accountPageUrl)); break;
        case openManualItem:        openManual(); break;
        case aboutItem:             bringAboutToFront(); break;
        case pluginInfoItem:        showPluginInfo(); break;
        case savePresetItem:        savePreset(); break;
        default:                    break;
    }
}

void Menu::openManual()
{
    const auto localManual = getLocalManual();

    // Anything at that path counts, even a folder: the shell decides how to open it.
    if (localManual.exists())
        Shell::get().openFile (localManual);
    else
        Shell::get().launchInDefaultBrowser (getManualUrl());
}

void Menu::bringAboutToFront()
{
    editor->about.toFront (true);
}

//==============================================================================
void Menu::setKnobMode (int itemId)
{
    const auto* choice = findChoice (knobModes, itemId);
    jassert (choice != nullptr);

    if (choice == nullptr)
        return;

    knobMode = itemId;

    for (auto* knob : editor->knobs)
        if (knob->getSliderStyle() != juce::Slider::LinearVertical)
            knob->setSliderStyle (choice->style);

    settings->setProperty (knobModeKey, choice->word);
}

void Menu::setKnobSensitivity (int itemId)
{
    const auto* choice = findChoice (sensitivities, itemId);
    jassert (choice != nullptr);

    if (choice == nullptr)
        return;

    knobSensitivity = itemId;

    for (auto* knob : editor->knobs)
        knob->setMouseDragSensitivity (choice->dragDistance);

    settings->setProperty (knobSensitivityKey, choice->word);
}

void Menu::setGuiSize (int itemId)
{
    const auto* choice = findChoice (guiSizes, itemId);
    jassert (choice != nullptr);

    if (choice == nullptr)
        return;

    guiSize = itemId;

    // Shared by every editor in the process; refreshes nothing when the scale is unchanged.
    juce::Desktop::getInstance().setGlobalScaleFactor (choice->scale);

    settings->setProperty (guiSizeKey, choice->word);
}

void Menu::saveSettings()
{
    const juce::File file (settingsPath);
    const auto folder = file.getParentDirectory();

    if (! folder.isDirectory())
    {
        // A plain file may stand where the folder belongs.
        folder.deleteFile();
        folder.createDirectory();
    }

    juce::MemoryOutputStream text;
    settings->writeAsJSON (text, 0, false, 15);

    // A failed write changes nothing on disk; the choice is in effect all the same, and the next
    // save that succeeds writes it.
    SettingsFile::write (file, text.getMemoryBlock());
}

void Menu::loadSettings()
{
    // A missing, special, large, unreadable or malformed file, or one that holds no object, gives
    // a value without properties, so every setting takes its default.
    const auto stored = settingsPath.isEmpty() ? juce::var() : SettingsFile::read (juce::File (settingsPath));

    setKnobMode (readItem (stored, knobModeKey, knobModes, defaultKnobMode));
    setKnobSensitivity (readItem (stored, knobSensitivityKey, sensitivities, defaultKnobSensitivity));
    setGuiSize (readItem (stored, guiSizeKey, guiSizes, defaultGuiSize));
}

//==============================================================================
void Menu::showPluginInfo()
{
    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::NoIcon)
                             .withTitle (Identity::productName)
                             .withMessage (getPluginInfoText())
                             .withButton ("OK")
                             .withAssociatedComponent (editor);

    juce::NativeMessageBox::showAsync (options, static_cast<juce::ModalComponentManager::Callback*> (nullptr));

    // Where JUCE draws the box itself, it centres the box on the editor before the box has its
    // final size and then grows it about that centre, so over a small host window at the top of
    // the screen the box's top ended up above the screen.
    if (auto* box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()))
        centreOnScreenAround (*box, *editor);
}

juce::String Menu::getPluginInfoText() const
{
    auto& processor = editor->processor;

    // One load apiece, in this order; a prepare running meanwhile may mix two formats.
    const int inputs = processor.preparedNumInputs.load();
    const int outputs = processor.preparedNumOutputs.load();
    const int blockSize = processor.preparedBlockSize.load();
    const double sampleRate = processor.preparedSampleRate.load();

    juce::StringArray lines;
    lines.add (juce::String ("Plugin: ") + Identity::productName);
    lines.add (juce::String ("Version: ") + Identity::versionText + " BUILD " + Identity::buildNumberText);
    lines.add (juce::String ("Format: ") + juce::AudioProcessor::getWrapperTypeDescription (processor.wrapperType));
    lines.add (juce::String());
    lines.add ("OS: " + juce::SystemStats::getOperatingSystemName()
               + " (" + juce::SystemStats::getCpuModel() + " " + juce::SystemStats::getCpuVendor() + ")");
    lines.add (juce::String());
    lines.add ("Host: " + juce::String (juce::PluginHostType().getHostDescription()));
    lines.add (juce::String());
    lines.add ("Channel Config: " + juce::String (inputs) + "-" + juce::String (outputs));
    lines.add ("Blocksize: " + juce::String (blockSize) + " Samples");
    lines.add ("Samplerate: " + juce::String (static_cast<juce::int64> (sampleRate)) + " Hz");
    return lines.joinIntoString ("\n");
}

//==============================================================================
void Menu::savePreset()
{
    const auto documents = Shell::get().getSpecialLocation (juce::File::userDocumentsDirectory);

    // An open dialog closes first, without a callback.
    presetChooser.reset();
    presetChooser = Shell::get().launchFileChooser ({ "Save Preset...", documents, "*.h",
                                                      juce::FileBrowserComponent::saveMode
                                                          | juce::FileBrowserComponent::canSelectFiles
                                                          | juce::FileBrowserComponent::warnAboutOverwriting },
                                                    [this] (const juce::FileChooser& chooser) { writePresetFile (chooser); });
}

void Menu::writePresetFile (const juce::FileChooser& chooser)
{
    const auto file = chooser.getResult();

    if (file != juce::File())
        writePreset (file);
}

void Menu::writePreset (const juce::File& file) const
{
    // Every write is tried on its own; a failed one is skipped.
    file.replaceWithText (juce::String ("Preset for ") + Identity::productName + "\n\n");

    for (auto* knob : editor->knobs)
    {
        file.appendText (knob->getComponentID() + ": " + juce::String (knob->getValue()));
        file.appendText ("\n");
    }

    for (auto* toggle : editor->toggles)
    {
        const auto index = toggle->getToggleState() ? 1 : 0;
        const auto& id = toggle->getComponentID();
        file.appendText (id + ": " + juce::String (index) + " " + getChoiceText (editor->processor.parameterState, id, index));
        file.appendText ("\n");
    }
}

} // namespace TWK
