/*
 * Prepares the reverb engine for a sample rate and picks its per-sample path. prepare clamps the
 * rate, sizes every delay ring to a power of two and derives oscillator, filter and smoothing
 * coefficients from the rate. It then calls updateDelayTimes, snaps line delays, gains and
 * smoothed parameters to their targets so the first block has no glide, and clears filter states.
 * processBlock hands each block to the wide or baseline frame loop, and widePath is true only on a
 * CPU that supports the wide path.
 */
#include "ReverbEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
// Fills a ring with zeros at a power-of-two length. vector::assign keeps the storage when it is large enough,
// so preparing again at the same or a lower rate allocates nothing.
template <typename Ring> void prepareRing(Ring& ring, int neededLength)
{
    // For example, a needed length of 1000 gives a 1024-sample ring with mask 1023, so reads and
    // writes wrap with a single AND.
    const int length = nextPow2(neededLength);
    ring.buffer.assign(static_cast<std::size_t>(length), 0.0f);
    ring.mask = length - 1;
    ring.writeIndex = 0;
}
} // namespace

// These 0.7 gains hold only until prepare, which overwrites every diffuser gain with
// inputDiffuserGains.
ReverbEngine::ReverbEngine() : widePath(wideProcessingSupported())
{
    for (auto& diffuser : inputDiffusersL)
        diffuser.gain = 0.7f;
    for (auto& diffuser : inputDiffusersR)
        diffuser.gain = 0.7f;
}

void ReverbEngine::setWidePathAllowed(bool allowed)
{
    // Allowing the wide path never turns it on where the CPU lacks support.
    widePath = allowed && wideProcessingSupported();
}

void ReverbEngine::processBlock(const float* inL, const float* inR, float* outL, float* outR, int numFrames)
{
    if (widePath)
        processFramesOnWidePath(*this, inL, inR, outL, outR, numFrames);
    else
        processFramesOnBaselinePath(*this, inL, inR, outL, outR, numFrames);
}

float ReverbEngine::dampingCoefficient(float frequencyHz) const
{
    const float fsf = static_cast<float>(sampleRate);
    // The clamp keeps the corner between 20 Hz and 0.49 fs: at 48000 a request for 30000 Hz
    // becomes 23520 Hz.
    return onePoleCoefficient(clampTo(frequencyHz, 20.0f, 0.49f * fsf), fsf);
}

float ReverbEngine::sendHighPassCoefficient(float frequencyHz) const
{
    const float fsf = static_cast<float>(sampleRate);
    return onePoleCoefficient(clampTo(frequencyHz, 5.0f, 0.49f * fsf), fsf);
}

