// The controls and their parameters: each follows the other, through JUCE's attachments only.

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

namespace TWK
{
namespace
{

using namespace EditorTest;

// Checks the binding in both directions on a real processor with its editor. Host changes go in as
// normalised values through setValueNotifyingHost and are read back from the control and its
// painted frame. Control changes go in with sendNotificationSync, since an attachment learns of
// them through the control's notification, and are read back as raw parameter values. Nothing runs
// the message loop in between, so the tests rely on each change arriving before the call returns.
// The last tests cover two processors side by side and a knob bound to no parameter.
class EditorAttachmentTest : public ::testing::Test
{
protected:
    std::unique_ptr<BaseProcessor> processor = makeProcessor();
    // Declared after the processor it refers to, so it is destroyed first.
    std::unique_ptr<OrvellEditor> editor = std::make_unique<OrvellEditor> (*processor);

    Toggle& power() { return *editor->toggles[0]; }
    Knob& knob (const juce::String& id)
    {
        for (auto* k : editor->knobs)
            if (k->getComponentID() == id)
                return *k;

        // A reference can't stand for "not found", so a wrong ID ends the test with an exception
        // that names it.
        throw std::runtime_error ("no knob " + id.toStdString());
    }

    // The value in the parameter's own range, not 0 to 1: for a stepped knob this is the index of
    // the choice.
    float rawValue (const juce::String& id) { return processor->parameterState.getRawParameterValue (id)->load(); }
};

struct KnobCase
{
    const char* id;
    const char* strip;
    int numFrames;
    // Serves as both the knob's value and its frame number, as there is one frame for each choice.
    int defaultIndex;
};

const KnobCase knobCases[] = {
    { "LowCut", "StepKnob_png", 11, 0 },
    { "HiCut", "StepKnob_png", 11, 10 },
    { "Z", "KnobLoad_png", 2, 0 },
};

TEST_F (EditorAttachmentTest, KnobsStepThroughTheChoicesAndStartAtTheDefaults)
{
    for (const auto& c : knobCases)
    {
        auto& k = knob (c.id);
        EXPECT_EQ (k.getMinimum(), 0.0) << c.id;
        // Eleven frames are numbered 0 to 10, hence the minus one.
        EXPECT_EQ (k.getMaximum(), c.numFrames - 1) << c.id;
        EXPECT_EQ (k.getInterval(), 1.0) << c.id;
        EXPECT_EQ (k.getValue(), c.defaultIndex) << c.id;
        EXPECT_EQ (k.getDoubleClickReturnValue(), c.defaultIndex) << c.id;
        EXPECT_LE (maxDifference (paint (k), halfSize (frameOf (productImage (c.strip), c.numFrames, c.defaultIndex))),
                   renderTolerance) << c.id;
    }

    EXPECT_TRUE (power().getToggleState());
}

TEST_F (EditorAttachmentTest, HostChangeMovesTheKnobAndItsFrame)
{
    for (const auto& c : knobCases)
    {
        auto& p = parameter (*processor, c.id);

        for (int index = 0; index < c.numFrames; ++index)
        {
            // The host side takes 0 to 1, so index 3 of 0 to 10 is sent as 0.3.
            p.setValueNotifyingHost (p.convertTo0to1 ((float) index));

            auto& k = knob (c.id);
            EXPECT_EQ (k.getValue(), index) << c.id;
            EXPECT_LE (maxDifference (paint (k), halfSize (frameOf (productImage (c.strip), c.numFrames, index))),
                       renderTolerance) << c.id << " " << index;
        }
    }
}

TEST_F (EditorAttachmentTest, HostChangeOfPowerFlipsTheSwitchPicture)
{
    auto& pow = parameter (*processor, "Pow");
    const auto on = halfSize (frameOf (productImage ("Switch_png"), 2, 0));
    const auto off = halfSize (frameOf (productImage ("Switch_png"), 2, 1));

    // Power starts on, so switching it off first makes both steps real changes.
    pow.setValueNotifyingHost (0.0f);
    EXPECT_FALSE (power().getToggleState());
    EXPECT_LE (maxDifference (paint (power()), off), renderTolerance);

    pow.setValueNotifyingHost (1.0f);
    EXPECT_TRUE (power().getToggleState());
    EXPECT_LE (maxDifference (paint (power()), on), renderTolerance);
}

TEST_F (EditorAttachmentTest, ControlChangesReachTheParameters)
{
    // Each value differs from its default (0, 10, 0 and on), so a lost notification can't go
    // unnoticed.
    knob ("LowCut").setValue (4.0, juce::sendNotificationSync);
    knob ("HiCut").setValue (7.0, juce::sendNotificationSync);
    knob ("Z").setValue (1.0, juce::sendNotificationSync);
    power().setToggleState (false, juce::sendNotificationSync);

    EXPECT_EQ (rawValue ("LowCut"), 4.0f);
    EXPECT_EQ (rawValue ("HiCut"), 7.0f);
    EXPECT_EQ (rawValue ("Z"), 1.0f);
    EXPECT_EQ (rawValue ("Pow"), 0.0f);

    power().setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (rawValue ("Pow"), 1.0f);
}

TEST_F (EditorAttachmentTest, NewEditorShowsTheCurrentValues)
{
    // Halfway through 0 to 10 is index 5, which the new knob has to show.
    parameter (*processor, "LowCut").setValueNotifyingHost (0.5f);
    parameter (*processor, "Pow").setValueNotifyingHost (0.0f);

    // The new editor is built before the assignment destroys the old one, so for a moment both are
    // attached to the same processor.
    editor = std::make_unique<OrvellEditor> (*processor);

    EXPECT_EQ (knob ("LowCut").getValue(), 5.0);
    EXPECT_FALSE (power().getToggleState());
}

TEST (TwoInstancesTest, EditorsFollowOnlyTheirOwnProcessor)
{
    const auto first = makeProcessor();
    const auto second = makeProcessor();
    OrvellEditor firstEditor (*first);
    OrvellEditor secondEditor (*second);

    firstEditor.knobs[0]->setValue (6.0, juce::sendNotificationSync);
    parameter (*second, "Z").setValueNotifyingHost (1.0f);

    EXPECT_EQ (second->parameterState.getRawParameterValue ("LowCut")->load(), 0.0f);
    EXPECT_EQ (secondEditor.knobs[0]->getValue(), 0.0);
    EXPECT_EQ (firstEditor.knobs[2]->getValue(), 0.0);
    // Proves that the host change did reach the second editor, which gives the check on the first
    // one its meaning.
    EXPECT_EQ (secondEditor.knobs[2]->getValue(), 1.0);
}

// An editor that registers a knob for an index that the processor has no parameter for.
class StrayKnobEditor : public BaseEditor
{
public:
    explicit StrayKnobEditor (BaseProcessor& p) : BaseEditor (p)
    {
        addKnob (new Knob ("StepKnob_png", 11, { 100, 100, 120, 120 }), 7);
    }
};

TEST (UnboundKnobTest, IsRegisteredButMovesNoParameter)
{
    const auto processor = makeProcessor();
    StrayKnobEditor editor (*processor);

    ASSERT_EQ (editor.knobs.size(), 1);
    // The stray knob still gets an entry here, so this list stays as long as the list of knobs.
    EXPECT_EQ (editor.knobAttachments.size(), 1);
    EXPECT_EQ (editor.getControlParameterIndex (*editor.knobs[0]), -1);

    auto& knob = *editor.knobs[0];
    // With no parameter to set a range, the slider keeps JUCE's default of 0 to 10 without steps.
    EXPECT_EQ (knob.getRange(), juce::Range<double> (0.0, 10.0));
    EXPECT_EQ (knob.getInterval(), 0.0);

    // With an interval of 0 the value isn't snapped to a whole step.
    knob.setValue (2.9, juce::sendNotificationSync);

    // Looks at every parameter, since a stray write could land on any index.
    for (int i = 0; i < processor->numParameters; ++i)
        EXPECT_EQ (processor->parameterValues[i]->load(), processor->lastSentValues[i]) << processor->parameterIds[i];
}

} // namespace
} // namespace TWK
