#pragma once

#include "Allpass.h"
#include "BloomBank.h"
#include "DcBlocker.h"
#include "EngineMath.h"
#include "OnePole.h"
#include "PitchShifter.h"
#include "RingDelay.h"
#include "Smoothed.h"
#include "SweepFilter.h"

#include <array>
#include <cmath>
#include <cstdint>

// The stereo reverb: pre-delay, input diffusion, the bloom stage, a send high-pass, an eight-line feedback
// delay network (damping, bass-decay split, modulation, in-loop allpasses, Householder mix, saturation), an
// octave-up shimmer, ducking, a chorus widener, an air shelf, a resonant sweep low-pass, DC blocking and the
// dry/wet mix.
//
// Threads and allocation:
// - prepare allocates; never call it on the audio thread, and never while processBlock or processSample may
//   run.
// - Once per block, on the audio thread, the owner writes the targets and plain settings below (and the
//   lineDamping / sendHighPass coefficients, see dampingCoefficient and sendHighPassCoefficient), then calls
//   updateDelayTimes. processBlock and processSample are audio thread only and never allocate, lock, throw
//   or log.
// - Before the first prepare every buffer is empty: do not process or call updateDelayTimes.
class ReverbEngine
{
public:
    static constexpr int numLines = 8;
    static constexpr int numDiffusers = 4;

    // Nominal line lengths at room size 1: mutually prime-ish spacings from 24 to 102 ms, so echoes never
    // pile up on a common period.
    static constexpr std::array<float, numLines> lineDelaysMs{23.7f, 31.5f, 41.1f, 53.3f,
                                                              67.9f, 79.3f, 89.9f, 101.7f};
    static constexpr std::array<int, numLines> loopAllpassALengths48k{131, 211, 167, 281, 193, 251, 149, 307};
    static constexpr std::array<int, numLines> loopAllpassBLengths48k{73, 113, 89, 151, 97, 137, 79, 127};
    static constexpr std::array<double, numDiffusers> inputDiffuserLengthsL48k{142.0, 107.0, 379.0, 277.0};
    static constexpr std::array<double, numDiffusers> inputDiffuserLengthsR48k{149.0, 113.0, 397.0, 283.0};
    static constexpr std::array<float, numDiffusers> inputDiffuserGains{0.75f, 0.75f, 0.625f, 0.625f};
    // Which output sum each line feeds: lines 0, 3, 5 and 6 the left one. prepare sets lineIsLeft from it.
    static constexpr std::array<bool, numLines> lineSides{true, false, false, true, false, true, true, false};

    ReverbEngine();
    ReverbEngine(const ReverbEngine&) = delete;
    ReverbEngine& operator=(const ReverbEngine&) = delete;

    // The highest rate prepare sizes buffers for: 768 kHz, the top of what audio interfaces offer.
    static constexpr double maxSampleRate = 768000.0;

    // Sizes every buffer for the rate (0 or less, or not a finite number, means 48000; a rate above
    // maxSampleRate is held at it), silences the whole tail, restarts every oscillator and noise generator
    // and snaps every glide to its target. Settings and targets survive. Buffers that already fit keep
    // their storage. Allocates; never call on the audio thread.
    void prepare(double newSampleRate);

    // Line delays and loop gains from roomSize and decaySeconds; they glide in per sample. Call once per
    // block after writing roomSize and decaySeconds (audio thread), and only after prepare.
    void updateDelayTimes();

    // numFrames stereo frames through the whole reverb. Audio thread only; prepare must have run. Each
    // frame's inputs are read before its outputs are written, so the output buffers may be the input buffers.
    void processBlock(const float* inL, const float* inR, float* outL, float* outR, int numFrames);

    // One stereo frame through the whole reverb. Audio thread only; prepare must have run.
    void processSample(float inL, float inR, float& outL, float& outR)
    {
        processBlock(&inL, &inR, &outL, &outR, 1);
    }

    // The per-sample path exists twice with the same output bit for bit: a wide one for CPUs with AVX2,
    // chosen at run time, and the baseline one for any x86-64 CPU. Disallowing the wide path forces the
    // baseline path (for tests and measurements); not while a block is being processed.
    void setWidePathAllowed(bool allowed);
    bool usesWidePath() const { return widePath; }

    // The coefficient rules for the per-block filter writes, at this engine's rate.
    float dampingCoefficient(float frequencyHz) const;
    float sendHighPassCoefficient(float frequencyHz) const;

