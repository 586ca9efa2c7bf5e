#include "BloomBank.h"

#include "EngineMath.h"
#include "OnePole.h"

#include <cmath>

namespace tondo_reference
{

void BloomBank::prepare(double rate)
{
    sampleRate = rate > 0.0 ? rate : 48000.0;
    const float fsf = static_cast<float>(sampleRate);

    // Split k sits at the inner point k + 1 of a 16-step logarithmic grid from 80 Hz to 12 kHz.
    for (int k = 0; k < numSplits; ++k)
    {
        const float splitHz = 80.0f * std::pow(150.0f, static_cast<float>(k + 1) * 0.0625f);
        splitCoeff[k] = onePoleCoefficient(splitHz, fsf);
        splitState[k] = 0.0f;
    }

    gainSmoothingCoeff = 1.0f - std::exp(-1.0f / (0.012f * fsf));
    gain.fill(1.0f);
    gainTarget.fill(1.0f);
}

void BloomBank::setTargetGains(const float* gains)
{
    for (int k = 0; k < numBands; ++k)
        gainTarget[k] = clampTo(gains[k], 0.0f, 1.0f);
}
} // namespace tondo_reference
