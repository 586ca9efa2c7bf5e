#include "Float4.h"

// The baseline path: the eight lines four at a time, on any x86-64 CPU (SSE2).
using LineLanes = Float4;
using LineInts = Int4;
using BloomLanes = Float4;
#define TONDO_KERNEL __attribute__((always_inline)) inline

#include "ReverbEngineKernel.h"

void processFramesOnBaselinePath(ReverbEngine& engine, const float* inL, const float* inR, float* outL,
                                 float* outR, int numFrames)
{
    processFrames(engine, inL, inR, outL, outR, numFrames);
}
