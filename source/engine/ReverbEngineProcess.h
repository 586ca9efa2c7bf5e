#pragma once

// The per-sample path of ReverbEngine, kept in a header so that a caller's sample loop can inline it.
// Included by ReverbEngine.h only.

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
    predelayMs.step(k);
    stereoWidth.step(k);
    modDepth.step(k);
    bassDecay.step(k);
    shimmerAmount.step(k);
    duckAmount.step(k);
    freezeAmount.step(k);
    saturation.step(k);
    lushAmount.step(k);
    airAmount.step(k);
    sweepPosition.step(k);
    sweepResonance.step(k);
    for (int i = 0; i < numLines; ++i)
    {
        lineDelayCurrent[i] = (lineDelayTarget[i] - lineDelayCurrent[i]) * k + lineDelayCurrent[i];
        lineGainCurrent[i] = (lineGainTarget[i] - lineGainCurrent[i]) * k + lineGainCurrent[i];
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

    for (auto& diffuser : inputDiffusersL)
        left = diffuser.process(left);
    for (auto& diffuser : inputDiffusersR)
        right = diffuser.process(right);

    const float bL = bloomL.processSample(left);
    const float hpL = bL - sendHighPass[0].process(bL);
    const float bR = bloomR.processSample(right);
    const float hpR = bR - sendHighPass[1].process(bR);

    // F blends every loop element toward a lossless, input-free, unmodulated loop.
    const float F = freezeAmount.current;
    const float oneMinusF = 1.0f - F;
    const float modScale = oneMinusF * modDepth.current;
    const float B = bassDecay.current;
    const float bassFactor = B + (1.0f - B) * F - 1.0f;

    std::array<float, numLines> v;
    for (int i = 0; i < numLines; ++i)
    {
        lfoPhase[i] += lfoIncrement[i];
        if (lfoPhase[i] >= enginePi)
            lfoPhase[i] -= engineTwoPi;

        noisePhase[i] += noiseIncrement[i];
        if (noisePhase[i] >= 1.0f)
        {
            noisePhase[i] -= 1.0f;
            noiseFrom[i] = noiseTo[i];
            noiseTo[i] = nextNoise(noiseState[i]);
        }
        const float t = noisePhase[i];
        const float noise = noiseFrom[i] + (noiseTo[i] - noiseFrom[i]) * t * t * (3.0f - 2.0f * t);

        // Longer lines swing further, so every line detunes by about the same amount.
        const float m = (0.75f * fastSin(lfoPhase[i]) + 0.25f * noise) *
                        (lineDelayCurrent[i] / modReferenceLength) * modScale;
        const float o = lines[i].readCubic(lineDelayCurrent[i] + m);

        if (lineIsLeft[i])
            leftSum += o;
        else
            rightSum += o;

        const float lp = lineDamping[i].process(o);
        const float d = lp + (o - lp) * F;
        const float b = bassSplit[i].process(d);
        const float y = d + bassFactor * b;
        const float G = lineGainCurrent[i];
        const float f = (G + (1.0f - G) * F) * y;

        const float a = loopAllpassA[i].process(f, loopAllpassALength[i]);
        loopAllpassBPhase[i] += loopAllpassBIncrement[i];
        if (loopAllpassBPhase[i] >= enginePi)
            loopAllpassBPhase[i] -= engineTwoPi;
        v[i] = loopAllpassB[i].process(a, loopAllpassBLength[i] + fastSin(loopAllpassBPhase[i]) * oneMinusF *
                                                                      loopAllpassBModDepth);
    }
    leftSum *= 0.25f;
    rightSum *= 0.25f;

    // Householder reflection I - (2/8) J: every line feeds every other with equal weight and no energy is
    // lost.
    float S = 0.0f;
    for (int i = 0; i < numLines; ++i)
        S += v[i];
    const float M = 2.0f * S * 0.125f;

    // fastTanh(1.3 u) / 1.3 has unit slope at 0, so the blend only softens large values.
    const float sat = saturation.current;
    const bool saturate = sat > 0.001f;

    const float inLeft = 0.85f * hpL + 0.15f * hpR;
    const float inRight = 0.15f * hpL + 0.85f * hpR;
    const float shimmerIn = 0.7f * shimmerFeedback;
    for (int i = 0; i < numLines; ++i)
    {
        float u = v[i] - M;
        if (saturate)
            u += (fastTanh(1.3f * u) * 0.7692308f - u) * sat;
        const float s = lineIsLeft[i] ? inLeft : inRight;
        // The tiny offset keeps recirculating values out of the denormal range.
        lines[i].write((shimmerIn + 0.5f * s) * oneMinusF * inputSign[i] + u + 1e-20f);
    }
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