void ReverbEngine::prepare(double newSampleRate)
{
    // A rate that is zero, negative or not finite falls back to 48000, and any rate above
    // maxSampleRate is capped, which also bounds every ring length below.
    sampleRate = std::isfinite(newSampleRate) && newSampleRate > 0.0 ? std::min(newSampleRate, maxSampleRate)
                                                                     : 48000.0;
    const double fs = sampleRate;
    const float fsf = static_cast<float>(fs);

    const float lineDampingCoeff = dampingCoefficient(dampingHz);
    for (int i = 0; i < numLines; ++i)
    {
        // 2.2 times the nominal length leaves room for room size 2 plus the modulation swing.
        const double lineSeconds = static_cast<double>(lineDelaysMs[i] * 0.001f);
        // For a 50 ms line at 48000: 0.05 x 48000 x 2.2 = 5280, plus 12 is 5292, so the ring holds
        // 8192 samples.
        prepareRing(lines[i], 12 + static_cast<int>(lineSeconds * fs * static_cast<double>(2.2f)));
        lineDamping[i].coeff = lineDampingCoeff;
        lfoIncrement[i] = static_cast<float>((0.21 + 0.071 * i) * engineTwoPiDouble / fs);
        lfoPhase[i] = wrapPi(static_cast<float>(0.6 * i));
        inputSign[i] = (i % 2 == 0) ? 1.0f : -1.0f;

        // Golden-ratio seed spacing keeps the eight generators uncorrelated.
        noiseState[i] = 0x3C6EF36Au - static_cast<std::uint32_t>(i) * 0x61C88647u;
        noisePhase[i] = 0.0f;
        noiseIncrement[i] = static_cast<float>((0.7 + 0.13 * i) / fs);
        // Two values are drawn up front so the first noise segment already runs from noiseFrom to
        // noiseTo.
        noiseFrom[i] = nextNoise(noiseState[i]);
        noiseTo[i] = nextNoise(noiseState[i]);
    }

    for (int k = 0; k < numDiffusers; ++k)
    {
        for (auto* side : {&inputDiffusersL, &inputDiffusersR})
        {
            const double length48k =
                side == &inputDiffusersL ? inputDiffuserLengthsL48k[k] : inputDiffuserLengthsR48k[k];
            // Lengths are given at 48 kHz and scale with the rate: 480 samples become 960 at
            // 96000. The ring gets 6 samples of headroom.
            const int n = static_cast<int>(length48k * fs / 48000.0);
            Allpass& diffuser = (*side)[k];
            prepareRing(diffuser, n + 6);
            diffuser.delaySamples = n;
            diffuser.gain = inputDiffuserGains[k];
        }
    }

    // Twelve samples of swing at 48 kHz, scaled with the rate; ring B is sized for its length plus
    // this swing.
    loopAllpassBModDepth = fsf * 12.0f / 48000.0f;
    for (int i = 0; i < numLines; ++i)
    {
        loopAllpassALength[i] = static_cast<float>(loopAllpassALengths48k[i]) * fsf / 48000.0f;
        loopAllpassBLength[i] = static_cast<float>(loopAllpassBLengths48k[i]) * fsf / 48000.0f;
        prepareRing(loopAllpassA[i], static_cast<int>(loopAllpassALength[i]) + 20);
        loopAllpassA[i].gain = 0.7f;
        prepareRing(loopAllpassB[i], static_cast<int>(loopAllpassBLength[i] + loopAllpassBModDepth) + 20);
        loopAllpassB[i].gain = 0.5f;
        loopAllpassBIncrement[i] = static_cast<float>((0.9 + 0.05 * i) * engineTwoPiDouble / fs);
        loopAllpassBPhase[i] = wrapPi(static_cast<float>(1.7 * i));
    }

    prepareRing(predelayL, 12 + static_cast<int>(0.25 * fs));
    prepareRing(predelayR, 12 + static_cast<int>(0.25 * fs));

    bloomL.prepare(fs);
    bloomR.prepare(fs);

    shimmer.prepare(fs);

    prepareRing(chorusL, 12 + static_cast<int>(0.06 * fs));
    prepareRing(chorusR, 12 + static_cast<int>(0.06 * fs));
    chorusPhase = 0.0f;
    chorusIncrement = static_cast<float>(engineTwoPiDouble * 0.16 / fs);
    chorusBaseDelay = static_cast<float>(0.008 * fs);
    chorusDepth = static_cast<float>(0.005 * fs);

    sweepFilter.sweepPhase = 0.0f;
    sweepFilter.driftPhase = 0.0f;
    sweepFilter.countdown = 0;
    sweepFilter.sampleRate = fs;
    sweepFilter.driftIncrement = static_cast<float>(engineTwoPiDouble * 5.5 / fs);

    // A corner near 6 Hz.
    dcBlockL.r = 1.0f - engineTwoPi * 6.0f / fsf;
    // r = 1 - 2 pi x 6 / fs, about 0.99921 at 48000.
    dcBlockR.r = 1.0f - engineTwoPi * 6.0f / fsf;

    const float sendCoeff = sendHighPassCoefficient(sendHighPassHz);
    sendHighPass[0].coeff = sendCoeff;
    sendHighPass[1].coeff = sendCoeff;

    const float nyquistGuard = 0.49f * fsf;
    // Capping at 0.49 fs keeps the 350 Hz and 4500 Hz splits below Nyquist at very low rates.
    const float bassCoeff = onePoleCoefficient(nyquistGuard < 350.0f ? nyquistGuard : 350.0f, fsf);
    for (auto& split : bassSplit)
        split.coeff = bassCoeff;
    const float airCoeff = onePoleCoefficient(nyquistGuard < 4500.0f ? nyquistGuard : 4500.0f, fsf);
    for (auto& split : airSplit)
        split.coeff = airCoeff;

    lineIsLeft = lineSides;

    // Per-sample one-pole coefficients for time constants of 10 ms, 5 ms and 200 ms: at 48000 the
    // 10 ms one is 1 - exp(-1/480), about 0.00208.
    smoothingCoeff = 1.0f - std::exp(-1.0f / (0.01f * fsf));
    duckAttackCoeff = 1.0f - std::exp(-1.0f / (0.005f * fsf));
    duckReleaseCoeff = 1.0f - std::exp(-1.0f / (0.2f * fsf));
    sideHighPassCoeff = onePoleCoefficient(300.0f, fsf);
    modReferenceLength = 0.0617f * fsf;

    // Must follow the ring and allpass setup above: updateDelayTimes reads each line's mask and
    // both allpass lengths.
    updateDelayTimes();
    lineDelayCurrent = lineDelayTarget;
    lineGainCurrent = lineGainTarget;
    lineWholeSampleOffset.fill(0.0f);

    for (Smoothed* s :
         {&wetMix, &stereoWidth, &modDepth, &predelayMs, &bassDecay, &shimmerAmount, &duckAmount,
          &freezeAmount, &saturation, &lushAmount, &airAmount, &sweepPosition, &sweepResonance})
        s->current = s->target;

    for (auto& filter : lineDamping)
        filter.state = 0.0f;
    for (auto& filter : sendHighPass)
        filter.state = 0.0f;
    for (auto& filter : bassSplit)
        filter.state = 0.0f;
    for (auto& filter : airSplit)
        filter.state = 0.0f;
    bloomL.splitState.fill(0.0f);
    bloomR.splitState.fill(0.0f);
    std::fill(shimmer.buffer.begin(), shimmer.buffer.end(), 0.0f);
    shimmer.phase = shimmer.windowLength;
    shimmer.tone1 = 0.0f;
    shimmer.tone2 = 0.0f;
    chorusPhase = 0.0f;
    sweepFilter.state.fill(0.0f);
    sweepFilter.lastSampleBypassed = false; // cleared states are the steady state of the silence that follows
    sweepFilter.sweepPhase = 0.0f;
    sweepFilter.driftPhase = 0.0f;
    sweepFilter.countdown = 0;
    dcBlockL.x1 = dcBlockL.y1 = 0.0f;
    dcBlockR.x1 = dcBlockR.y1 = 0.0f;
    shimmerFeedback = 0.0f;
    duckEnvelope = 0.0f;
    sideHighPassState = 0.0f;
}

void ReverbEngine::updateDelayTimes()
{
    const float fsf = static_cast<float>(sampleRate);
    for (int i = 0; i < numLines; ++i)
    {
        float d = lineDelaysMs[i] * 0.001f * fsf * roomSize;
        // Eight samples of the ring stay free beyond the longest delay a line may take.
        const float longest = static_cast<float>(lines[i].mask + 1 - 8);
        // The negated test also catches a delay that is not a number, which becomes 4 samples.
        if (!(d >= 4.0f))
            d = 4.0f;
        else if (longest < d)
            d = longest;
        lineDelayTarget[i] = d;

        // One pass around the line takes d samples plus the two allpass delays; the gain makes whatever
        // circulates lose 60 dB in decaySeconds.
        const float passSeconds = (d + loopAllpassALength[i] + loopAllpassBLength[i]) / fsf;
        // 10^(-3 x pass / decay) loses 60 dB over decaySeconds: a 0.05 s pass with a 2 s decay
        // gives 10^-0.075, about 0.841 per pass.
        lineGainTarget[i] = std::pow(10.0f, passSeconds * -3.0f / decaySeconds);
    }
}
