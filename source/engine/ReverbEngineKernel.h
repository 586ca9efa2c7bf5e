#pragma once

// The per-sample path of ReverbEngine, run over a block of frames. Each instruction-set path compiles it in
// its own translation unit (ReverbEngineBaselinePath.cpp, ReverbEngineWidePath.cpp), after defining
//   TONDO_KERNEL   the attributes of every function here (always inlined, and the path's target), and
//   LineLanes, LineInts   the lane types that carry the eight feedback lines (Float4/Int4 or Float8/Int8),
//   BloomLanes   the lane type of the bloom banks (Float4: one bank at a time, Float8: both).
// Everything here has internal linkage, so no function compiled for one path can stand in for another's.
//
// The arithmetic is that of the plain per-line, per-filter form, operation by operation and in the same
// order; what differs is where values live and in which order independent work runs: for the length of a
// block the ring positions, masks, write positions, filter coefficients and states of the eight lines sit
// side by side in a block-local structure and go back into the engine's members at the end of the block, and
// a block runs in stretches of frames, each in passes over parts of the reverb that touch disjoint state (see
// processFrames).

#include "ReverbEngine.h"

#include <cstdint>
#include <cstring>

namespace
{
constexpr int numLines = ReverbEngine::numLines;
constexpr int lineWidth = LineLanes::width;

// The scalar fastSin and fastTanh, several lanes at a time (same constants, same operation order), for the
// lane types of either path.
template <typename Lanes> TONDO_KERNEL Lanes fastSinLanes(Lanes x)
{
    const Lanes y = Lanes::broadcast(1.2732395f) * x - abs(x) * (Lanes::broadcast(0.40528473f) * x);
    return Lanes::broadcast(0.225f) * (y * abs(y) - y) + y;
}

template <typename Lanes> TONDO_KERNEL Lanes fastTanhLanes(Lanes x)
{
    const Lanes x2 = x * x;
    return x * (x2 + Lanes::broadcast(27.0f)) / (Lanes::broadcast(9.0f) * x2 + Lanes::broadcast(27.0f));
}

// Eight rings side by side: where each one's storage is, its mask (its length - 1), and its write position.
struct RingLanes
{
    float* data[numLines];
    alignas(32) std::int32_t mask[numLines];
    alignas(32) std::int32_t write[numLines];
};

template <typename Ring> TONDO_KERNEL void gatherRings(RingLanes& r, std::array<Ring, numLines>& rings)
{
    for (int i = 0; i < numLines; ++i)
    {
        r.data[i] = rings[i].buffer.data();
        r.mask[i] = rings[i].mask;
        r.write[i] = rings[i].writeIndex;
    }
}

template <typename Ring>
TONDO_KERNEL void returnWritePositions(const RingLanes& r, std::array<Ring, numLines>& rings)
{
    for (int i = 0; i < numLines; ++i)
        rings[i].writeIndex = r.write[i];
}

// Eight write positions one slot on, each wrapped by its ring's mask.
TONDO_KERNEL void advanceWritePositions(std::int32_t* write, const std::int32_t* mask)
{
    TONDO_UNROLL
    for (int h = 0; h < numLines; h += lineWidth)
        ((LineInts::load(&write[h]) + LineInts::broadcast(1)) & LineInts::load(&mask[h])).store(&write[h]);
}

// Every ring of the set was written once in this frame.
TONDO_KERNEL void advanceWritePositions(RingLanes& r)
{
    advanceWritePositions(r.write, r.mask);
}

// Where the reads of a set of rings fall in one frame, found ahead of the frame: the slot of each read's
// first point, the fraction, and, per group of lanes, the lanes whose points wrap around the end of their
// ring (bit j for lane j).
struct RingReads
{
    alignas(32) std::int32_t slot[numLines];
    alignas(32) float frac[numLines];
    int wraps[numLines / lineWidth];
};

// (length + writeIndex) as a float, minus the delay, truncated: the slot n before each delay and the fraction
// toward the next one, exactly as the scalar ring reads form them. The read takes the points from
// n - before to n + after.
TONDO_KERNEL void locateReads(const RingLanes& r, const std::int32_t* write, int h, LineLanes delay,
                              int before, int after, RingReads& reads)
{
    const LineInts mask = LineInts::load(&r.mask[h]);
    const LineLanes pos = toFloat(mask + LineInts::broadcast(1) + LineInts::load(&write[h])) - delay;
    const LineInts n = truncate(pos);
    (pos - toFloat(n)).store(&reads.frac[h]);
    const LineInts first = (n - LineInts::broadcast(before)) & mask;
    first.store(&reads.slot[h]);
    reads.wraps[h / lineWidth] = lanesGreater(first, mask - LineInts::broadcast(before + after));
}

// cubicBetween's Catmull-Rom arithmetic, lane by lane, for the points n - 1 .. n + 2 of several reads.
template <typename Lanes> TONDO_KERNEL Lanes cubicLanes(Lanes ym1, Lanes y0, Lanes y1, Lanes y2, Lanes frac)
{
    const Lanes half = Lanes::broadcast(0.5f);
    const Lanes onePointFive = Lanes::broadcast(1.5f);
    const Lanes c1 = half * y1 - half * ym1;
    const Lanes c2 = ym1 - Lanes::broadcast(2.5f) * y0 + Lanes::broadcast(2.0f) * y1 - half * y2;
    const Lanes c3 = onePointFive * y0 - half * ym1 - onePointFive * y1 + half * y2;
    return ((c3 * frac + c2) * frac + c1) * frac + y0;
}

// The cubic reads of lines h .. h + lineWidth - 1 (points n - 1 .. n + 2). The four points of a read are
// neighbours in the ring unless they wrap around its end, which is rare: then they are read one by one.
TONDO_KERNEL LineLanes readCubicLanes(const RingLanes& r, int h, const RingReads& reads)
{
    LineLanes ym1, y0, y1, y2;
    if (reads.wraps[h / lineWidth] == 0)
    {
        const float* rows[lineWidth];
        TONDO_UNROLL
        for (int j = 0; j < lineWidth; ++j)
            rows[j] = r.data[h + j] + reads.slot[h + j];
        loadQuadsOfRows(rows, ym1, y0, y1, y2);
    }
    else
    {
        alignas(32) float points[4][lineWidth];
        for (int j = 0; j < lineWidth; ++j)
            for (int k = 0; k < 4; ++k)
                points[k][j] = r.data[h + j][(reads.slot[h + j] + k) & r.mask[h + j]];
        ym1 = LineLanes::load(points[0]);
        y0 = LineLanes::load(points[1]);
        y1 = LineLanes::load(points[2]);
        y2 = LineLanes::load(points[3]);
    }
    return cubicLanes(ym1, y0, y1, y2, LineLanes::load(&reads.frac[h]));
}

// Stores one value into each ring of lines h .. h + lineWidth - 1 at its write position.
TONDO_KERNEL void writeLanes(RingLanes& r, int h, LineLanes x)
{
    alignas(32) float values[lineWidth];
    x.store(values);
    TONDO_UNROLL
    for (int j = 0; j < lineWidth; ++j)
        r.data[h + j][r.write[h + j]] = values[j];
}

// One allpass step of lines h .. h + lineWidth - 1 at fractional delays (linear reads of points n and n + 1):
// the arithmetic of Allpass::process. The write positions move on with the rest of the set at the end of the
// frame.
TONDO_KERNEL LineLanes allpassLanes(RingLanes& r, int h, LineLanes gain, LineLanes x, const RingReads& reads)
{
    LineLanes a, b;
    if (reads.wraps[h / lineWidth] == 0)
    {
        const float* rows[lineWidth];
        TONDO_UNROLL
        for (int j = 0; j < lineWidth; ++j)
            rows[j] = r.data[h + j] + reads.slot[h + j];
        loadPairsOfRows(rows, a, b);
    }
    else
    {
        alignas(32) float points[2][lineWidth];
        for (int j = 0; j < lineWidth; ++j)
        {
            points[0][j] = r.data[h + j][reads.slot[h + j]];
            points[1][j] = r.data[h + j][(reads.slot[h + j] + 1) & r.mask[h + j]];
        }
        a = LineLanes::load(points[0]);
        b = LineLanes::load(points[1]);
    }
    const LineLanes read = (b - a) * LineLanes::load(&reads.frac[h]) + a;
    const LineLanes y = read - gain * x;
    writeLanes(r, h, y * gain + x);
    return y;
}

// Frame numbers 0 .. lineWidth - 1, one to a lane: the offsets of a group of frames from its first.
alignas(32) constexpr std::int32_t frameInGroup[8] = {0, 1, 2, 3, 4, 5, 6, 7};
static_assert(lineWidth <= 8, "one offset for every lane");

// Allpass::process at a delay, on a ring given by its storage, mask and write position.
TONDO_KERNEL float allpassStep(float* data, int mask, int& write, float gain, float delay, float x)
{
    const float y = ringReadLinear(data, mask, write, delay) - gain * x;
    data[write] = y * gain + x;
    write = (write + 1) & mask;
    return y;
}

// One input diffuser (Allpass::process at its delaySamples) over a stretch of one channel's values, in
// place, lineWidth frames to a group of lanes. Exact: at a whole-number delay d the read position of every
// frame is a whole number, so its fraction is +0 and its points are the slots d and d - 1 before the write;
// the group keeps the formula (b - a) x frac + a with that +0. With d longer than a group, no frame of a
// group reads a slot that an earlier frame of the same group writes, and the groups run in order, each
// storing its writes before the next one loads. A frame whose group would wrap around the end of the ring, or
// any frame of a diffuser too short for a group, runs alone.
TONDO_KERNEL void diffuseAcrossFrames(Allpass& diffuser, float* x, int frames)
{
    float* const data = diffuser.buffer.data();
    const int mask = diffuser.mask;
    const int delaySamples = diffuser.delaySamples;
    const float delay = static_cast<float>(delaySamples);
    const float gain = diffuser.gain;
    const bool groups = delaySamples > lineWidth;
    const LineLanes g = LineLanes::broadcast(gain);
    const LineLanes wholeFraction = LineLanes::broadcast(0.0f);
    int write = diffuser.writeIndex;
    for (int f = 0; f < frames;)
    {
        // The groups that fit before the stretch ends and before the write or the read slots wrap.
        int read = (write - delaySamples) & mask;
        int fitting = (frames - f) / lineWidth;
        fitting = (mask + 1 - write) / lineWidth < fitting ? (mask + 1 - write) / lineWidth : fitting;
        fitting = (mask - read) / lineWidth < fitting ? (mask - read) / lineWidth : fitting;
        if (!groups || fitting == 0)
        {
            x[f] = allpassStep(data, mask, write, gain, delay, x[f]);
            ++f;
            continue;
        }
        for (int end = f + fitting * lineWidth; f < end; f += lineWidth)
        {
            const LineLanes a = LineLanes::load(data + read);
            const LineLanes b = LineLanes::load(data + read + 1);
            const LineLanes in = LineLanes::load(x + f);
            const LineLanes y = (b - a) * wholeFraction + a - g * in;
            (y * g + in).store(data + write);
            y.store(x + f);
            write += lineWidth;
            read += lineWidth;
        }
        write &= mask;
    }
    diffuser.writeIndex = write;
}

// The pre-delayed left and right values of a stretch through their four diffusers each, in series and in
// place. Each diffuser has a ring of its own, so each can take the whole stretch before the next one starts.
TONDO_KERNEL void diffuse(ReverbEngine& e, float* left, float* right, int frames)
{
    for (int k = 0; k < ReverbEngine::numDiffusers; ++k)
    {
        diffuseAcrossFrames(e.inputDiffusersL[k], left, frames);
        diffuseAcrossFrames(e.inputDiffusersR[k], right, frames);
    }
}

// The thirteen smoothed settings, side by side for the length of a block, so that their glides run a few
// lanes at a time (each its own recurrence, unchanged). Indices in the order of the glides.
enum Glide
{
    glideWetMix,
    glidePredelayMs,
    glideStereoWidth,
    glideModDepth,
    glideBassDecay,
    glideShimmerAmount,
    glideDuckAmount,
    glideFreezeAmount,
    glideSaturation,
    glideLushAmount,
    glideAirAmount,
    glideSweepPosition,
    glideSweepResonance,
    numGlides
};

constexpr int glideLanes = (numGlides + lineWidth - 1) / lineWidth * lineWidth;

struct GlideLanes
{
    alignas(32) float current[glideLanes];
    alignas(32) float target[glideLanes];
    // Lanes that land exactly on their target once the glide stalls (the freeze amount, whose end points mean
    // something exact), and lanes that restart from their target when they are not finite (the pre-delay):
    // all bits set there, 0 elsewhere.
    alignas(32) float landing[glideLanes];
    alignas(32) float recovering[glideLanes];
};

TONDO_KERNEL void glidedSettings(ReverbEngine& e, Smoothed* (&settings)[numGlides])
{
    Smoothed* const list[numGlides] = {&e.wetMix,        &e.predelayMs,    &e.stereoWidth, &e.modDepth,
                                       &e.bassDecay,     &e.shimmerAmount, &e.duckAmount,  &e.freezeAmount,
                                       &e.saturation,    &e.lushAmount,    &e.airAmount,   &e.sweepPosition,
                                       &e.sweepResonance};
    for (int g = 0; g < numGlides; ++g)
        settings[g] = list[g];
}

// The nearest whole number of samples, for the positive delays of the loop.
TONDO_KERNEL LineLanes nearestWholeSamples(LineLanes delay)
{
    return toFloat(truncate(delay + LineLanes::broadcast(0.5f)));
}

// What the eight lines use for the length of a block, side by side.
struct NetworkLanes
{
    RingLanes lines;
    RingLanes allpassA;
    RingLanes allpassB;
    alignas(32) float allpassAGain[numLines];
    alignas(32) float allpassBGain[numLines];
    alignas(32) float allpassAToWhole[numLines]; // each loop allpass's nearest whole length - its length
    alignas(32) float allpassBToWhole[numLines];
    alignas(32) float dampingCoeff[numLines];
    alignas(32) float dampingState[numLines];
    alignas(32) float bassCoeff[numLines];
    alignas(32) float bassState[numLines];
    GlideLanes glides;
    alignas(32) float inputSign[numLines];
    alignas(32) float isLeftMask[numLines]; // all bits set for the lines of the left sum, else 0
};

// The write positions of the lines and loop allpasses as they will be in each frame of a stretch, for finding
// the frames' reads ahead of them.
struct RingWrites
{
    alignas(32) std::int32_t lines[numLines];
    alignas(32) std::int32_t allpassA[numLines];
    alignas(32) std::int32_t allpassB[numLines];

