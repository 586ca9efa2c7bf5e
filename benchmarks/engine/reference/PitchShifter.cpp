#include "PitchShifter.h"

#include "EngineMath.h"

#include <cmath>

namespace tondo_reference
{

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
}
} // namespace tondo_reference
