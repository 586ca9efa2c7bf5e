#pragma once

#include <cstring>

namespace tondo_reference
{

// The per-sample path of ReverbEngine, kept in a header so that a caller's sample loop can inline it.
// Included by ReverbEngine.h only.

namespace reverb_engine_detail
{
// Integer slot n before each of four fractional delays and the fraction toward the next slot, formed exactly
// as the scalar ring reads form them: (length + writeIndex) as a float, minus the delay, truncated.
struct RingPositions
{
    alignas(16) std::int32_t n[4];
    Float4 frac;
};

inline RingPositions ringPositions(Int4 lengthPlusWrite, Float4 delay)
{
    const Float4 pos = toFloat(lengthPlusWrite) - delay;
    const Int4 n = truncate(pos);
    RingPositions p;
    n.store(p.n);
    p.frac = pos - toFloat(n);
    return p;
}

// One step of four allpasses at four fractional delays: the arithmetic of Allpass::process, lane by lane.
inline Float4 allpassStep(Allpass* ap, Float4 x, Float4 delay)
{
    float* const d0 = ap[0].buffer.data();
    float* const d1 = ap[1].buffer.data();
    float* const d2 = ap[2].buffer.data();
    float* const d3 = ap[3].buffer.data();
    const int m0 = ap[0].mask, m1 = ap[1].mask, m2 = ap[2].mask, m3 = ap[3].mask;
    const int w0 = ap[0].writeIndex, w1 = ap[1].writeIndex, w2 = ap[2].writeIndex, w3 = ap[3].writeIndex;

    const RingPositions p =
        ringPositions(Int4::lanes(m0 + 1 + w0, m1 + 1 + w1, m2 + 1 + w2, m3 + 1 + w3), delay);
    const Float4 a = Float4::lanes(d0[p.n[0] & m0], d1[p.n[1] & m1], d2[p.n[2] & m2], d3[p.n[3] & m3]);
    const Float4 b = Float4::lanes(d0[(p.n[0] + 1) & m0], d1[(p.n[1] + 1) & m1], d2[(p.n[2] + 1) & m2],
                                   d3[(p.n[3] + 1) & m3]);
    const Float4 read = (b - a) * p.frac + a;
    const Float4 g = Float4::lanes(ap[0].gain, ap[1].gain, ap[2].gain, ap[3].gain);
    const Float4 y = read - g * x;

    alignas(16) float w[4];
    (y * g + x).store(w);
    d0[w0] = w[0];
    d1[w1] = w[1];
    d2[w2] = w[2];
    d3[w3] = w[3];
    ap[0].writeIndex = (w0 + 1) & m0;
    ap[1].writeIndex = (w1 + 1) & m1;
    ap[2].writeIndex = (w2 + 1) & m2;
    ap[3].writeIndex = (w3 + 1) & m3;
    return y;
}

// Four consecutive one-pole low-passes stepped with four inputs: (x - state) x coeff + state, lane by lane.
static_assert(sizeof(OnePole) == 2 * sizeof(float), "OnePole must be exactly {coeff, state}");

inline Float4 onePoleStep(OnePole* f, Float4 x)
{
    alignas(16) float pairs[8];
    std::memcpy(pairs, f, sizeof pairs);
    Float4 coeff, state;
    loadPairs(pairs, coeff, state);
    const Float4 y = (x - state) * coeff + state;
    storePairs(pairs, coeff, y);
    std::memcpy(f, pairs, sizeof pairs);
    return y;
}

// A frozen loop must read at whole samples: an interpolated read filters a little on every pass, and a frozen
// tail makes thousands of passes.

// The nearest whole number of samples, for the positive delays of the loop.
inline Float4 nearestWholeSamples(Float4 delay)
{
    return toFloat(truncate(delay + Float4::broadcast(0.5f)));
}

// delay + F x (the nearest whole number - delay): the delay itself at F = 0 (bit for bit), a whole number of
// samples at F = 1. For delays that never move (the loop allpasses'), so it changes only with F.
inline Float4 towardWholeSamples(Float4 delay, Float4 F)
{
    return delay + F * (nearestWholeSamples(delay) - delay);
}

// One glide step of the offsets that take four moving line delays to whole samples while frozen: each offset
// glides toward F x (the nearest whole number - delay) and lands on it exactly once the glide stalls, so a
// frozen line reads at delay + offset, a whole number, once the delay holds still. The glide keeps the read
// position from stepping when F changes or when a frozen delay moves (the room size changes) and its nearest
// whole number jumps; meanwhile the read interpolates. At F = 0 every offset is exactly 0.
inline Float4 stepWholeSampleOffsets(float* offsets, Float4 delay, Float4 F, Float4 k)
{
    const Float4 target = F * (nearestWholeSamples(delay) - delay);
    const Float4 before = Float4::load(offsets);
    const Float4 after = replaceWhereEqual((target - before) * k + before, before, target);
    after.store(offsets);
    return after;
}

// Four line writes.
inline void writeLines(RingDelay* lines, Float4 x)
{
    alignas(16) float w[4];
    x.store(w);
    lines[0].write(w[0]);
    lines[1].write(w[1]);
    lines[2].write(w[2]);
    lines[3].write(w[3]);
}
} // namespace reverb_engine_detail

inline void ReverbEngine::processSample(float inL, float inR, float& outL, float& outR)
{
    float leftSum = 0.0f;
    float rightSum = 0.0f;
    processNetwork(inL, inR, leftSum, rightSum);
    processWet(inL, inR, leftSum, rightSum, outL, outR);
}

inline void ReverbEngine::processNetwork(float inL, float inR, float& leftSum, float& rightSum)
{
    const float k = smoothingCoeff;
    wetMix.step(k);
    predelayMs.stepRecovering(k);
    stereoWidth.step(k);
    modDepth.step(k);
    bassDecay.step(k);
    shimmerAmount.step(k);
    duckAmount.step(k);
    freezeAmount.stepAndLand(k);
    saturation.step(k);
    lushAmount.step(k);
    airAmount.step(k);
    sweepPosition.step(k);
    sweepResonance.step(k);
    const Float4 k4 = Float4::broadcast(k);
    TONDO_UNROLL
    for (int h = 0; h < numLines; h += 4)
    {
        const Float4 delay = Float4::load(&lineDelayCurrent[h]);
        ((Float4::load(&lineDelayTarget[h]) - delay) * k4 + delay).store(&lineDelayCurrent[h]);
        const Float4 gain = Float4::load(&lineGainCurrent[h]);
        ((Float4::load(&lineGainTarget[h]) - gain) * k4 + gain).store(&lineGainCurrent[h]);
    }

    // Pre-delay: at least one sample, so the read always precedes the write of the same slot.
    float pd = predelayMs.current * 0.001f * static_cast<float>(sampleRate);
    if (pd < 1.0f)
        pd = 1.0f;
    else
    {
        const float longest = static_cast<float>(predelayL.mask + 1 - 4);
        pd = pd < longest ? pd : longest;
    }
    float left = predelayL.readLinear(pd);
    predelayL.write(inL);
    float right = predelayR.readLinear(pd);
    predelayR.write(inR);

    TONDO_UNROLL
    for (auto& diffuser : inputDiffusersL)
        left = diffuser.process(left);
    TONDO_UNROLL
    for (auto& diffuser : inputDiffusersR)
        right = diffuser.process(right);

    const float bL = bloomL.processSample(left);
    const float hpL = bL - sendHighPass[0].process(bL);
    const float bR = bloomR.processSample(right);
    const float hpR = bR - sendHighPass[1].process(bR);

    // F blends every loop element toward a lossless, input-free, unmodulated loop.
    const float F = freezeAmount.current;
    const LoopControls loop{F, 1.0f - F, (1.0f - F) * modDepth.current,
                            bassDecay.current + (1.0f - bassDecay.current) * F - 1.0f};

    alignas(16) std::array<float, numLines> o;
    alignas(16) std::array<float, numLines> v;
    TONDO_UNROLL
    for (int h = 0; h < numLines; h += 4)
        runLineGroup(h, loop, &o[h], &v[h]);

    TONDO_UNROLL
    for (int i = 0; i < numLines; ++i)
    {
        if (lineIsLeft[i])
            leftSum += o[i];
        else
            rightSum += o[i];
    }
    leftSum *= 0.25f;
    rightSum *= 0.25f;

    // Householder reflection I - (2/8) J: every line feeds every other with equal weight and no energy is
    // lost.
    float S = 0.0f;
    TONDO_UNROLL
    for (int i = 0; i < numLines; ++i)
        S += v[i];
    const Float4 M = Float4::broadcast(2.0f * S * 0.125f);

    // fastTanh(1.3 u) / 1.3 has unit slope at 0, so the blend only softens large values. Freeze blends it out
    // like everything else that takes from the loop: a frozen loop keeps what it holds.
    const float sat = saturation.current * loop.oneMinusF;
    const bool saturate = sat > 0.001f;

    const float inLeft = 0.85f * hpL + 0.15f * hpR;
    const float inRight = 0.15f * hpL + 0.85f * hpR;
    const Float4 shimmerIn = Float4::broadcast(0.7f * shimmerFeedback);
    TONDO_UNROLL
    for (int h = 0; h < numLines; h += 4)
    {
        Float4 u = Float4::load(&v[h]) - M;
        if (saturate)
            u = u + (fastTanh4(Float4::broadcast(1.3f) * u) * Float4::broadcast(0.7692308f) - u) *
                        Float4::broadcast(sat);
        const Float4 s =
            Float4::lanes(lineIsLeft[h] ? inLeft : inRight, lineIsLeft[h + 1] ? inLeft : inRight,
                          lineIsLeft[h + 2] ? inLeft : inRight, lineIsLeft[h + 3] ? inLeft : inRight);
        // The tiny offset keeps recirculating values out of the denormal range.
        const Float4 in = (shimmerIn + Float4::broadcast(0.5f) * s) * Float4::broadcast(loop.oneMinusF) *
                              Float4::load(&inputSign[h]) +
                          u + Float4::broadcast(1e-20f);
        reverb_engine_detail::writeLines(&lines[h], in);
    }
}

// Lines h .. h + 3: modulation, the cubic line reads, damping, bass split, loop gain and the two loop
// allpasses. The lines are independent here, so four run side by side with the scalar arithmetic of each.
inline void ReverbEngine::runLineGroup(int h, const LoopControls& loop, float* lineOut, float* loopOut)
{
    using namespace reverb_engine_detail;
    const Float4 pi4 = Float4::broadcast(enginePi);
    const Float4 twoPi4 = Float4::broadcast(engineTwoPi);
    const Float4 one = Float4::broadcast(1.0f);
    const Float4 F = Float4::broadcast(loop.F);
    const Float4 oneMinusF = Float4::broadcast(loop.oneMinusF);

    const Float4 lfo =
        subtractWhereAtLeast(Float4::load(&lfoPhase[h]) + Float4::load(&lfoIncrement[h]), pi4, twoPi4);
    lfo.store(&lfoPhase[h]);

    Float4 t = Float4::load(&noisePhase[h]) + Float4::load(&noiseIncrement[h]);
    t.store(&noisePhase[h]);
    if (const int wrapped = lanesAtLeast(t, one))
    {
        for (int j = 0; j < 4; ++j)
        {
            if ((wrapped & (1 << j)) == 0)
                continue;
            const int i = h + j;
            noisePhase[i] -= 1.0f;
            noiseFrom[i] = noiseTo[i];
            noiseTo[i] = nextNoise(noiseState[i]);
        }
        t = Float4::load(&noisePhase[h]);
    }
    const Float4 from = Float4::load(&noiseFrom[h]);
    const Float4 noise = from + (Float4::load(&noiseTo[h]) - from) * t * t *
                                    (Float4::broadcast(3.0f) - Float4::broadcast(2.0f) * t);

    // Longer lines swing further, so every line detunes by about the same amount.
    const Float4 delay = Float4::load(&lineDelayCurrent[h]);
    const Float4 m = (Float4::broadcast(0.75f) * fastSin4(lfo) + Float4::broadcast(0.25f) * noise) *
                     (delay / Float4::broadcast(modReferenceLength)) * Float4::broadcast(loop.modScale);

    const Float4 wholeSampleOffset =
        stepWholeSampleOffsets(&lineWholeSampleOffset[h], delay, F, Float4::broadcast(smoothingCoeff));

    const float* const d0 = lines[h].buffer.data();
    const float* const d1 = lines[h + 1].buffer.data();
    const float* const d2 = lines[h + 2].buffer.data();
    const float* const d3 = lines[h + 3].buffer.data();
    const int m0 = lines[h].mask, m1 = lines[h + 1].mask, m2 = lines[h + 2].mask, m3 = lines[h + 3].mask;
    const RingPositions p =
        ringPositions(Int4::lanes(m0 + 1 + lines[h].writeIndex, m1 + 1 + lines[h + 1].writeIndex,
                                  m2 + 1 + lines[h + 2].writeIndex, m3 + 1 + lines[h + 3].writeIndex),
                      delay + wholeSampleOffset + m);
    const int n0 = p.n[0], n1 = p.n[1], n2 = p.n[2], n3 = p.n[3];
    const Float4 ym1 =
        Float4::lanes(d0[(n0 - 1) & m0], d1[(n1 - 1) & m1], d2[(n2 - 1) & m2], d3[(n3 - 1) & m3]);
    const Float4 y0 = Float4::lanes(d0[n0 & m0], d1[n1 & m1], d2[n2 & m2], d3[n3 & m3]);
    const Float4 y1 =
        Float4::lanes(d0[(n0 + 1) & m0], d1[(n1 + 1) & m1], d2[(n2 + 1) & m2], d3[(n3 + 1) & m3]);
    const Float4 y2 =
        Float4::lanes(d0[(n0 + 2) & m0], d1[(n1 + 2) & m1], d2[(n2 + 2) & m2], d3[(n3 + 2) & m3]);
    const Float4 half = Float4::broadcast(0.5f);
    const Float4 onePointFive = Float4::broadcast(1.5f);
    const Float4 c1 = half * y1 - half * ym1;
    const Float4 c2 = ym1 - Float4::broadcast(2.5f) * y0 + Float4::broadcast(2.0f) * y1 - half * y2;
    const Float4 c3 = onePointFive * y0 - half * ym1 - onePointFive * y1 + half * y2;
    const Float4 o = ((c3 * p.frac + c2) * p.frac + c1) * p.frac + y0;
    o.store(lineOut);

    const Float4 lp = onePoleStep(&lineDamping[h], o);
    const Float4 d = lp + (o - lp) * F;
    const Float4 b = onePoleStep(&bassSplit[h], d);
    const Float4 y = d + Float4::broadcast(loop.bassFactor) * b;
    const Float4 G = Float4::load(&lineGainCurrent[h]);
    const Float4 f = (G + (one - G) * F) * y;

    const Float4 a =
        allpassStep(&loopAllpassA[h], f, towardWholeSamples(Float4::load(&loopAllpassALength[h]), F));
    const Float4 phaseB = subtractWhereAtLeast(
        Float4::load(&loopAllpassBPhase[h]) + Float4::load(&loopAllpassBIncrement[h]), pi4, twoPi4);
    phaseB.store(&loopAllpassBPhase[h]);
    const Float4 delayB = towardWholeSamples(Float4::load(&loopAllpassBLength[h]), F) +
                          fastSin4(phaseB) * oneMinusF * Float4::broadcast(loopAllpassBModDepth);
    allpassStep(&loopAllpassB[h], a, delayB).store(loopOut);
}

inline void ReverbEngine::processWet(float inL, float inR, float leftSum, float rightSum, float& outL,
                                     float& outR)
{
    // The shifter's output reaches the sound only through the next sample's line input.
    const float y = shimmer.process(0.5f * (rightSum + leftSum));
    shimmerFeedback = fastTanh(y * shimmerAmount.current);

    const float absL = std::fabs(inL);
    const float absR = std::fabs(inR);
    const float level = absL < absR ? absR : absL;
    if (level > duckEnvelope)
        duckEnvelope += (level - duckEnvelope) * duckAttackCoeff;
    else
        duckEnvelope += (level - duckEnvelope) * duckReleaseCoeff;
    const float duckGain = 1.0f - clampTo(1.5f * duckEnvelope, 0.0f, 1.0f) * duckAmount.current;

    chorusPhase += chorusIncrement;
    if (chorusPhase > engineTwoPi)
        chorusPhase -= engineTwoPi;
    const float depth = lushAmount.current * chorusDepth;
    const float tapL = chorusL.readLinear(chorusBaseDelay + depth * std::sin(chorusPhase));
    const float tapR = chorusR.readLinear(chorusBaseDelay + depth * std::sin(chorusPhase + 1.5707963f));
    chorusL.write(leftSum);
    chorusR.write(rightSum);

    const float mid = 0.5f * (tapL + tapR);
    float side = 0.5f * (tapL - tapR) * ((0.9f * lushAmount.current + 0.9f) * stereoWidth.current + 0.2f);
    // Width without low-end smear: the side signal loses what lies below 300 Hz.
    sideHighPassState += (side - sideHighPassState) * sideHighPassCoeff;
    side = side - sideHighPassState;

    float wetL = (mid + side) * wetGain * duckGain;
    float wetR = (mid - side) * wetGain * duckGain;

    const float air = airAmount.current * 1.6f;
    wetL = wetL + (wetL - airSplit[0].process(wetL)) * air;
    wetR = wetR + (wetR - airSplit[1].process(wetR)) * air;

    sweepFilter.process(wetL, wetR, sweepPosition.current, sweepResonance.current, sweepRateRadians);

    wetL = dcBlockL.process(wetL);
    wetR = dcBlockR.process(wetR);

    const float mix = wetMix.current;
    outL = (1.0f - mix) * inL + mix * wetL;
    outR = (1.0f - mix) * inR + mix * wetR;
}
} // namespace tondo_reference
