/*
 * Loads the built VST3 and LV2 bundles through JUCE's hosting and checks what a host gets from
 * them: description, parameter texts, latency, channel layouts, saved state and the sound itself.
 * The fixture loads a fresh instance for each test and indexes its parameters by name. Tests
 * choose settings by index, then either settle the instance or run a sine through it, and compare
 * texts, state bytes or RMS levels. A separate test at the end asks the lv2info tool about the LV2
 * bundle, without JUCE's host.
 */
#include "BuiltPluginHost.h"

#include <cmath>
#include <cstdlib>
#include <map>

namespace TWK::Testing
{
namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// In samples, not time: the sine test expects the same 16 at 48, 96 and 192 kHz.
constexpr int expectedLatency = 16;

// One rate for each oversampling factor: 4x, 2x and 1x.
constexpr double ratesOfEveryFactor[] { 48000.0, 96000.0, 192000.0 };

// The position of a text in choices is its index, and index i of n is the host value i / (n - 1),
// so a parameter needs at least two choices.
struct ExpectedParameter
{
    const char* name;
    int defaultIndex;
    std::vector<const char*> choices;
};

const std::vector<ExpectedParameter> expectedParameters {
    { "Pow", 1, { "Off", "On" } },
    { "LowCut", 0, { "Off", "50 CPS", "80 CPS", "100 CPS", "150 CPS", "250 CPS", "500 CPS", "750 CPS",
                     "1000 CPS", "1500 CPS", "2000 CPS" } },
    { "HiCut", 10, { "1.5 KCS", "2 KCS", "3 KCS", "4 KCS", "5 KCS", "6 KCS", "8 KCS", "10 KCS", "12 KCS",
                     "15 KCS", "Off" } },
    { "Z", 0, { "500 Ohm", "600 Ohm" } },
};

// GoogleTest owns and deletes the environment. Registering it during static initialisation puts it
// in place before the tests run.
const auto* const hostEnvironment = ::testing::AddGlobalTestEnvironment (new BuiltPluginHost ("orvell_host_home"));

class HostedPluginTest : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        // Fills description as well as plugin. If the assertion after it fails, GoogleTest skips
        // the test body, so tests can use plugin without a null check.
        plugin = load (description);
        ASSERT_NE (plugin, nullptr) << "the " << GetParam() << " bundle did not load";

        // The pointers belong to plugin and are valid only as long as it lives. They don't reach a
        // second instance; use textOf for that.
        for (auto* parameter : plugin->getParameters())
            parameters[parameter->getName (64)] = parameter;
    }

    std::unique_ptr<juce::AudioPluginInstance> load (juce::PluginDescription& loadedDescription) const
    {
        auto loaded = BuiltPluginHost::get().load (GetParam(), sampleRate, blockSize);
        loadedDescription = loaded.description;
        // The move is needed because instance is a member of a local object, which return would
        // otherwise try to copy.
        return std::move (loaded.instance);
    }

    juce::AudioProcessorParameter& parameter (const char* name)
    {
        auto found = parameters.find (name);
        EXPECT_NE (found, parameters.end()) << name;
        return *found->second;
    }

    void setIndex (const char* name, int index)
    {
        setChoiceIndex (parameter (name), index);
    }

    /** Prepares the plug-in and plays silent blocks until done() says the host has heard what the
        plug-in reported.
    */
    template <typename Condition>
    static bool settle (juce::AudioPluginInstance& instance, Condition&& done)
    {
        constexpr int maxBlocks = 50;   // about a second of the message loop
        // The namespace is spelled out because this member hides the free function of the same
        // name.
        return TWK::Testing::settle (instance, sampleRate, blockSize, maxBlocks, std::forward<Condition> (done));
    }

    static juce::String textOf (juce::AudioPluginInstance& instance, const char* name)
    {
        // An unknown name gives an empty text, so a comparison fails instead of dereferencing
        // null.
        const auto* p = findParameter (instance, name);
        return p != nullptr ? p->getCurrentValueAsText() : juce::String();
    }

    bool isLv2() const { return juce::String (GetParam()) == "LV2"; }

    /** Prepares the plug-in at rate, runs a sine through it and returns input and output of the
        left channel. */
    std::pair<std::vector<float>, std::vector<float>> runSine (double frequency, double seconds, double rate = sampleRate)
    {
        const auto numSamples = (int) (seconds * rate);
        std::vector<float> input ((size_t) numSamples), output ((size_t) numSamples);

        for (int i = 0; i < numSamples; ++i)
            input[(size_t) i] = (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));

        // Preparing on each call lets one instance be run at several rates in turn; parameter
        // choices are made before the call.
        plugin->prepareToPlay (rate, blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int start = 0; start < numSamples; start += blockSize)
        {
            // The last block may be shorter: 48000 samples are 93 blocks of 512 and one of 384.
            const auto n = juce::jmin (blockSize, numSamples - start);
            // The last argument keeps the allocated memory when the buffer shrinks. Old contents
            // needn't survive, as both channels are refilled next.
            buffer.setSize (2, n, false, false, true);

            for (int channel = 0; channel < 2; ++channel)
                buffer.copyFrom (channel, 0, input.data() + start, n);

            plugin->processBlock (buffer, midi);
            std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, output.begin() + start);
        }

        return { input, output };
    }

    // Covers from up to but not including to, so to must be greater than from.
    static double rms (const std::vector<float>& signal, size_t from, size_t to)
    {
        double sum = 0.0;
        for (auto i = from; i < to; ++i)
            sum += (double) signal[i] * signal[i];
        return std::sqrt (sum / (double) (to - from));
    }

    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::map<juce::String, juce::AudioProcessorParameter*> parameters;
};

