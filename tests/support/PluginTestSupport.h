#pragma once

#include "processor/BaseProcessor.h"

#include <memory>

namespace TWK::Testing
{

/** A processor made by the plug-in factory, as a host gets it. */
std::unique_ptr<BaseProcessor> makeProcessor();

/** Runs the message loop for a while, so that queued messages and async callbacks arrive. */
void pumpMessages (int milliseconds = 20);

} // namespace TWK::Testing
