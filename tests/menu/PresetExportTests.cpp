// The preset text file: its exact bytes for the product's controls, and that it replaces whatever
// the chosen file held.

#include "MenuTestSupport.h"

namespace TWK
{
namespace
{

using namespace MenuTest;

// Checks the preset text by setting parameters on the processor and calling menu.writePreset()
// directly, with no dialog in between. The values are read when the file is written, so all
// setChoice() calls come before it. Controls a test leaves alone appear with their defaults:
// LowCut 0, HiCut 10, Z 0 and Pow 1.
class PresetExportTest : public MenuFixture
{
protected:
    void setChoice (const char* id, int index)
    {
        auto* parameter = processor->parameterState.getParameter (id);
        // A failed assertion leaves this helper but not the calling test.
        ASSERT_NE (parameter, nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
    }

    std::unique_ptr<OrvellEditor> editor = openEditor();
    juce::File preset = documentsFolder().getChildFile ("Preset.h");
};

TEST_F (PresetExportTest, TheExampleSettingsGiveSixLinesWithCrLfAfterEach)
{
    setChoice ("LowCut", 2);
    setChoice ("HiCut", 10);
    setChoice ("Z", 0);
    setChoice ("Pow", 1);

    editor->menu.writePreset (preset);

    // Compared as bytes, since reading the file as a string would hide a byte-order mark.
    EXPECT_EQ (readBytes (preset), bytesOf ("Preset for Orvell\r\n"
                                            "\r\n"
                                            "LowCut: 2\r\n"
                                            "HiCut: 10\r\n"
                                            "Z: 0\r\n"
                                            "Pow: 1 On\r\n"));
}

TEST_F (PresetExportTest, PowerOffAndOtherPositions)
{
    setChoice ("Pow", 0);
    setChoice ("LowCut", 10);
    setChoice ("HiCut", 0);
    setChoice ("Z", 1);

    editor->menu.writePreset (preset);

    EXPECT_EQ (readBytes (preset), bytesOf ("Preset for Orvell\r\n"
                                            "\r\n"
                                            "LowCut: 10\r\n"
                                            "HiCut: 0\r\n"
                                            "Z: 1\r\n"
                                            "Pow: 0 Off\r\n"));
}

TEST_F (PresetExportTest, TheFileHoldsOnlyTheNewLinesAndTheValuesOfTheMomentOfWriting)
{
    // 50 times 12 characters make 600 bytes, far more than the new text, so writing over the start
    // without cutting the file would leave old lines behind.
    ASSERT_TRUE (preset.replaceWithText (juce::String::repeatedString ("old content\n", 50)));
    setChoice ("LowCut", 3);
    setChoice ("LowCut", 5);

    editor->menu.writePreset (preset);

    EXPECT_EQ (preset.loadFileAsString(), "Preset for Orvell\r\n\r\nLowCut: 5\r\nHiCut: 10\r\nZ: 0\r\nPow: 1 On\r\n");
}

TEST_F (PresetExportTest, AnUnboundKnobWritesItsContinuousValue)
{
    // A parameter index without an ID leaves the knob on the slider's own range, 0 to 10.
    auto* unbound = new Knob ("StepKnob_png", 11, { 50, 50, 20, 20 });
    // Index 5 has no ID, so the line has nothing before its colon. It follows Z but precedes Pow,
    // and 2.9 keeps its fraction where the bound controls show whole positions.
    editor->addKnob (unbound, 5);
    unbound->setValue (2.9);

    editor->menu.writePreset (preset);

    EXPECT_EQ (preset.loadFileAsString(), "Preset for Orvell\r\n\r\nLowCut: 0\r\nHiCut: 10\r\nZ: 0\r\n: 2.9\r\nPow: 1 On\r\n");
}

} // namespace
} // namespace TWK
