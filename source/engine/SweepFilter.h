#pragma once

#include "EngineMath.h"

#include <array>
#include <cstdint>

// Resonant low-pass on the wet signal. Per channel, two trapezoidal state-variable low-passes run in
// parallel, tuned about 3 % apart and pushed in opposite directions by a slow 5.5 Hz drift, then mixed 62/38:
// the beating between the two keeps a high resonance from ringing as one static whistle. The position maps to
// 150 Hz .. 18 kHz on an exponential scale; a positive rate adds a triangle sweep of up to 3.5 octaves. The
// owner (ReverbEngine::prepare) sets the rate-dependent fields and clears the state. Audio thread only.
struct SweepFilter
{
    std::array<float, 8> state{}; // ic1, ic2 of: left set A, right set A, left set B, right set B
    float sweepPhase = 0.0f;      // 0 .. 2 pi
    float driftPhase = 0.0f;
    float driftIncrement = 0.0f;
    double sampleRate = 48000.0;
    int countdown = 0; // samples until the next coefficient update; 0 forces one on the next sample
    std::array<float, 3> coeffA{0.0f, 0.0f, 0.0f};
    std::array<float, 3> coeffB{1.0f, 0.0f, 0.0f};
    bool lastSampleBypassed = false; // the states belong to a signal from before a bypass

    // Filters left and right in place. Position 0 .. 1 (1 = open), resonance 0 .. 1, rate in radians of sweep
    // phase per sample (0 or less: no sweep). Fully open without a sweep it is bypassed: the samples pass and
    // it only notes that they did, so that on engaging again it starts from the signal as it is (settleOn).
    TONDO_ALWAYS_INLINE void process(float& left, float& right, float position, float resonance, float rate)
    {
        const bool resumes = lastSampleBypassed;
        if (advanceControls(position, resonance, rate) == Step::bypassed)
            return;
        if (resumes)
            settleOn(left, right);
        filter(left, right);
    }

    // What the controls did for one sample: nothing, since the filter is bypassed (the sample passes); moved
    // the phases, so the sample goes through the filter with the coefficients it had; or moved the phases and
    // recomputed the coefficients, which the sample goes through.
    enum class Step : std::int8_t
    {
        bypassed,
        filters,
        filtersWithNewCoefficients,
    };

    // The controls half of process, for a caller that runs the controls of many samples ahead of the
    // filtering (they depend on no sample value): moves the phases and, every 16 samples, the coefficients.
    // Such a caller settles the states itself on the first sample that it filters after a bypassed one.
    TONDO_ALWAYS_INLINE Step advanceControls(float position, float resonance, float rate)
    {
        if (position >= 0.999f && !(rate > 0.0f))
        {
            lastSampleBypassed = true;
            return Step::bypassed;
        }
        lastSampleBypassed = false;
        return advance(position, resonance, rate) ? Step::filtersWithNewCoefficients : Step::filters;
    }

    // Engaging from bypass: the states held from before the bypass (or cleared by prepare) belong to another
    // moment, and the output would jump to wherever they lead. Instead every stage starts from the steady
    // state of the sample it is about to take, its low-pass output equal to it and its band-pass output 0, so
    // the output continues the signal.
    void settleOn(float left, float right)
    {
        for (int first : {0, 4})
        {
            state[first] = 0.0f;
            state[first + 1] = left;
            state[first + 2] = 0.0f;
            state[first + 3] = right;
        }
    }

private:
    // One sample of each channel through the states, with the coefficient sets in force.
    TONDO_ALWAYS_INLINE void filter(float& left, float& right)
    {
        left = filterChannel(left, 0);
        right = filterChannel(right, 2);
    }

    // The phases move every processed sample; the coefficients follow every 16. True when they did.
    bool advance(float position, float resonance, float rate)
    {
        if (rate > 0.0f)
        {
            sweepPhase += rate;
            if (sweepPhase > engineTwoPi)
                sweepPhase -= engineTwoPi;
        }
        driftPhase += driftIncrement;
        if (driftPhase > engineTwoPi)
            driftPhase -= engineTwoPi;

        countdown -= 1;
        if (countdown > 0)
            return false;
        countdown = 16;
        updateCoefficients(position, resonance, rate);
        return true;
    }

    void updateCoefficients(float position, float resonance, float rate);

    static float svfStep(float x, float& ic1, float& ic2, const std::array<float, 3>& a)
    {
        const float d = x - ic2;
        const float band = a[0] * ic1 + a[1] * d;
        const float low = ic2 + a[1] * ic1 + a[2] * d;
        ic1 = 2.0f * band - ic1;
        ic2 = 2.0f * low - ic2;
        return low;
    }

    float filterChannel(float x, int first)
    {
        const int firstB = first + 4;
        const float lowB = svfStep(x, state[firstB], state[firstB + 1], coeffB);
        const float lowA = svfStep(x, state[first], state[first + 1], coeffA);
        return lowA * 0.62f + lowB * 0.38f;
    }
};
