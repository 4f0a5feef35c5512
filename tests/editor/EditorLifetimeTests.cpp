// Editors come and go on the message thread while the audio thread runs and the parameters move,
// as when a user opens and closes the window during playback with automation.

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace TWK
{
namespace
{

using namespace EditorTest;

TEST (EditorLifetimeTest, OpeningAndClosingWhileAudioRunsAndParametersMove)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int numOpenings = 100;

    const auto processor = makeProcessor();
    processor->prepareToPlay (sampleRate, blockSize);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };

    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (1);

        while (running)
        {
            {
                // The host wrapper holds this lock around every block.
                const juce::ScopedLock lock (processor->getCallbackLock());
                buffer.clear();
                processor->processBlock (buffer, midi);
            }

            const auto index = random.nextInt (processor->numParameters);
            parameter (*processor, processor->parameterIds[index]).setValueNotifyingHost (random.nextFloat());
            ++blocks;
        }
    });

    for (int i = 0; i < numOpenings; ++i)
    {
        auto editor = std::make_unique<OrvellEditor> (*processor);

        // Deliver the parameter changes that the attachments queued, then draw what they show.
        pumpMessages (2);
        const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds());
        ASSERT_EQ (snapshot.getWidth(), 1280);
    }

    running = false;
    audioThread.join();
    EXPECT_GT (blocks.load(), 0);

    // Once the parameters stand still, a new editor shows where they stopped.
    OrvellEditor editor (*processor);

    for (auto* knob : editor.knobs)
        EXPECT_EQ (knob->getValue(), processor->parameterState.getRawParameterValue (knob->getComponentID())->load())
            << knob->getComponentID();

    EXPECT_EQ (editor.toggles[0]->getToggleState(), processor->parameterState.getRawParameterValue ("Pow")->load() >= 0.5f);

    // Opening and closing reads the settings but never writes them.
    EXPECT_FALSE (juce::File (Menu::getSettingsFilePath()).exists());
}

} // namespace
} // namespace TWK
