// The built VST3 through JUCE's VST3 host: the first samples after a re-prepare and after a state
// restore, and the way out of the host's bypass, driven through the plug-in's bypass parameter.

#include "BuiltPluginHost.h"

#include <cmath>
#include <memory>
#include <vector>

namespace TWK::Testing
{
namespace
{

constexpr double rate = 48000.0;
constexpr int latency = 16;

long samples (double seconds) { return std::lround (seconds * rate); }

class HostedAudioEdgesTest : public ::testing::Test
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        auto loaded = loadBuiltPlugin (format, rate, 512);
        EXPECT_TRUE (loaded.error.isEmpty()) << loaded.error;
        return std::move (loaded.instance);
    }

    static void setIndex (juce::AudioPluginInstance& plugin, const char* name, int index)
    {
        auto* p = findParameter (plugin, name);
        ASSERT_NE (p, nullptr) << name;
        setChoiceIndex (*p, index);
    }

    juce::VST3PluginFormat format;
};

/** Plays a sine of peak 0.5 through a hosted plug-in, the same on both channels, and keeps the
    left output. */
struct Player
{
    Player (juce::AudioPluginInstance& p, double f) : plugin (p), frequency (f) {}

    float input (long n) const
    {
        return (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (double) n / rate));
    }

    void play (long numSamples, int blockSize = 512)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (long done = 0; done < numSamples; done += blockSize)
        {
            const int n = (int) std::min ((long) blockSize, numSamples - done);
            buffer.setSize (2, n, false, false, true);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, input (fed + i));

            plugin.processBlock (buffer, midi);
            output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
            fed += n;
        }
    }

    double peakBetween (long from, long to) const
    {
        double peak = 0.0;

        for (long n = from; n < to; ++n)
            peak = std::max (peak, std::abs ((double) output[(size_t) n]));

        return peak;
    }

    juce::AudioPluginInstance& plugin;
    double frequency;
    long fed = 0;
    std::vector<float> output;
};

TEST_F (HostedAudioEdgesTest, TheLowCutIsInForceFromTheFirstSamplesAfterARePrepare)
{
    // A 100 Hz sine through LowCut "2000 CPS" is more than 70 dB down; the cleared history gives a
    // start-up transient that is over within 2 ms.
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    setIndex (*plugin, "LowCut", 10);
    plugin->prepareToPlay (rate, 512);

    Player player (*plugin, 100.0);
    player.play (samples (0.3));
    ASSERT_LT (player.peakBetween (samples (0.2), samples (0.3)), 1e-3);

    plugin->prepareToPlay (rate, 1024);
    const auto preparedAt = player.fed;
    player.play (samples (0.1), 1024);

    EXPECT_LT (player.peakBetween (preparedAt + samples (0.002), preparedAt + samples (0.05)), 1e-3);
}

TEST_F (HostedAudioEdgesTest, TheLowCutIsInForceFromTheFirstSamplesAfterAStateRestore)
{
    auto source = load();
    ASSERT_NE (source, nullptr);
    setIndex (*source, "LowCut", 10);
    source->prepareToPlay (rate, 512);
    Player (*source, 100.0).play (512);   // the host hears of the change in a block
    juce::MemoryBlock state;
    source->getStateInformation (state);

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    plugin->prepareToPlay (rate, 512);

    Player player (*plugin, 100.0);
    player.play (samples (0.1));

    EXPECT_LT (player.peakBetween (samples (0.002), samples (0.05)), 1e-3);
}

TEST_F (HostedAudioEdgesTest, LeavingTheBypassGlidesFromTheDrySignalWithoutAClick)
{
    // Default switches, a 440 Hz sine: the dry and the filtered signal are nearly the same, so the
    // output on leaving the bypass stays close to that of an instance that was never bypassed.
    auto bypassed = load(), reference = load();
    ASSERT_NE (bypassed, nullptr);
    ASSERT_NE (reference, nullptr);
    auto* bypass = bypassed->getBypassParameter();
    ASSERT_NE (bypass, nullptr);

    for (auto* p : { bypassed.get(), reference.get() })
        p->prepareToPlay (rate, 512);

    Player player (*bypassed, 440.0), never (*reference, 440.0);
    player.play (samples (0.3));
    never.play (samples (0.3));

    bypass->setValueNotifyingHost (1.0f);
    const auto enteredAt = player.fed;
    player.play (10240);                // not a whole number of periods
    never.play (10240);

    // The bypassed blocks pass the input delayed by the latency.
    for (long n = enteredAt; n < player.fed; ++n)
        ASSERT_EQ (player.output[(size_t) n], player.input (n - latency)) << "sample " << n;

    bypass->setValueNotifyingHost (0.0f);
    const auto leftAt = player.fed;
    player.play (samples (0.8));
    never.play (samples (0.8));

    double largestDifference = 0.0, largestStep = 0.0;

    for (long n = leftAt; n < leftAt + samples (0.001); ++n)
    {
        largestDifference = std::max (largestDifference, std::abs ((double) player.output[(size_t) n] - never.output[(size_t) n]));
        largestStep = std::max (largestStep, std::abs ((double) player.output[(size_t) n] - player.output[(size_t) n - 1]));
    }

    EXPECT_LT (largestDifference, 0.01);
    EXPECT_LT (largestStep, 1.1 * 0.5 * juce::MathConstants<double>::twoPi * 440.0 / rate);

    for (long n = leftAt + samples (0.5); n < player.fed; ++n)
        ASSERT_NEAR (player.output[(size_t) n], never.output[(size_t) n], 2e-4) << "sample " << n;
}

} // namespace
} // namespace TWK::Testing