    double sampleRate = 48000.0;
    float roomSize = 1.0f;         // scale of the line delays (0.3 .. 2 from the processor)
    float decaySeconds = 2.0f;     // time for the loop to fall by 60 dB; must be above 0
    float dampingHz = 6000.0f;     // in-loop low-pass cutoff
    float wetGain = 3.0f;          // fixed make-up gain of the wet signal
    float sendHighPassHz = 120.0f; // high-pass cutoff in front of the network
    float smoothingCoeff = 0.01f;  // per-sample step of every glide (10 ms)

    Smoothed wetMix{0.3f};
    Smoothed stereoWidth{1.0f};
    Smoothed modDepth{4.0f}; // line delay swing in samples at modReferenceLength
    Smoothed predelayMs{18.0f};
    Smoothed bassDecay{0.85f};
    Smoothed duckAmount{0.0f};
    float duckEnvelope = 0.0f;
    float duckAttackCoeff = 0.05f;
    float duckReleaseCoeff = 0.001f;
    Smoothed freezeAmount{0.0f};
    Smoothed saturation{0.0f};
    Smoothed lushAmount{0.0f};
    Smoothed airAmount{0.0f};
    Smoothed sweepPosition{1.0f};
    Smoothed sweepResonance{0.3f};
    float sweepRateRadians = 0.0f;
    float sideHighPassState = 0.0f;
    float sideHighPassCoeff = 0.0f;
    float modReferenceLength = 2880.0f;

    std::array<RingDelay, numLines> lines;
    std::array<OnePole, numLines> lineDamping;
    std::array<Allpass, numDiffusers> inputDiffusersL;
    std::array<Allpass, numDiffusers> inputDiffusersR;
    std::array<Allpass, numLines> loopAllpassA;
    std::array<Allpass, numLines> loopAllpassB;
    std::array<OnePole, 2> sendHighPass;
    std::array<OnePole, numLines> bassSplit;
    std::array<OnePole, 2> airSplit;
    DcBlocker dcBlockL;
    DcBlocker dcBlockR;
    RingDelay predelayL;
    RingDelay predelayR;
    BloomBank bloomL;
    BloomBank bloomR;
    PitchShifter shimmer;
    RingDelay chorusL;
    RingDelay chorusR;
    float chorusPhase = 0.0f;
    float chorusIncrement = 0.0f;
    float chorusBaseDelay = 0.0f;
    float chorusDepth = 0.0f;
    SweepFilter sweepFilter;
    Smoothed shimmerAmount{0.0f};
    float shimmerFeedback = 0.0f;
    std::array<bool, numLines> lineIsLeft{};
    std::array<float, numLines> lineDelayCurrent{};
    std::array<float, numLines> lineGainCurrent{};
    std::array<float, numLines> lineDelayTarget{};
    std::array<float, numLines> lineGainTarget{};
    // Added to each line's read delay: 0 unless frozen; a frozen line reads at whole samples (see
    // stepWholeSampleOffsets).
    std::array<float, numLines> lineWholeSampleOffset{};
    std::array<float, numLines> lfoIncrement{};
    std::array<float, numLines> lfoPhase{};
    std::array<float, numLines> inputSign{};
    std::array<float, numLines> loopAllpassALength{};
    std::array<float, numLines> loopAllpassBLength{};
    std::array<float, numLines> loopAllpassBIncrement{};
    std::array<float, numLines> loopAllpassBPhase{};
    float loopAllpassBModDepth = 12.0f;
    std::array<std::uint32_t, numLines> noiseState{};
    std::array<float, numLines> noisePhase{};
    std::array<float, numLines> noiseIncrement{};
    std::array<float, numLines> noiseFrom{};
    std::array<float, numLines> noiseTo{};

private:
    bool widePath = false;
};

// The two instruction-set paths of ReverbEngine::processBlock (ReverbEngineBaselinePath.cpp,
// ReverbEngineWidePath.cpp). The wide one may only run where wideProcessingSupported() is true.
void processFramesOnBaselinePath(ReverbEngine& engine, const float* inL, const float* inR, float* outL,
                                 float* outR, int numFrames);
void processFramesOnWidePath(ReverbEngine& engine, const float* inL, const float* inR, float* outL,
                             float* outR, int numFrames);
bool wideProcessingSupported();