TEST_P (HostedPluginTest, DescribesOrvellByTarnwick)
{
    EXPECT_EQ (description.name, "Orvell");
    EXPECT_EQ (description.manufacturerName, "Tarnwick");
    // JUCE's LV2 host reads no version from a bundle.
    if (! isLv2())
    {
        EXPECT_EQ (description.version, "3.0.0");
    }
    EXPECT_EQ (description.pluginFormatName, GetParam());
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
    EXPECT_EQ (plugin->getName(), "Orvell");
}

TEST_P (HostedPluginTest, ShowsTheFourSwitchesWithTheirChoiceTexts)
{
    for (const auto& expected : expectedParameters)
    {
        SCOPED_TRACE (expected.name);
        auto& p = parameter (expected.name);
        const auto n = (int) expected.choices.size();

        EXPECT_EQ (p.getNumSteps(), n);
        EXPECT_TRUE (p.isDiscrete());
        EXPECT_EQ (p.getText (p.getDefaultValue(), 64), expected.choices[(size_t) expected.defaultIndex]);

        // With the 11 LowCut choices, index 3 is asked for as 3 / 10 = 0.3 and must read "100
        // CPS".
        for (int i = 0; i < n; ++i)
            EXPECT_EQ (p.getText ((float) i / (float) (n - 1), 64), expected.choices[(size_t) i]) << "choice " << i;
    }
}

TEST_P (HostedPluginTest, ReportsItsLatencyAfterPrepare)
{
    EXPECT_TRUE (settle (*plugin, [this] { return plugin->getLatencySamples() == expectedLatency; }))
        << "latency " << plugin->getLatencySamples();
}

TEST_P (HostedPluginTest, AcceptsMonoAndStereoButNotMonoToStereo)
{
    using Set = juce::AudioChannelSet;
    const auto layout = [] (Set in, Set out) { return juce::AudioProcessor::BusesLayout { { in }, { out } }; };

    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout (Set::stereo(), Set::mono())));

    // JUCE's LV2 wrapper describes one fixed set of ports, those of the default stereo layout.
    EXPECT_EQ (plugin->checkBusesLayoutSupported (layout (Set::mono(), Set::mono())), ! isLv2());
}

TEST_P (HostedPluginTest, StateComesBackByteIdenticalThroughTheHost)
{
    // All four values differ from the defaults, so a restore that did nothing would not pass.
    setIndex ("Pow", 0);
    setIndex ("LowCut", 7);
    setIndex ("HiCut", 2);
    setIndex ("Z", 1);
    // The condition is true from the start; the call is made for the preparing and playing that
    // settle does before the state is read.
    ASSERT_TRUE (settle (*plugin, [] { return true; }));

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    juce::PluginDescription secondDescription;
    auto second = load (secondDescription);
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());

    juce::MemoryBlock restored;
    second->getStateInformation (restored);
    EXPECT_EQ (saved, restored);

    const std::pair<const char*, const char*> moved[] { { "Pow", "Off" }, { "LowCut", "750 CPS" }, { "HiCut", "3 KCS" }, { "Z", "600 Ohm" } };
    // The host's parameter texts may follow the restored state late, so wait for one of them
    // before comparing all four.
    EXPECT_TRUE (settle (*second, [&] { return textOf (*second, "LowCut") == "750 CPS"; }));

    for (const auto& [name, text] : moved)
        EXPECT_EQ (textOf (*second, name), text) << name;
}

