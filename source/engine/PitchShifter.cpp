#include "PitchShifter.h"

#include "EngineMath.h"

#include <cmath>

void PitchShifter::prepare(double sampleRate)
{
    windowLength = static_cast<float>(0.06 * sampleRate);
    size = nextPow2(4 * static_cast<int>(windowLength));
    buffer.assign(static_cast<std::size_t>(size), 0.0f);
    writeIndex = 0;
    phase = windowLength;
    // A fixed fraction of the rate (2 pi x 0.23), so the corner sits at 0.23 fs whatever the rate.
    toneCoeff = 1.0f - std::exp(-1.4451327f);
    tone1 = 0.0f;
    tone2 = 0.0f;

    // Every whole-number phase below the window length; resizing keeps the storage when it is large enough.
    windowTable.resize(static_cast<std::size_t>(std::ceil(windowLength)));
    for (std::size_t p = 0; p < windowTable.size(); ++p)
        windowTable[p] = 1.0f - std::cos(static_cast<float>(p) * 6.2831855f / windowLength);
}
