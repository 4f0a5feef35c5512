#pragma once

namespace TWK
{

class BaseProcessor;

/** The processing interface between the processor and a product's filter engine.

    The processor owns one engine and drives it only through this interface. Calls never overlap:
    setParameter, process and processBypassed come from the audio thread inside the block callback,
    prepare from the host's preparation call or, for a larger block, from the audio thread. So an
    engine keeps its state in plain members and takes no lock.

    Channel arrays hold one pointer per channel; the channel count is the one of the last prepare.
    The processor passes the same array as inputs and outputs, so every engine must work in place.
*/
class BaseDsp
{
public:
    explicit BaseDsp (BaseProcessor* owner) noexcept : processor (owner) {}
    virtual ~BaseDsp() = default;

    virtual void prepare (double newSampleRate, int newBlockSize, int newNumInputs, int newNumOutputs) = 0;
    virtual void setParameter (int index, float rawValue) = 0;

    virtual void process (int numSamples, const float* const* inputs, float* const* outputs) = 0;
    virtual void process (int numSamples, const double* const* inputs, double* const* outputs) = 0;
    virtual void processBypassed (int numSamples, const float* const* inputs, float* const* outputs) = 0;
    virtual void processBypassed (int numSamples, const double* const* inputs, double* const* outputs) = 0;

    virtual double getDisplayValue (int index) = 0;
    virtual double getOutputValue (int index) = 0;

    int latencySamples = 0;     // reported to the host; set by the product engine's constructor
    int blockSize = 0;          // of the last prepare
    double sampleRate = 0.0;
    int numInputs = 0;
    int numOutputs = 0;
    BaseProcessor* processor = nullptr;
};

} // namespace TWK
