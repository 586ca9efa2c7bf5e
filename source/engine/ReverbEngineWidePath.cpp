#include "Float8.h"

#if TONDO_HAS_FLOAT8

// The wide path: the eight lines in one set of eight lanes, the two bloom banks side by side, and everything
// else in the shorter AVX encodings.
// Only the functions below are compiled for AVX2 (never the whole file), and the kernel's functions have
// internal linkage, so no AVX2 code can be picked up by the baseline path. AVX2 without FMA: nothing may be
// fused.
using LineLanes = Float8;
using LineInts = Int8;
using BloomLanes = Float8;
#define TONDO_KERNEL __attribute__((always_inline, target("avx2"))) inline

#include "ReverbEngineKernel.h"

__attribute__((target("avx2"))) void processFramesOnWidePath(ReverbEngine& engine, const float* inL,
                                                             const float* inR, float* outL, float* outR,
                                                             int numFrames)
{
    processFrames(engine, inL, inR, outL, outR, numFrames);
}

bool wideProcessingSupported()
{
    // Harmless when the CPU's features are known already; needed if an engine is built by a static
    // constructor that runs before libgcc's own.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

#else

#include "ReverbEngine.h"

void processFramesOnWidePath(ReverbEngine& engine, const float* inL, const float* inR, float* outL,
                             float* outR, int numFrames)
{
    processFramesOnBaselinePath(engine, inL, inR, outL, outR, numFrames);
}

bool wideProcessingSupported()
{
    return false;
}

#endif