    TONDO_KERNEL explicit RingWrites(const NetworkLanes& c)
    {
        for (int i = 0; i < numLines; ++i)
        {
            lines[i] = c.lines.write[i];
            allpassA[i] = c.allpassA.write[i];
            allpassB[i] = c.allpassB.write[i];
        }
    }

    TONDO_KERNEL void advance(const NetworkLanes& c)
    {
        advanceWritePositions(lines, c.lines.mask);
        advanceWritePositions(allpassA, c.allpassA.mask);
        advanceWritePositions(allpassB, c.allpassB.mask);
    }
};

TONDO_KERNEL void gatherNetwork(NetworkLanes& c, ReverbEngine& e)
{
    Smoothed* settings[numGlides];
    glidedSettings(e, settings);
    for (int g = 0; g < glideLanes; ++g)
    {
        c.glides.current[g] = g < numGlides ? settings[g]->current : 0.0f;
        c.glides.target[g] = g < numGlides ? settings[g]->target : 0.0f;
        const std::uint32_t allBits = 0xffffffffu, none = 0u;
        std::memcpy(&c.glides.landing[g], g == glideFreezeAmount ? &allBits : &none, sizeof allBits);
        std::memcpy(&c.glides.recovering[g], g == glidePredelayMs ? &allBits : &none, sizeof allBits);
    }
    gatherRings(c.lines, e.lines);
    gatherRings(c.allpassA, e.loopAllpassA);
    gatherRings(c.allpassB, e.loopAllpassB);
    for (int i = 0; i < numLines; ++i)
    {
        c.allpassAGain[i] = e.loopAllpassA[i].gain;
        c.allpassBGain[i] = e.loopAllpassB[i].gain;
        c.dampingCoeff[i] = e.lineDamping[i].coeff;
        c.dampingState[i] = e.lineDamping[i].state;
        c.bassCoeff[i] = e.bassSplit[i].coeff;
        c.bassState[i] = e.bassSplit[i].state;
        c.inputSign[i] = e.inputSign[i];
        const std::uint32_t bits = e.lineIsLeft[i] ? 0xffffffffu : 0u;
        std::memcpy(&c.isLeftMask[i], &bits, sizeof bits);
    }
    for (int h = 0; h < numLines; h += lineWidth)
    {
        const LineLanes a = LineLanes::load(&e.loopAllpassALength[h]);
        (nearestWholeSamples(a) - a).store(&c.allpassAToWhole[h]);
        const LineLanes b = LineLanes::load(&e.loopAllpassBLength[h]);
        (nearestWholeSamples(b) - b).store(&c.allpassBToWhole[h]);
    }
}

TONDO_KERNEL void returnNetwork(const NetworkLanes& c, ReverbEngine& e)
{
    Smoothed* settings[numGlides];
    glidedSettings(e, settings);
    for (int g = 0; g < numGlides; ++g)
        settings[g]->current = c.glides.current[g];
    returnWritePositions(c.lines, e.lines);
    returnWritePositions(c.allpassA, e.loopAllpassA);
    returnWritePositions(c.allpassB, e.loopAllpassB);
    for (int i = 0; i < numLines; ++i)
    {
        e.lineDamping[i].state = c.dampingState[i];
        e.bassSplit[i].state = c.bassState[i];
    }
}

// Per-sample values of the freeze blend that every line uses.
struct LoopControls
{
    float F;          // freezeAmount.current
    float oneMinusF;  // 1 - F
    float modScale;   // (1 - F) x modDepth.current
    float bassFactor; // B + (1 - B) F - 1: the change applied to the part below the bass split
};

// A frozen loop must read at whole samples: an interpolated read filters a little on every pass, and a frozen
// tail makes thousands of passes.

// delay + F x toWhole, where toWhole is the nearest whole number - delay: the delay itself at F = 0 (bit for
// bit), a whole number of samples at F = 1. For delays that never move (the loop allpasses'), whose toWhole
// holds for the whole block, so it changes only with F.
TONDO_KERNEL LineLanes towardWholeSamples(LineLanes delay, LineLanes toWhole, LineLanes F)
{
    return delay + F * toWhole;
}

// One glide step of the offsets that take the moving line delays to whole samples while frozen: each offset
// glides toward F x (the nearest whole number - delay) and lands on it exactly once the glide stalls, so a
// frozen line reads at delay + offset, a whole number, once the delay holds still. The glide keeps the read
// position from stepping when F changes or when a frozen delay moves (the room size changes) and its nearest
// whole number jumps; meanwhile the read interpolates. At F = 0 every offset is exactly 0.
TONDO_KERNEL LineLanes stepWholeSampleOffsets(float* offsets, LineLanes delay, LineLanes F, LineLanes k)
{
    const LineLanes target = F * (nearestWholeSamples(delay) - delay);
    const LineLanes before = LineLanes::load(offsets);
    const LineLanes after = replaceWhereEqual((target - before) * k + before, before, target);
    after.store(offsets);
    return after;
}

// Lines h .. h + lineWidth - 1, the part that depends on nothing but oscillators, noise generators, glides
// and write positions: where each line reads (its glided delay plus the modulation), where its two loop
// allpasses read (the second one modulated), and its glided loop gain. The lines are independent here, so
// several run side by side with the scalar arithmetic of each.
TONDO_KERNEL void modulateLineLanes(ReverbEngine& e, const NetworkLanes& c, const RingWrites& writes, int h,
                                    const LoopControls& loop, float* loopGain, RingReads& lineReads,
                                    RingReads& allpassAReads, RingReads& allpassBReads)
{
    const LineLanes pi = LineLanes::broadcast(enginePi);
    const LineLanes twoPi = LineLanes::broadcast(engineTwoPi);
    const LineLanes one = LineLanes::broadcast(1.0f);
    const LineLanes k = LineLanes::broadcast(e.smoothingCoeff);

    const LineLanes previousDelay = LineLanes::load(&e.lineDelayCurrent[h]);
    const LineLanes delay = (LineLanes::load(&e.lineDelayTarget[h]) - previousDelay) * k + previousDelay;
    delay.store(&e.lineDelayCurrent[h]);
    const LineLanes previousGain = LineLanes::load(&e.lineGainCurrent[h]);
    const LineLanes gain = (LineLanes::load(&e.lineGainTarget[h]) - previousGain) * k + previousGain;
    gain.store(&e.lineGainCurrent[h]);
    gain.store(loopGain);

    const LineLanes lfo = subtractWhereAtLeast(
        LineLanes::load(&e.lfoPhase[h]) + LineLanes::load(&e.lfoIncrement[h]), pi, twoPi);
    lfo.store(&e.lfoPhase[h]);

    LineLanes t = LineLanes::load(&e.noisePhase[h]) + LineLanes::load(&e.noiseIncrement[h]);
    t.store(&e.noisePhase[h]);
    if (const int wrapped = lanesAtLeast(t, one))
    {
        for (int j = 0; j < lineWidth; ++j)
        {
            if ((wrapped & (1 << j)) == 0)
                continue;
            const int i = h + j;
            e.noisePhase[i] -= 1.0f;
            e.noiseFrom[i] = e.noiseTo[i];
            e.noiseTo[i] = nextNoise(e.noiseState[i]);
        }
        t = LineLanes::load(&e.noisePhase[h]);
    }
    const LineLanes from = LineLanes::load(&e.noiseFrom[h]);
    const LineLanes noise = from + (LineLanes::load(&e.noiseTo[h]) - from) * t * t *
                                       (LineLanes::broadcast(3.0f) - LineLanes::broadcast(2.0f) * t);

    // Longer lines swing further, so every line detunes by about the same amount.
    const LineLanes m =
        (LineLanes::broadcast(0.75f) * fastSinLanes(lfo) + LineLanes::broadcast(0.25f) * noise) *
        (delay / LineLanes::broadcast(e.modReferenceLength)) * LineLanes::broadcast(loop.modScale);
    const LineLanes F = LineLanes::broadcast(loop.F);
    const LineLanes wholeSampleOffset = stepWholeSampleOffsets(&e.lineWholeSampleOffset[h], delay, F, k);
    locateReads(c.lines, writes.lines, h, delay + wholeSampleOffset + m, 1, 2, lineReads);

    locateReads(c.allpassA, writes.allpassA, h,
                towardWholeSamples(LineLanes::load(&e.loopAllpassALength[h]),
                                   LineLanes::load(&c.allpassAToWhole[h]), F),
                0, 1, allpassAReads);
    const LineLanes phaseB = subtractWhereAtLeast(
        LineLanes::load(&e.loopAllpassBPhase[h]) + LineLanes::load(&e.loopAllpassBIncrement[h]), pi, twoPi);
    phaseB.store(&e.loopAllpassBPhase[h]);
    locateReads(c.allpassB, writes.allpassB, h,
                towardWholeSamples(LineLanes::load(&e.loopAllpassBLength[h]),
                                   LineLanes::load(&c.allpassBToWhole[h]), F) +
                    fastSinLanes(phaseB) * LineLanes::broadcast(loop.oneMinusF) *
                        LineLanes::broadcast(e.loopAllpassBModDepth),
                0, 1, allpassBReads);
}

// Lines h .. h + lineWidth - 1, the part that runs through the rings: the cubic line reads, damping, bass
// split, loop gain and the two loop allpasses.
TONDO_KERNEL void runLineLanes(NetworkLanes& c, int h, const LoopControls& loop, const float* loopGain,
                               const RingReads& lineReads, const RingReads& allpassAReads,
                               const RingReads& allpassBReads, float* lineOut, float* loopOut)
{
    const LineLanes one = LineLanes::broadcast(1.0f);
    const LineLanes F = LineLanes::broadcast(loop.F);

    const LineLanes o = readCubicLanes(c.lines, h, lineReads);
    o.store(lineOut);

    const LineLanes dampingState = LineLanes::load(&c.dampingState[h]);
    const LineLanes lp = (o - dampingState) * LineLanes::load(&c.dampingCoeff[h]) + dampingState;
    lp.store(&c.dampingState[h]);
    const LineLanes d = lp + (o - lp) * F;
    const LineLanes bassState = LineLanes::load(&c.bassState[h]);
    const LineLanes b = (d - bassState) * LineLanes::load(&c.bassCoeff[h]) + bassState;
    b.store(&c.bassState[h]);
    const LineLanes y = d + LineLanes::broadcast(loop.bassFactor) * b;
    const LineLanes G = LineLanes::load(loopGain);
    const LineLanes f = (G + (one - G) * F) * y;

    const LineLanes a = allpassLanes(c.allpassA, h, LineLanes::load(&c.allpassAGain[h]), f, allpassAReads);
    allpassLanes(c.allpassB, h, LineLanes::load(&c.allpassBGain[h]), a, allpassBReads).store(loopOut);
}

// F blends every loop element toward a lossless, input-free, unmodulated loop.
TONDO_KERNEL LoopControls loopControls(const float* glides)
{
    const float F = glides[glideFreezeAmount];
    return {F, 1.0f - F, (1.0f - F) * glides[glideModDepth],
            glides[glideBassDecay] + (1.0f - glides[glideBassDecay]) * F - 1.0f};
}

// Where one call of PitchShifter::process reads its two taps (the slot n and fraction of each cubic read) and
// their window weights: all of it follows from the shifter's phase and write position alone.
struct ShifterTaps
{
    std::int32_t slot[2];
    float frac[2];
    float window[2];
};

// The phase steps of PitchShifter::process for a stretch, ahead of its signal steps. Leaves the shifter's
// phase where those calls leave it; its write position moves with the signal steps (shiftOctaveUp).
TONDO_KERNEL void locateShifterTaps(PitchShifter& p, ShifterTaps* taps, int frames)
{
    const int mask = p.size - 1;
    int write = p.writeIndex;
    for (int n = 0; n < frames; ++n)
    {
        write = (write + 1) & mask;

        p.phase -= p.ratio - 1.0f;
        if (p.phase < 0.0f)
            p.phase += p.windowLength;
        else if (p.phase >= p.windowLength)
            p.phase -= p.windowLength;

        float p2 = p.phase + 0.5f * p.windowLength;
        if (p2 >= p.windowLength)
            p2 -= p.windowLength;

        const float tapDelay[2] = {p.phase + 1.0f, p2 + 1.0f};
        for (int t = 0; t < 2; ++t)
        {
            const float pos = static_cast<float>((mask + 1) + write) - tapDelay[t];
            taps[n].slot[t] = static_cast<int>(pos);
            taps[n].frac[t] = pos - static_cast<float>(taps[n].slot[t]);
        }
        taps[n].window[0] = p.window(p.phase);
        taps[n].window[1] = p.window(p2);
    }
}

// The signal steps of PitchShifter::process: the pre-filters, the write, and the two windowed cubic reads at
// the taps found ahead, side by side in lanes 0 and 1 (lanes 2 and 3 repeat them), each with the scalar
// arithmetic of its own read. The four points of a tap are neighbours in the buffer unless they wrap around
// its end; then they are read one by one.
TONDO_KERNEL float shiftOctaveUp(PitchShifter& p, const ShifterTaps& taps, float x)
{
    p.tone1 += (x - p.tone1) * p.toneCoeff;
    p.tone2 += (p.tone1 - p.tone2) * p.toneCoeff;

    const int mask = p.size - 1;
    p.buffer[static_cast<std::size_t>(p.writeIndex)] = p.tone2;
    p.writeIndex = (p.writeIndex + 1) & mask;

    const float* const data = p.buffer.data();
    const int first0 = (taps.slot[0] - 1) & mask;
    const int first1 = (taps.slot[1] - 1) & mask;
    Float4 ym1, y0, y1, y2;
    if (first0 <= mask - 3 && first1 <= mask - 3)
        loadQuadsOfRows(data + first0, data + first1, data + first0, data + first1, ym1, y0, y1, y2);
    else
    {
        const auto point = [&](int t, int k) { return data[(taps.slot[t] - 1 + k) & mask]; };
        ym1 = Float4::lanes(point(0, 0), point(1, 0), point(0, 0), point(1, 0));
        y0 = Float4::lanes(point(0, 1), point(1, 1), point(0, 1), point(1, 1));
        y1 = Float4::lanes(point(0, 2), point(1, 2), point(0, 2), point(1, 2));
        y2 = Float4::lanes(point(0, 3), point(1, 3), point(0, 3), point(1, 3));
    }
    const Float4 frac = Float4::lanes(taps.frac[0], taps.frac[1], taps.frac[0], taps.frac[1]);
    const Float4 window = Float4::lanes(taps.window[0], taps.window[1], taps.window[0], taps.window[1]);
    alignas(16) float tap[4];
    (cubicLanes(ym1, y0, y1, y2, frac) * Float4::broadcast(0.5f) * window).store(tap);
    return tap[0] + tap[1];
}

// A block runs in stretches of up to stretchFrames frames, and each stretch in four passes: the glides, the
// input chain (pre-delay, diffusion, bloom, send high-pass), the feedback network with the shimmer, and the
// wet path. The passes touch disjoint state and hand each other per-frame values only (the glided settings,
// the network's input pair, the line sums), so every state sees exactly the operations of the frame-by-frame
// order; but each pass is a short loop whose frames overlap in the CPU instead of waiting on one long chain.
constexpr int stretchFrames = 32;

struct StretchValues
{
    alignas(32) float glides[stretchFrames][glideLanes]; // each frame's stepped settings
    float sendL[stretchFrames];                          // the high-passed bloom outputs, hpL and hpR
    float sendR[stretchFrames];
    float leftSum[stretchFrames]; // the line sums
    float rightSum[stretchFrames];
    float chorusDelayL[stretchFrames]; // the chorus taps' delays
    float chorusDelayR[stretchFrames];
    float chorusTapL[stretchFrames]; // and what they read
    float chorusTapR[stretchFrames];
    alignas(32) float loopGain[stretchFrames][numLines]; // each line's glided loop gain
    LoopControls loop[stretchFrames];                    // each frame's loop controls
    RingReads lineReads[stretchFrames];                  // where each frame reads its lines
    RingReads allpassAReads[stretchFrames];              // ... and its loop allpasses
    RingReads allpassBReads[stretchFrames];
    ShifterTaps shimmerTaps[stretchFrames];          // where the shimmer's two taps read in each frame
    SweepFilter::Step sweepStep[stretchFrames];      // what the sweep filter's controls did in each frame
    std::array<float, 3> sweepCoeffA[stretchFrames]; // its new coefficient sets, where sweepStep says so
    std::array<float, 3> sweepCoeffB[stretchFrames];
    float wetL[stretchFrames]; // the wet pair on its way through the wet path
    float wetR[stretchFrames];
};

// The settings' glides: every glide of every frame.
TONDO_KERNEL void glideSettings(ReverbEngine& e, NetworkLanes& c, StretchValues& v, int frames)
{
    const LineLanes k = LineLanes::broadcast(e.smoothingCoeff);
    for (int n = 0; n < frames; ++n)
    {
        TONDO_UNROLL
        for (int g = 0; g < glideLanes; g += lineWidth)
        {
            const LineLanes current = LineLanes::load(&c.glides.current[g]);
            const LineLanes target = LineLanes::load(&c.glides.target[g]);
            LineLanes next = (target - current) * k + current;
            // Two glides step by a rule of their own. The freeze amount lands exactly on its target once the
            // glide stalls: near the target the remaining distance times k rounds away, and the plain step
            // would stop a little short for good (about 1.4e-5 short of 1 at 44.1 kHz), where its end points
            // mean something exact. The pre-delay restarts from its target when it turns infinite or not a
            // number: a single such target would otherwise stick, since every later step keeps it non-finite.
            if (g <= glideFreezeAmount && glideFreezeAmount < g + lineWidth)
                next = selectLanes(LineLanes::load(&c.glides.landing[g]),
                                   replaceWhereEqual(next, current, target), next);
            if (g <= glidePredelayMs && glidePredelayMs < g + lineWidth)
                next = selectLanes(LineLanes::load(&c.glides.recovering[g]),
                                   replaceWhereNotFinite(next, target), next);
            next.store(&c.glides.current[g]);
            next.store(&v.glides[n][g]);
        }
    }
}

// The bloom banks' outputs over a stretch, from each frame's 16 weighted bands as runBloomBanks stores them
// (four bands of each bank to a group of lanes): each frame's bands added from 0 in band order, then the send
// high-pass. Exact: a transpose puts one band of four consecutive frames into one bank's four lanes, so each
// lane makes its own frame's additions in their order; the frames merely no longer wait on one another's
// sums.
template <typename Lanes>
TONDO_KERNEL void sumBloomBands(const float (*weighted)[BloomBank::numBands / 4][Lanes::width],
                                float* highPassState, const float* highPassCoeff, float* const* io,
                                int frames)
{
    constexpr int banksAtOnce = Lanes::width / 4;
    constexpr int groups = BloomBank::numBands / 4;
    int n = 0;
    for (; n + 4 <= frames; n += 4)
    {
        Lanes sum = Lanes::broadcast(0.0f);
        TONDO_UNROLL
        for (int q = 0; q < groups; ++q)
        {
            const float* rows[Lanes::width];
            TONDO_UNROLL
            for (int j = 0; j < Lanes::width; ++j)
                rows[j] = &weighted[n + j % 4][q][4 * (j / 4)];
            Lanes band[4];
            loadQuadsOfRows(rows, band[0], band[1], band[2], band[3]);
            TONDO_UNROLL
            for (int k = 0; k < 4; ++k)
                sum = band[k] + sum;
        }
        alignas(32) float out[Lanes::width];
        sum.store(out);
        TONDO_UNROLL
        for (int b = 0; b < banksAtOnce; ++b)
            for (int j = 0; j < 4; ++j)
            {
                highPassState[b] = (out[4 * b + j] - highPassState[b]) * highPassCoeff[b] + highPassState[b];
                io[b][n + j] = out[4 * b + j] - highPassState[b];
            }
    }
    for (; n < frames; ++n)
        for (int b = 0; b < banksAtOnce; ++b)
        {
            float out = 0.0f;
            for (int k = 0; k < BloomBank::numBands; ++k)
                out = weighted[n][k / 4][4 * b + k % 4] + out;
            highPassState[b] = (out - highPassState[b]) * highPassCoeff[b] + highPassState[b];
            io[b][n] = out - highPassState[b];
        }
}

// The bloom stages (BloomBank::processSample) and send high-passes of both channels over a stretch, in place.
// Each bank's gains and split states stay in registers for the whole stretch, four bands to a group of lanes;
// the three splits above the last full group run as a fourth group whose last lane carries no split. With
// eight lanes (BloomLanes = Float8) the two banks run side by side, the left one in the lower half of every
// group; with four, one after the other. The band sums of the stretch follow in a pass of their own
// (sumBloomBands).
template <typename Lanes>
TONDO_KERNEL void runBloomBanks(BloomBank* const* banks, OnePole* const* highPasses, float* const* io,
                                int frames)
{
    constexpr int banksAtOnce = Lanes::width / 4;
    constexpr int groups = BloomBank::numBands / 4;
    static_assert(BloomBank::numSplits == BloomBank::numBands - 1, "one split fewer than bands");

    alignas(16) float splitCoeff[banksAtOnce][BloomBank::numBands] = {};
    alignas(16) float splitState[banksAtOnce][BloomBank::numBands] = {};
    float highPassState[banksAtOnce], highPassCoeff[banksAtOnce], smoothing[banksAtOnce];
    for (int b = 0; b < banksAtOnce; ++b)
    {
        for (int k = 0; k < BloomBank::numSplits; ++k)
        {
            splitCoeff[b][k] = banks[b]->splitCoeff[k];
            splitState[b][k] = banks[b]->splitState[k];
        }
        highPassState[b] = highPasses[b]->state;
        highPassCoeff[b] = highPasses[b]->coeff;
        smoothing[b] = banks[b]->gainSmoothingCoeff;
    }
    Lanes gain[groups], target[groups], coeff[groups], state[groups];
    for (int q = 0; q < groups; ++q)
    {
        const float* gains[banksAtOnce];
        const float* targets[banksAtOnce];
        const float* coeffs[banksAtOnce];
        const float* states[banksAtOnce];
        for (int b = 0; b < banksAtOnce; ++b)
        {
            gains[b] = &banks[b]->gain[4 * q];
            targets[b] = &banks[b]->gainTarget[4 * q];
            coeffs[b] = &splitCoeff[b][4 * q];
            states[b] = &splitState[b][4 * q];
        }
        gain[q] = loadPerBank<Lanes>(gains);
        target[q] = loadPerBank<Lanes>(targets);
        coeff[q] = loadPerBank<Lanes>(coeffs);
        state[q] = loadPerBank<Lanes>(states);
    }
    const Lanes s = broadcastPerBank<Lanes>(smoothing);
    alignas(32) float topLaneBits[Lanes::width];
    for (int j = 0; j < Lanes::width; ++j)
    {
        const std::uint32_t bits = j % 4 == 3 ? 0xffffffffu : 0u;
        std::memcpy(&topLaneBits[j], &bits, sizeof bits);
    }
    const Lanes topLane = Lanes::load(topLaneBits);
    alignas(32) float weighted[stretchFrames][groups][Lanes::width];

    for (int n = 0; n < frames; ++n)
    {
        float x[banksAtOnce];
        for (int b = 0; b < banksAtOnce; ++b)
            x[b] = io[b][n];
        const Lanes xs = broadcastPerBank<Lanes>(x);
        TONDO_UNROLL
        for (int q = 0; q < groups; ++q)
        {
            gain[q] = (target[q] - gain[q]) * s + gain[q];
            state[q] = (xs - state[q]) * coeff[q] + state[q];
        }
        // Band k is LP[k] - LP[k - 1] (LP[-1] = 0), and the top band x - LP[14], each weighted by its gain:
        // the top band's point x takes the last lane of the last group, which carries no split.
        ((state[0] - shiftInFirst(state[0], 0.0f)) * gain[0]).store(weighted[n][0]);
        TONDO_UNROLL
        for (int q = 1; q < groups - 1; ++q)
            ((state[q] - shiftInLast(state[q - 1], state[q])) * gain[q]).store(weighted[n][q]);
        const Lanes top = selectLanes(topLane, xs, state[groups - 1]);
        ((top - shiftInLast(state[groups - 2], top)) * gain[groups - 1]).store(weighted[n][groups - 1]);
    }
    sumBloomBands<Lanes>(weighted, highPassState, highPassCoeff, io, frames);

    for (int q = 0; q < groups; ++q)
    {
        float* gains[banksAtOnce];
        float* states[banksAtOnce];
        for (int b = 0; b < banksAtOnce; ++b)
        {
            gains[b] = &banks[b]->gain[4 * q];
            states[b] = &splitState[b][4 * q];
        }
        storePerBank(gain[q], gains);
        storePerBank(state[q], states);
    }
    for (int b = 0; b < banksAtOnce; ++b)
    {
        for (int k = 0; k < BloomBank::numSplits; ++k)
            banks[b]->splitState[k] = splitState[b][k];
        highPasses[b]->state = highPassState[b];
    }
}

// Both channels' bloom stages and send high-passes, BloomLanes::width / 4 banks at a time.
TONDO_KERNEL void runBloomAndSendHighPass(ReverbEngine& e, StretchValues& v, int frames)
{
    BloomBank* const banks[2] = {&e.bloomL, &e.bloomR};
    OnePole* const highPasses[2] = {&e.sendHighPass[0], &e.sendHighPass[1]};
    float* const io[2] = {v.sendL, v.sendR};
    constexpr int banksAtOnce = BloomLanes::width / 4;
    for (int b = 0; b < 2; b += banksAtOnce)
        runBloomBanks<BloomLanes>(&banks[b], &highPasses[b], &io[b], frames);
}

// RingDelay::readLinear at each frame's delay, then RingDelay::write of the frame's value, over a stretch of
// frames. Exact: a group of lineWidth frames finds its read positions, slots and fractions with the scalar
// read's arithmetic. When every delay of a group is above lineWidth, no read of the group reaches a slot that
// the group writes before it, so the group loads all its points and then stores its values. Its points are
// neighbours in the ring unless the delay moved a slot within the group or they wrap around the end; such a
// group, a group with a shorter delay or one that is not a number, and any frame at the end of a stretch run
// frame by frame.
TONDO_KERNEL void readThenWriteAcrossFrames(RingDelay& ring, const float* delay, const float* in, float* out,
                                            int frames)
{
    float* const data = ring.buffer.data();
    const int mask = ring.mask;
    const LineInts offsets = LineInts::load(frameInGroup);
    const LineLanes aboveGroup = LineLanes::broadcast(static_cast<float>(lineWidth + 1));
    constexpr int allLanes = (1 << lineWidth) - 1;
    for (int f = 0; f < frames;)
    {
        const int write = ring.writeIndex;
        if (f + lineWidth <= frames && write + lineWidth <= mask + 1)
        {
            const LineLanes d = LineLanes::load(delay + f);
            if (lanesAtLeast(d, aboveGroup) == allLanes)
            {
                const LineLanes pos = toFloat(LineInts::broadcast(mask + 1 + write) + offsets) - d;
                const LineInts n = truncate(pos);
                const LineInts slot = n & LineInts::broadcast(mask);
                alignas(32) std::int32_t slots[lineWidth];
                slot.store(slots);
                const LineInts neighbours = LineInts::broadcast(slots[0]) + offsets;
                if (slots[0] + lineWidth <= mask && lanesGreater(slot, neighbours) == 0 &&
                    lanesGreater(neighbours, slot) == 0)
                {
                    const LineLanes a = LineLanes::load(data + slots[0]);
                    const LineLanes b = LineLanes::load(data + slots[0] + 1);
                    ((b - a) * (pos - toFloat(n)) + a).store(out + f);
                    LineLanes::load(in + f).store(data + write);
                    ring.writeIndex = (write + lineWidth) & mask;
                    f += lineWidth;
                    continue;
                }
            }
        }
        out[f] = ring.readLinear(delay[f]);
        ring.write(in[f]);
        ++f;
    }
}

// The pre-delay of both channels over a stretch.
TONDO_KERNEL void runPredelay(ReverbEngine& e, StretchValues& v, const float* inL, const float* inR,
                              int frames)
{
    const float fsf = static_cast<float>(e.sampleRate);
    const float longest = static_cast<float>(e.predelayL.mask + 1 - 4);
    float delay[stretchFrames];
    for (int n = 0; n < frames; ++n)
    {
        // At least one sample, so the read always precedes the write of the same slot.
        float pd = v.glides[n][glidePredelayMs] * 0.001f * fsf;
        if (pd < 1.0f)
            pd = 1.0f;
        else
            pd = pd < longest ? pd : longest;
        delay[n] = pd;
    }
    readThenWriteAcrossFrames(e.predelayL, delay, inL, v.sendL, frames);
    readThenWriteAcrossFrames(e.predelayR, delay, inR, v.sendR, frames);
}

// The input chain: pre-delay, input diffusion, then the bloom stages and send high-passes, each in a pass of
// its own.
TONDO_KERNEL void runInputChain(ReverbEngine& e, StretchValues& v, const float* inL, const float* inR,
                                int frames)
{
    runPredelay(e, v, inL, inR, frames);
    diffuse(e, v.sendL, v.sendR, frames);
    runBloomAndSendHighPass(e, v, frames);
}

// The line network: first where every frame reads its lines and loop allpasses, then the reads, loop, mix
// and writes of the lines frame by frame, each frame ending with the shimmer, whose output the next frame
// injects.
TONDO_KERNEL void runNetwork(ReverbEngine& e, NetworkLanes& c, StretchValues& v, int frames)
{
    locateShifterTaps(e.shimmer, v.shimmerTaps, frames);

    RingWrites writes(c);
    for (int n = 0; n < frames; ++n)
    {
        v.loop[n] = loopControls(v.glides[n]);
        TONDO_UNROLL
        for (int h = 0; h < numLines; h += lineWidth)
            modulateLineLanes(e, c, writes, h, v.loop[n], &v.loopGain[n][h], v.lineReads[n],
                              v.allpassAReads[n], v.allpassBReads[n]);
        writes.advance(c);
    }

    for (int n = 0; n < frames; ++n)
    {
        const float* const glides = v.glides[n];
        const LoopControls& loop = v.loop[n];
        alignas(32) float o[numLines];
        alignas(32) float u[numLines];
        TONDO_UNROLL
        for (int h = 0; h < numLines; h += lineWidth)
            runLineLanes(c, h, loop, &v.loopGain[n][h], v.lineReads[n], v.allpassAReads[n],
                         v.allpassBReads[n], &o[h], &u[h]);

        // The sides prepare gives the lines (ReverbEngine::lineSides), each sum added from 0 in line order.
        static_assert(ReverbEngine::lineSides[0] && ReverbEngine::lineSides[3] && ReverbEngine::lineSides[5] &&
                          ReverbEngine::lineSides[6] && !ReverbEngine::lineSides[1] && !ReverbEngine::lineSides[2] &&
                          !ReverbEngine::lineSides[4] && !ReverbEngine::lineSides[7],
                      "the sums below add lines 0, 3, 5 and 6 on the left");
        const float leftSum = 0.25f * ((((0.0f + o[0]) + o[3]) + o[5]) + o[6]);
        const float rightSum = 0.25f * ((((0.0f + o[1]) + o[2]) + o[4]) + o[7]);
        v.leftSum[n] = leftSum;
        v.rightSum[n] = rightSum;

        // Householder reflection I - (2/8) J: every line feeds every other with equal weight and no energy is
        // lost.
        float S = 0.0f;
        TONDO_UNROLL
        for (int i = 0; i < numLines; ++i)
            S += u[i];
        const LineLanes M = LineLanes::broadcast(2.0f * S * 0.125f);

        // fastTanh(1.3 u) / 1.3 has unit slope at 0, so the blend only softens large values. Freeze blends it
        // out like everything else that takes from the loop: a frozen loop keeps what it holds.
        const float sat = glides[glideSaturation] * loop.oneMinusF;
        const bool saturate = sat > 0.001f;

        const float hpL = v.sendL[n];
        const float hpR = v.sendR[n];
        const float inLeft = 0.85f * hpL + 0.15f * hpR;
        const float inRight = 0.15f * hpL + 0.85f * hpR;
        const LineLanes shimmerIn = LineLanes::broadcast(0.7f * e.shimmerFeedback);
        TONDO_UNROLL
        for (int h = 0; h < numLines; h += lineWidth)
        {
            LineLanes x = LineLanes::load(&u[h]) - M;
            if (saturate)
                x = x +
                    (fastTanhLanes(LineLanes::broadcast(1.3f) * x) * LineLanes::broadcast(0.7692308f) - x) *
                        LineLanes::broadcast(sat);
            // The tiny offset keeps recirculating values out of the denormal range.
            const LineLanes in =
                (shimmerIn + LineLanes::broadcast(0.5f) * selectLanes(LineLanes::load(&c.isLeftMask[h]),
                                                                      LineLanes::broadcast(inLeft),
                                                                      LineLanes::broadcast(inRight))) *
                    LineLanes::broadcast(loop.oneMinusF) * LineLanes::load(&c.inputSign[h]) +
                x + LineLanes::broadcast(1e-20f);
            writeLanes(c.lines, h, in);
        }
        advanceWritePositions(c.lines);
        advanceWritePositions(c.allpassA);
        advanceWritePositions(c.allpassB);

        // The shifter's output reaches the sound only through the next frame's line input.
        const float y = shiftOctaveUp(e.shimmer, v.shimmerTaps[n], 0.5f * (rightSum + leftSum));
        e.shimmerFeedback = fastTanh(y * glides[glideShimmerAmount]);
    }
}

// SweepFilter::process over a stretch. Its controls depend on no sample value, so they run first for the
// whole stretch and the states never wait for a coefficient update. The four state-variable low-passes (left
// and right of set A, left and right of set B) then run side by side, each with its own scalar arithmetic.
TONDO_KERNEL void runSweep(SweepFilter& sweep, StretchValues& v, float rate, int frames)
{
    // Whether the sample before the stretch was bypassed, read before the controls below move on.
    bool resumes = sweep.lastSampleBypassed;
    // The coefficients in force at the start of the stretch, before its controls move them.
    Float4 a0 = Float4::lanes(sweep.coeffA[0], sweep.coeffA[0], sweep.coeffB[0], sweep.coeffB[0]);
    Float4 a1 = Float4::lanes(sweep.coeffA[1], sweep.coeffA[1], sweep.coeffB[1], sweep.coeffB[1]);
    Float4 a2 = Float4::lanes(sweep.coeffA[2], sweep.coeffA[2], sweep.coeffB[2], sweep.coeffB[2]);
    for (int n = 0; n < frames; ++n)
    {
        const SweepFilter::Step step =
            sweep.advanceControls(v.glides[n][glideSweepPosition], v.glides[n][glideSweepResonance], rate);
        v.sweepStep[n] = step;
        if (step == SweepFilter::Step::filtersWithNewCoefficients)
        {
            v.sweepCoeffA[n] = sweep.coeffA;
            v.sweepCoeffB[n] = sweep.coeffB;
        }
    }

    // Lanes: left A, right A, left B, right B; the states as SweepFilter keeps them.
    Float4 ic1 = Float4::lanes(sweep.state[0], sweep.state[2], sweep.state[4], sweep.state[6]);
    Float4 ic2 = Float4::lanes(sweep.state[1], sweep.state[3], sweep.state[5], sweep.state[7]);
    const Float4 two = Float4::broadcast(2.0f);
    const Float4 weight = Float4::lanes(0.62f, 0.62f, 0.38f, 0.38f);
    for (int n = 0; n < frames; ++n)
    {
        if (v.sweepStep[n] == SweepFilter::Step::bypassed)
        {
            resumes = true;
            continue;
        }
        if (v.sweepStep[n] == SweepFilter::Step::filtersWithNewCoefficients)
        {
            const std::array<float, 3>& A = v.sweepCoeffA[n];
            const std::array<float, 3>& B = v.sweepCoeffB[n];
            a0 = Float4::lanes(A[0], A[0], B[0], B[0]);
            a1 = Float4::lanes(A[1], A[1], B[1], B[1]);
            a2 = Float4::lanes(A[2], A[2], B[2], B[2]);
        }
        const Float4 x = Float4::lanes(v.wetL[n], v.wetR[n], v.wetL[n], v.wetR[n]);
        if (resumes)
        {
            // SweepFilter::settleOn: engaging from bypass starts every stage from its input's steady state.
            ic1 = Float4::broadcast(0.0f);
            ic2 = x;
            resumes = false;
        }
        const Float4 d = x - ic2;
        const Float4 band = a0 * ic1 + a1 * d;
        const Float4 low = ic2 + a1 * ic1 + a2 * d;
        ic1 = two * band - ic1;
        ic2 = two * low - ic2;
        // lowA x 0.62 + lowB x 0.38 for each channel.
        alignas(16) float weighted[4];
        (low * weight).store(weighted);
        v.wetL[n] = weighted[0] + weighted[2];
        v.wetR[n] = weighted[1] + weighted[3];
    }
    alignas(16) float s1[4], s2[4];
    ic1.store(s1);
    ic2.store(s2);
    for (int lane = 0; lane < 4; ++lane)
    {
        sweep.state[2 * lane] = s1[lane];
        sweep.state[2 * lane + 1] = s2[lane];
    }
}

// The wet path: ducking, chorus and width, air, sweep, DC blocking and the mix, in passes: the chorus
// oscillator and taps, which depend on nothing but the oscillator's phase, the glided lush amount and the
// line sums, then everything up to the air shelf, the sweep filter, and DC blocking with the mix.
TONDO_KERNEL void runWetPath(ReverbEngine& e, StretchValues& v, const float* inL, const float* inR,
                             float* outL, float* outR, int frames)
{
    for (int n = 0; n < frames; ++n)
    {
        e.chorusPhase += e.chorusIncrement;
        if (e.chorusPhase > engineTwoPi)
            e.chorusPhase -= engineTwoPi;
        const float depth = v.glides[n][glideLushAmount] * e.chorusDepth;
        v.chorusDelayL[n] = e.chorusBaseDelay + depth * std::sin(e.chorusPhase);
        v.chorusDelayR[n] = e.chorusBaseDelay + depth * std::sin(e.chorusPhase + 1.5707963f);
    }
    readThenWriteAcrossFrames(e.chorusL, v.chorusDelayL, v.leftSum, v.chorusTapL, frames);
    readThenWriteAcrossFrames(e.chorusR, v.chorusDelayR, v.rightSum, v.chorusTapR, frames);

    {
        // The stretch works on copies of the states and settings it uses, which stay in registers; they go
        // back into the engine at the end.
        float duckEnvelope = e.duckEnvelope;
        const float duckAttackCoeff = e.duckAttackCoeff;
        const float duckReleaseCoeff = e.duckReleaseCoeff;
        float sideHighPassState = e.sideHighPassState;
        const float sideHighPassCoeff = e.sideHighPassCoeff;
        const float wetGain = e.wetGain;
        OnePole airL = e.airSplit[0];
        OnePole airR = e.airSplit[1];

        for (int n = 0; n < frames; ++n)
        {
            const float* const glides = v.glides[n];
            const float absL = std::fabs(inL[n]);
            const float absR = std::fabs(inR[n]);
            const float level = absL < absR ? absR : absL;
            // A choice of coefficient rather than of code, so the comparison never costs a mispredicted
            // branch.
            const float duckCoeff = level > duckEnvelope ? duckAttackCoeff : duckReleaseCoeff;
            duckEnvelope += (level - duckEnvelope) * duckCoeff;
            const float duckGain = 1.0f - clampTo(1.5f * duckEnvelope, 0.0f, 1.0f) * glides[glideDuckAmount];

            const float tapL = v.chorusTapL[n];
            const float tapR = v.chorusTapR[n];
            const float mid = 0.5f * (tapL + tapR);
            float side = 0.5f * (tapL - tapR) *
                         ((0.9f * glides[glideLushAmount] + 0.9f) * glides[glideStereoWidth] + 0.2f);
            // Width without low-end smear: the side signal loses what lies below 300 Hz.
            sideHighPassState += (side - sideHighPassState) * sideHighPassCoeff;
            side = side - sideHighPassState;

            float wetL = (mid + side) * wetGain * duckGain;
            float wetR = (mid - side) * wetGain * duckGain;

            const float air = glides[glideAirAmount] * 1.6f;
            v.wetL[n] = wetL + (wetL - airL.process(wetL)) * air;
            v.wetR[n] = wetR + (wetR - airR.process(wetR)) * air;
        }

        e.duckEnvelope = duckEnvelope;
        e.sideHighPassState = sideHighPassState;
        e.airSplit[0].state = airL.state;
        e.airSplit[1].state = airR.state;
    }

    runSweep(e.sweepFilter, v, e.sweepRateRadians, frames);

    DcBlocker dcL = e.dcBlockL;
    DcBlocker dcR = e.dcBlockR;
    for (int n = 0; n < frames; ++n)
    {
        // The dry inputs are read before the outputs are written, so the buffers may be the same.
        const float dryL = inL[n];
        const float dryR = inR[n];
        const float wetL = dcL.process(v.wetL[n]);
        const float wetR = dcR.process(v.wetR[n]);
        const float mix = v.glides[n][glideWetMix];
        outL[n] = (1.0f - mix) * dryL + mix * wetL;
        outR[n] = (1.0f - mix) * dryR + mix * wetR;
    }
    e.dcBlockL = dcL;
    e.dcBlockR = dcR;
}

TONDO_KERNEL void processFrames(ReverbEngine& e, const float* inL, const float* inR, float* outL, float* outR,
                                int numFrames)
{
    NetworkLanes c;
    gatherNetwork(c, e);
    StretchValues v;
    for (int start = 0; start < numFrames; start += stretchFrames)
    {
        const int frames = numFrames - start < stretchFrames ? numFrames - start : stretchFrames;
        glideSettings(e, c, v, frames);
        runInputChain(e, v, inL + start, inR + start, frames);
        runNetwork(e, c, v, frames);
        runWetPath(e, v, inL + start, inR + start, outL + start, outR + start, frames);
    }
    returnNetwork(c, e);
}
} // namespace
