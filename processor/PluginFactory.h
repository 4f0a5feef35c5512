#pragma once

#include "processor/BaseProcessor.h"

#include <memory>

namespace TWK
{

/** Completes a newly constructed product processor, in the order that every instance relies on:
    the processor takes ownership of the engine, the product adds its parameters, the state tree
    gets its type (which gives it one child per parameter), and the product adds its programs.
*/
void assembleProcessor (BaseProcessor& processor, std::unique_ptr<BaseDsp> engine);

} // namespace TWK

// createPluginFilter, the factory that the host wrapper calls for every instance, is declared by
// juce_audio_processors.h; it builds a TWK::OrvellProcessor with its engine through assembleProcessor.
