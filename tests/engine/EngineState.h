/*
 * Asserts that two ReverbEngine instances hold identical state member by member, so a test can
 * require that two engines will produce the same output from here on. Ring buffers are compared by
 * contents, mask and write index, and smoothed parameters by current and target. Filter blocks are
 * compared by coefficient and state. Every comparison is exact, so a difference in the last bit of
 * any float fails, and so does a NaN on either side.
 */
#pragma once

#include "ReverbEngine.h"

#include <gtest/gtest.h>

// Compares every member of two engines that can affect what they output, buffers included.
inline void expectSameRing(const std::vector<float>& a, int maskA, int writeA, const std::vector<float>& b,
                           int maskB, int writeB, const char* what)
{
    // std::vector equality checks the size as well as every sample, so rings of different lengths
    // fail here too.
    EXPECT_EQ(a, b) << what;
    EXPECT_EQ(maskA, maskB) << what;
    EXPECT_EQ(writeA, writeB) << what;
}

// A glide in progress shows as current differing from target, so both must match for two engines
// to glide alike.
inline void expectSameSmoothed(const Smoothed& a, const Smoothed& b, const char* what)
{
    EXPECT_EQ(a.current, b.current) << what;
    EXPECT_EQ(a.target, b.target) << what;
}

inline void expectSameEngineState(const ReverbEngine& a, const ReverbEngine& b)
{
// #member turns the argument into text, so each failure names its member, for example lines[i] or
// sweepFilter.state. The macros are undefined at the end so that they do not leak into files that
// include this header.
#define TONDO_SAME(member) EXPECT_EQ(a.member, b.member) << #member
#define TONDO_SAME_SMOOTHED(member) expectSameSmoothed(a.member, b.member, #member)
// Expands to member.buffer, member.mask and member.writeIndex, so it fits any member that has
// those three fields.
#define TONDO_SAME_RING(member)                                                                              \
    expectSameRing(a.member.buffer, a.member.mask, a.member.writeIndex, b.member.buffer, b.member.mask,      \
                   b.member.writeIndex, #member)
    TONDO_SAME(sampleRate);
    TONDO_SAME(roomSize);
    TONDO_SAME(decaySeconds);
    TONDO_SAME(dampingHz);
    TONDO_SAME(wetGain);
    TONDO_SAME(sendHighPassHz);
    TONDO_SAME(smoothingCoeff);
    TONDO_SAME_SMOOTHED(wetMix);
    TONDO_SAME_SMOOTHED(stereoWidth);
    TONDO_SAME_SMOOTHED(modDepth);
    TONDO_SAME_SMOOTHED(predelayMs);
    TONDO_SAME_SMOOTHED(bassDecay);
    TONDO_SAME_SMOOTHED(duckAmount);
    TONDO_SAME(duckEnvelope);
    TONDO_SAME(duckAttackCoeff);
    TONDO_SAME(duckReleaseCoeff);
    TONDO_SAME_SMOOTHED(freezeAmount);
    TONDO_SAME_SMOOTHED(saturation);
    TONDO_SAME_SMOOTHED(lushAmount);
    TONDO_SAME_SMOOTHED(airAmount);
    TONDO_SAME_SMOOTHED(sweepPosition);
    TONDO_SAME_SMOOTHED(sweepResonance);
    TONDO_SAME(sweepRateRadians);
    TONDO_SAME(sideHighPassState);
    TONDO_SAME(sideHighPassCoeff);
    TONDO_SAME(modReferenceLength);
    // SCOPED_TRACE adds the line index to every failure in this iteration, since the stringized
    // names read lines[i] rather than a number.
    for (int i = 0; i < ReverbEngine::numLines; ++i)
    {
        SCOPED_TRACE(testing::Message() << "line " << i);
        TONDO_SAME_RING(lines[i]);
        TONDO_SAME(lineDamping[i].coeff);
        TONDO_SAME(lineDamping[i].state);
        TONDO_SAME_RING(loopAllpassA[i]);
        TONDO_SAME(loopAllpassA[i].gain);
        TONDO_SAME(loopAllpassA[i].delaySamples);
        TONDO_SAME_RING(loopAllpassB[i]);
        TONDO_SAME(loopAllpassB[i].gain);
        TONDO_SAME(loopAllpassB[i].delaySamples);
        TONDO_SAME(bassSplit[i].coeff);
        TONDO_SAME(bassSplit[i].state);
    }
    for (int k = 0; k < ReverbEngine::numDiffusers; ++k)
    {
        SCOPED_TRACE(testing::Message() << "diffuser " << k);
        TONDO_SAME_RING(inputDiffusersL[k]);
        TONDO_SAME(inputDiffusersL[k].gain);
        TONDO_SAME(inputDiffusersL[k].delaySamples);
        TONDO_SAME_RING(inputDiffusersR[k]);
        TONDO_SAME(inputDiffusersR[k].gain);
        TONDO_SAME(inputDiffusersR[k].delaySamples);
    }
    for (int c = 0; c < 2; ++c)
    {
        TONDO_SAME(sendHighPass[c].coeff);
        TONDO_SAME(sendHighPass[c].state);
        TONDO_SAME(airSplit[c].coeff);
        TONDO_SAME(airSplit[c].state);
    }
    // Pointers to members let one loop body cover both channels' DC blockers. x1 and y1 are the
    // blocker's previous input and output, and r is its pole radius.
    for (auto dc : {&ReverbEngine::dcBlockL, &ReverbEngine::dcBlockR})
    {
        EXPECT_EQ((a.*dc).x1, (b.*dc).x1);
        EXPECT_EQ((a.*dc).y1, (b.*dc).y1);
        EXPECT_EQ((a.*dc).r, (b.*dc).r);
    }
    TONDO_SAME_RING(predelayL);
    TONDO_SAME_RING(predelayR);
    // The same pattern covers the two bloom banks: their rate, split coefficients and states,
    // current and target gains, and glide coefficient.
    for (auto bank : {&ReverbEngine::bloomL, &ReverbEngine::bloomR})
    {
        EXPECT_EQ((a.*bank).sampleRate, (b.*bank).sampleRate);
        EXPECT_EQ((a.*bank).splitCoeff, (b.*bank).splitCoeff);
        EXPECT_EQ((a.*bank).splitState, (b.*bank).splitState);
        EXPECT_EQ((a.*bank).gain, (b.*bank).gain);
        EXPECT_EQ((a.*bank).gainTarget, (b.*bank).gainTarget);
        EXPECT_EQ((a.*bank).gainSmoothingCoeff, (b.*bank).gainSmoothingCoeff);
    }
    // The shimmer ring keeps a size rather than a mask, so size - 1 is passed where expectSameRing
    // takes the mask.
    expectSameRing(a.shimmer.buffer, a.shimmer.size - 1, a.shimmer.writeIndex, b.shimmer.buffer,
                   b.shimmer.size - 1, b.shimmer.writeIndex, "shimmer");
    TONDO_SAME(shimmer.windowLength);
    TONDO_SAME(shimmer.phase);
    TONDO_SAME(shimmer.ratio);
    TONDO_SAME(shimmer.toneCoeff);
    TONDO_SAME(shimmer.tone1);
    TONDO_SAME(shimmer.tone2);
    TONDO_SAME_RING(chorusL);
    TONDO_SAME_RING(chorusR);
    TONDO_SAME(chorusPhase);
    TONDO_SAME(chorusIncrement);
    TONDO_SAME(chorusBaseDelay);
    TONDO_SAME(chorusDepth);
    TONDO_SAME(sweepFilter.state);
    TONDO_SAME(sweepFilter.sweepPhase);
    TONDO_SAME(sweepFilter.driftPhase);
    TONDO_SAME(sweepFilter.driftIncrement);
    TONDO_SAME(sweepFilter.sampleRate);
    TONDO_SAME(sweepFilter.countdown);
    TONDO_SAME(sweepFilter.lastSampleBypassed);
    // The sweep filter's coefficient sets are left out: prepare does not touch them, and the filter
    // recomputes both before it uses them (its countdown is 0 after prepare).
    TONDO_SAME_SMOOTHED(shimmerAmount);
    TONDO_SAME(shimmerFeedback);
    TONDO_SAME(lineIsLeft);
    TONDO_SAME(lineDelayCurrent);
    TONDO_SAME(lineGainCurrent);
    TONDO_SAME(lineDelayTarget);
    TONDO_SAME(lineGainTarget);
    TONDO_SAME(lineWholeSampleOffset);
    TONDO_SAME(lfoIncrement);
    TONDO_SAME(lfoPhase);
    TONDO_SAME(inputSign);
    TONDO_SAME(loopAllpassALength);
    TONDO_SAME(loopAllpassBLength);
    TONDO_SAME(loopAllpassBIncrement);
    TONDO_SAME(loopAllpassBPhase);
    TONDO_SAME(loopAllpassBModDepth);
    TONDO_SAME(noiseState);
    TONDO_SAME(noisePhase);
    TONDO_SAME(noiseIncrement);
    TONDO_SAME(noiseFrom);
    TONDO_SAME(noiseTo);
#undef TONDO_SAME
#undef TONDO_SAME_SMOOTHED
#undef TONDO_SAME_RING
}
