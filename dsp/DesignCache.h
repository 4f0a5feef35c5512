#pragma once

#include "dsp/OrvellDsp.h"

#include <array>

namespace TWK
{

/** The coefficient sets already designed at one section rate, one per combination of the three
    filter choices (242 in all), so that a switch set to a position it held before costs a copy
    instead of two eigenvalue problems. The storage is fixed: nothing here allocates.

    A design depends on the rate the sections run at as much as on the choices: a set designed at
    one rate is never served at another.
*/
class DesignCache
{
public:
    /** The set designed for these choices, or nullptr if there is none yet (or the choices are not
        ones the switches offer). */
    const OrvellDsp::CoefficientSet* find (int lowCut, int hiCut, int impedance) const noexcept
    {
        const int i = entryFor (lowCut, hiCut, impedance);
        return i >= 0 && known[(size_t) i] ? &sets[(size_t) i] : nullptr;
    }

    /** Keeps set as the design of these choices; choices the switches do not offer are not kept. */
    void store (int lowCut, int hiCut, int impedance, const OrvellDsp::CoefficientSet& set) noexcept
    {
        const int i = entryFor (lowCut, hiCut, impedance);

        if (i < 0)
            return;

        sets[(size_t) i] = set;
        known[(size_t) i] = true;
    }

    /** The rate the sections run at; a rate other than the one the sets held were designed at
        forgets them all. */
    void setSectionRate (double rate) noexcept
    {
        if (rate != sectionRate)
            forgetAll();

        sectionRate = rate;
    }

    void forgetAll() noexcept { known.fill (false); }

private:
    static constexpr int numEntries = OrvellDsp::numLowCutChoices * OrvellDsp::numHiCutChoices * OrvellDsp::numImpedanceChoices;

    static int entryFor (int lowCut, int hiCut, int impedance) noexcept
    {
        if (lowCut < 0 || lowCut >= OrvellDsp::numLowCutChoices || hiCut < 0 || hiCut >= OrvellDsp::numHiCutChoices
            || impedance < 0 || impedance >= OrvellDsp::numImpedanceChoices)
            return -1;

        return (impedance * OrvellDsp::numHiCutChoices + hiCut) * OrvellDsp::numLowCutChoices + lowCut;
    }

    std::array<OrvellDsp::CoefficientSet, numEntries> sets {};
    std::array<bool, numEntries> known {};
    double sectionRate = 0.0;
};

} // namespace TWK