TEST_P (HostedPluginTest, DefaultSettingsPassASineAtUnityDelayedBy16Samples)
{
    for (const double rate : ratesOfEveryFactor)
    {
        SCOPED_TRACE (rate);
        const auto [input, output] = runSine (1000.0, 1.0, rate);
        const auto from = (size_t) (0.25 * rate), to = input.size();   // after the start-up fade

        // The input window is moved back by the latency so both levels cover the same stretch of
        // sine: at 48 kHz, output from sample 12000 against input from 11984.
        const auto gainDb = juce::Decibels::gainToDecibels (rms (output, from, to) / rms (input, from - expectedLatency, to - expectedLatency));
        EXPECT_NEAR (gainDb, 0.0, 0.01);

        // The delay at which the output matches the input best.
        auto residualAt = [&, &input = input, &output = output] (size_t delay)
        {
            // RMS of the difference between the output and the input shifted by delay. The index
            // can't go below zero, since from is at least 12000 and delay stays under 40.
            double sum = 0.0;
            for (auto i = from; i < to; ++i)
                sum += juce::square ((double) output[i] - input[i - delay]);
            return std::sqrt (sum / (double) (to - from));
        };

        // Delays 0 to 39 are tried. At 48 kHz a 1 kHz sine repeats every 48 samples, so the next
        // equally good match, at 64, lies outside the search.
        size_t bestDelay = 0;
        for (size_t delay = 1; delay < 40; ++delay)
            if (residualAt (delay) < residualAt (bestDelay))
                bestDelay = delay;

        EXPECT_EQ (bestDelay, (size_t) expectedLatency);
        // Equal level alone would not show a changed waveform; this limits the remaining
        // difference to 1 % of the input.
        EXPECT_LT (residualAt (expectedLatency), 0.01 * rms (input, from, to));
    }
}

TEST_P (HostedPluginTest, LowCutAt100CpsCuts20HzByAbout42dB)
{
    setIndex ("LowCut", 3);
    // Guards the index: with another choice order the gain below would be measured at the wrong
    // frequency.
    ASSERT_EQ (parameter ("LowCut").getCurrentValueAsText(), "100 CPS");

    for (const double rate : ratesOfEveryFactor)
    {
        SCOPED_TRACE (rate);
        const auto [input, output] = runSine (20.0, 2.0, rate);
        // Skips the first second. The remaining one holds 20 whole periods, so the RMS doesn't
        // depend on phase and the latency needs no correction here.
        const auto from = (size_t) rate, to = input.size();

        const auto gainDb = juce::Decibels::gainToDecibels (rms (output, from, to) / rms (input, from, to));
        // From 100 down to 20 Hz is 2.32 octaves, and 42 dB over that is about 18 dB per octave.
        EXPECT_NEAR (gainDb, -42.0, 1.5);
    }
}

// Runs each test of the fixture once per format and ends its name with VST3 or LV2.
INSTANTIATE_TEST_SUITE_P (BuiltBundles, HostedPluginTest, ::testing::Values ("VST3", "LV2"),
                          [] (const auto& info) { return std::string (info.param); });

//==============================================================================
juce::String runLv2Info()
{
    // LV2_PATH lists folders that contain bundles, hence the parent. It replaces any existing
    // value, so a copy installed elsewhere isn't found instead.
    setenv ("LV2_PATH", juce::File (ORVELL_LV2_BUNDLE).getParentDirectory().getFullPathName().toRawUTF8(), 1);

    juce::ChildProcess lv2info;
    if (! lv2info.start (juce::StringArray { "lv2info", ORVELL_LV2_URI }))
        return {};

    // Read to the end first: the exit code means something only once the process has finished.
    const auto output = lv2info.readAllProcessOutput();
    return lv2info.getExitCode() == 0 ? output : juce::String();
}

TEST (Lv2InfoTest, ListsTheBundleUnderItsUriWithItsPorts)
{
    const auto info = runLv2Info();
    ASSERT_TRUE (info.isNotEmpty()) << "lv2info did not find " << ORVELL_LV2_URI;

    // The newline makes the first line match as a whole, so a longer URI with the same beginning
    // fails.
    EXPECT_TRUE (info.startsWith (juce::String (ORVELL_LV2_URI) + "\n")) << info;

    // Matched as plain substrings, column spacing included. Ports count from 0, so "Port 8:" is
    // the ninth.
    const char* expectedLines[] {
        "Name:              Orvell",
        "Author:            Tarnwick",
        "Author Homepage:   https://www.tarnwick.com",
        "Has latency:       yes, reported by port 6",
        "Symbol:      audio_in_1", "Symbol:      audio_in_2",
        "Symbol:      audio_out_1", "Symbol:      audio_out_2",
        "Symbol:      latency", "Symbol:      freeWheeling", "Symbol:      enabled",
        "\tPort 8:",
    };

    for (const auto* line : expectedLines)
        EXPECT_TRUE (info.contains (line)) << line << "\n" << info;

    // StringArray::contains compares whole lines, so the indentation has to go before the preset
    // names and the port heading can match.
    auto lines = juce::StringArray::fromLines (info);
    lines.trim();

    for (const auto* preset : { "Default", "RemoveRumble", "Warmth", "Telephone" })
        EXPECT_TRUE (lines.contains (preset)) << "preset " << preset;

    EXPECT_FALSE (lines.contains ("Port 9:")) << "nine ports: four audio, two atom, latency, free-wheeling, enabled";
}

} // namespace
} // namespace TWK::Testing
