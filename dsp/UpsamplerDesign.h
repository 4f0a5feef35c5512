#pragma once

#include "dsp/OrvellDsp.h"

namespace TWK::UpsamplerDesign
{

using PhaseTable = double[OrvellDsp::maxOversampling][OrvellDsp::upsamplerTaps];

/** Writes the polyphase upsampler by the factor os (1, 2 or 4) into rows 0 to os - 1 of phases:
    zero-stuffing by os followed by one windowed-sinc prototype of length 32 os + 1, evaluated only
    where the stuffed input is not zero, so that phase p, tap j is prototype tap j os + p. The
    prototype is centred on 16 input samples at every factor. Rows from os on are left alone. */
void designPhases (int os, PhaseTable& phases);

} // namespace TWK::UpsamplerDesign
