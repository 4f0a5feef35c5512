#pragma once

#include "editor/BaseEditor.h"

namespace TWK
{

/** Orvell's editor: the base panel with the power switch and the three stepped knobs. */
class OrvellEditor : public BaseEditor
{
public:
    explicit OrvellEditor (BaseProcessor& processorToEdit);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvellEditor)
};

} // namespace TWK
