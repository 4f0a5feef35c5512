#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace TWK
{

class BaseEditor;

/** The editor's settings menu: the knob mode, knob sensitivity and GUI size as ticked choices, the
    links to the account page and the manual, the About page, the plug-in and host information box
    and the preset export.

    It holds the three user settings as the item IDs of their current choices, together with the
    settings object that is written to the settings file: a setter applies its choice to the
    editor's knobs or to the process-wide GUI scale and stores its word in the object; the file is
    rewritten after every choice of a setting in the menu, never when an editor opens.

    Everything runs on the message thread. A menu result or a save dialog that completes after the
    menu has gone does nothing: the pop-up's callback holds a weak reference to the menu, and the
    menu owns the save dialog, which closes without calling back when the menu is destroyed.
*/
class Menu
{
public:
    /** The menu items, each identified by its ID in the pop-up menu. */
    enum ItemId
    {
        linearKnobsItem = 1,
        circularKnobsItem,
        normalSensitivityItem,
        mediumSensitivityItem,
        lowSensitivityItem,
        extraSmallSizeItem,
        smallSizeItem,
        mediumSizeItem,
        largeSizeItem,
        extraLargeSizeItem,
        doubleSizeItem,
        checkForUpdatesItem,
        openManualItem,
        aboutItem,
        pluginInfoItem,
        savePresetItem
    };

    /** ownerEditor owns this menu as a member; settingsFilePath is the full path of the settings
        file, normally getSettingsFilePath(). The three settings stay unset until loadSettings().
    */
    Menu (BaseEditor* ownerEditor, const juce::String& settingsFilePath);
    virtual ~Menu();

    /** "Tarnwick/settings.json" in the user's application-data folder. */
    static juce::String getSettingsFilePath();

    /** The local copy of the manual: "Tarnwick/Manuals/Orvell.pdf" in the programs folder. */
    static juce::File getLocalManual();

    /** The web copy of the manual, opened when there is no local one. */
    static juce::URL getManualUrl();

    //==============================================================================
    /** Builds the pop-up menu from the current settings and shows it asynchronously at the mouse
        position; the choice arrives later in handleMenuResult.
    */
    void show();

    /** The pop-up menu as show() builds it, with the ticks of the current settings. */
    juce::PopupMenu createPopupMenu() const;

    /** The callback that show() hands to the pop-up: it forwards the chosen item to
        handleMenuResult while this menu exists and does nothing once it has gone.
    */
    std::function<void (int)> createResultCallback();

    /** Carries out a chosen item; 0 (a dismissed menu) and unknown IDs do nothing. */
    void handleMenuResult (int itemId);

    //==============================================================================
    /** Each setter takes the item ID of its choice, applies it and stores its word in the settings
        object. None of them writes the file.
    */
    void setKnobMode (int itemId);
    void setKnobSensitivity (int itemId);
    void setGuiSize (int itemId);

    /** Writes the settings object to the settings file (SettingsFile::write): the new text
        replaces the old file, or the file that a symbolic link in its place leads to, in one step,
        so a failed write keeps the previous settings; a folder in the file's place is left alone.
    */
    void saveSettings();

    /** Reads the settings file and applies it through the three setters, in the order mode,
        sensitivity, size. A missing or bad file (SettingsFile::read reads only a small regular
        file and parses only shallow JSON), key or word gives the defaults; nothing is written.
    */
    void loadSettings();

    //==============================================================================
    /** Shows the plug-in and host information in a message box tied to the editor. */
    void showPluginInfo();

    /** The text of the information box: plug-in, version, format, system, host and the format
        that the host last prepared the processor with.
    */
    juce::String getPluginInfoText() const;

    /** Writes the current control settings as preset text to a file, replacing its content. */
    void writePreset (const juce::File& file) const;

    //==============================================================================
    BaseEditor* const editor;
    int knobMode = 0;
    int knobSensitivity = 0;
    int guiSize = 0;
    std::unique_ptr<juce::DynamicObject> settings;
    juce::String settingsPath;

protected:
    /** Opens the save dialog of the preset export and returns at once. */
    void savePreset();

    /** The save dialog's callback: writes the preset when a file was chosen. */
    void writePresetFile (const juce::FileChooser& chooser);

private:
    void openManual();
    void bringAboutToFront();

    // Owned so that the dialog cannot outlive the menu that its callback writes through. It is
    // kept after its callback has run, until the next export replaces it.
    std::unique_ptr<juce::FileChooser> presetChooser;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Menu)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Menu)
};

} // namespace TWK
