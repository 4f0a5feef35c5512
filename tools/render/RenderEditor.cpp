// orvell_render: draws Orvell's editor into a PNG file, in-process and without a window, so that
// anyone can see what a user sees at a given GUI scale, program or set of parameter values.
//
//   orvell_render [--scale S] [--about] [--program NAME] [--set ID=INDEX ...] OUTPUT.png
//
//   --scale S         the GUI scale, 0.8 to 2.0 (default: the user's settings, as an opened editor)
//   --about           the About page in front, as after a click on the logo
//   --program NAME    a factory program, for example Telephone
//   --set ID=INDEX    a parameter's choice index, for example LowCut=3 (after any program)

#include "editor/OrvellEditor.h"
#include "processor/BaseProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <memory>

namespace
{

constexpr double renderSampleRate = 48000.0;
constexpr int renderBlockSize = 512;
constexpr float minimumScale = 0.8f;
constexpr float maximumScale = 2.0f;

struct Options
{
    juce::File output;
    float scale = 0.0f;   // 0: as the editor's settings leave it
    bool aboutInFront = false;
    juce::String program;
    juce::StringPairArray values;
};

int fail (const juce::String& message)
{
    std::cerr << "orvell_render: " << message << "\n";
    return 1;
}

int failUsage (const juce::String& message)
{
    fail (message);
    std::cerr << "usage: orvell_render [--scale S] [--about] [--program NAME] [--set ID=INDEX ...] OUTPUT.png\n";
    return 1;
}

bool parseArguments (const juce::StringArray& args, Options& options, juce::String& error)
{
    auto reject = [&error] (const juce::String& reason)
    {
        error = reason;
        return false;
    };

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const auto hasValue = i + 1 < args.size();

        if (arg == "--about")
        {
            options.aboutInFront = true;
        }
        else if (arg == "--scale" && hasValue)
        {
            options.scale = args[++i].getFloatValue();

            if (options.scale < minimumScale || options.scale > maximumScale)
                return reject ("the scale must lie between 0.8 and 2.0");
        }
        else if (arg == "--program" && hasValue)
        {
            options.program = args[++i];
        }
        else if (arg == "--set" && hasValue && args[i + 1].contains ("="))
        {
            const auto& assignment = args[++i];
            options.values.set (assignment.upToFirstOccurrenceOf ("=", false, false),
                                assignment.fromFirstOccurrenceOf ("=", false, false));
        }
        else if (! arg.startsWith ("--") && options.output == juce::File())
        {
            options.output = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
        }
        else
        {
            return reject ("unexpected argument " + arg.quoted());
        }
    }

    if (options.output == juce::File())
        return reject ("no output file given");

    return true;
}

// A host runs audio before it changes programs; the first program change before any block is
// ignored, as when a host restores a project.
void runOneBlock (TWK::BaseProcessor& processor)
{
    processor.prepareToPlay (renderSampleRate, renderBlockSize);
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), renderBlockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

bool selectProgram (TWK::BaseProcessor& processor, const juce::String& name, juce::String& error)
{
    for (int i = 0; i < processor.getNumPrograms(); ++i)
    {
        if (processor.getProgramName (i) == name)
        {
            processor.setCurrentProgram (i);
            return true;
        }
    }

    error = "no program " + name.quoted();
    return false;
}

bool setValues (TWK::BaseProcessor& processor, const juce::StringPairArray& values, juce::String& error)
{
    for (const auto& id : values.getAllKeys())
    {
        auto* parameter = processor.parameterState.getParameter (id);

        if (parameter == nullptr)
        {
            error = "no parameter " + id.quoted();
            return false;
        }

        const auto index = values[id].getIntValue();
        const auto range = parameter->getNormalisableRange().getRange();

        if (! values[id].containsOnly ("0123456789") || index < range.getStart() || index > range.getEnd())
        {
            error = "no choice " + values[id].quoted() + " for " + id;
            return false;
        }

        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
    }

    return true;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (image, stream);
}

int render (const Options& options)
{
    std::unique_ptr<juce::AudioProcessor> plugin (createPluginFilter());
    auto* processor = dynamic_cast<TWK::BaseProcessor*> (plugin.get());

    if (processor == nullptr)
        return fail ("the plug-in factory made no Orvell processor");

    runOneBlock (*processor);

    juce::String error;

    if (options.program.isNotEmpty() && ! selectProgram (*processor, options.program, error))
        return fail (error);

    if (! setValues (*processor, options.values, error))
        return fail (error);

    TWK::OrvellEditor editor (*processor);

    if (options.scale > 0.0f)
        juce::Desktop::getInstance().setGlobalScaleFactor (options.scale);

    if (options.aboutInFront)
        editor.onAboutClicked();

    const auto scale = juce::Desktop::getInstance().getGlobalScaleFactor();
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);

    if (! writePng (image, options.output))
        return fail ("cannot write " + options.output.getFullPathName());

    std::cout << options.output.getFullPathName() << ": " << image.getWidth() << " x " << image.getHeight()
              << " pixels at GUI scale " << scale << "\n";
    return 0;
}

} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    Options options;
    juce::String error;

    if (! parseArguments (args, options, error))
        return failUsage (error);

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return render (options);
}
