#include "FactoryPresets.h"

#include <algorithm>
#include <cmath>

// clang-format off
const std::array<Preset, numFactoryPresets> factoryPresets = {{
    //  name       mix    decay  lush   size  predelay width  damp      sendhp  bassdecay air   shape
    {"Vocal",   0.25f, 1.8f,  0.35f, 0.9f, 30.0f,  0.9f,  10000.0f, 140.0f, 0.85f, 0.55f, 0},
    {"Voices",  0.3f,  2.6f,  0.6f,  1.2f, 22.0f,  1.0f,  11000.0f, 160.0f, 0.8f,  0.65f, 1},
    {"Drums",   0.22f, 1.1f,  0.25f, 0.8f, 8.0f,   0.85f, 9000.0f,  180.0f, 0.8f,  0.45f, 2},
    {"Synth",   0.42f, 3.5f,  0.7f,  1.4f, 18.0f,  1.0f,  11000.0f, 120.0f, 0.85f, 0.7f,  3},
    {"Ambient", 0.55f, 8.0f,  0.85f, 1.7f, 26.0f,  1.0f,  9000.0f,  150.0f, 0.82f, 0.6f,  4},
    {"Piano",   0.28f, 2.4f,  0.4f,  1.1f, 18.0f,  0.9f,  7500.0f,  110.0f, 0.9f,  0.35f, 5},
    {"Plate",   0.35f, 2.0f,  0.45f, 1.0f, 6.0f,   1.0f,  13000.0f, 150.0f, 0.8f,  0.85f, 6},
    {"Glue",    0.18f, 1.3f,  0.3f,  1.0f, 12.0f,  0.8f,  9000.0f,  130.0f, 0.85f, 0.4f,  7},
}};
// clang-format on

float bloomBand(int kind, int band)
{
    const float t = static_cast<float>(band) / 15.0f;

    // One unsigned comparison rejects negative kinds as well as those above 7.
    if (static_cast<unsigned int>(kind) > 7u)
        return 0.85f;

    switch (kind)
    {
    case 0: // warm, rising presence
        return 0.55f + t * 0.40f;
    case 1: // brighter rise
        return 0.45f + t * 0.50f;
    case 2: // a Gaussian scoop that takes the mud out, deepest near band 4
    {
        const float x = (t - 0.28f) / 0.18f;
        const float y = std::pow(x, 2.0f);
        return 0.8f - 0.5f * std::exp(-y);
    }
    case 3: // full, gentle air
        return 0.70f + t * 0.25f;
    case 4: // full and even
        return 0.90f;
    case 5: // warm, softer top, never below 0.4
        return std::max(0.4f, 0.90f - t * 0.45f);
    case 6: // bright, strong rise
        return 0.30f + t * 0.65f;
    default: // 7: neutral, full
        return 0.80f;
    }
}
