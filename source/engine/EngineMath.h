#pragma once

#include <cmath>
#include <cstdint>

// Single-precision helpers shared by every part of the reverb engine. All of them are pure, allocation-free
// and safe to call on the audio thread.

// For the small per-sample operations of the building blocks, which the per-sample path must inline even
// where the compiler's size estimate would not.
#if defined(__GNUC__)
#define TONDO_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define TONDO_ALWAYS_INLINE inline
#endif

constexpr float enginePi = 3.1415927f;
constexpr float engineTwoPi = 6.2831855f;

// Oscillator rates are derived in double precision from the sample rate, with this constant for 2 pi.
constexpr double engineTwoPiDouble = 6.2831853;

// Limits x to lo .. hi. The lower bound is tested first, so lo wins when the bounds cross, and a value that
// is not a number passes through unchanged (both comparisons are false).
inline float clampTo(float x, float lo, float hi)
{
    if (x < lo)
        return lo;
    return hi < x ? hi : x;
}

// xorshift32 (shifts 13, 17, 5): advances state and returns it as a value in -1 .. 1. A seeded generator
// makes every render repeat exactly; a non-zero state never becomes zero.
inline float nextNoise(std::uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(static_cast<std::int32_t>(state)) * 4.656612873077392578125e-10f; // 2^-31
}

// Parabolic sine for x in -pi .. pi with one refinement step: within 0.0011 of sin over the whole range and
// exactly 1 at pi/2. Good enough for modulation oscillators, where the error only reshapes a slow wobble.
inline float fastSin(float x)
{
    const float y = 1.2732395f * x - std::fabs(x) * (0.40528473f * x);
    return 0.225f * (y * std::fabs(y) - y) + y;
}

// Rational tanh approximation: exact at 0, 1 at x = 3. Not bounded above 3 (about x/9 for large x): callers
// that need a hard limit must clamp.
inline float fastTanh(float x)
{
    const float x2 = x * x;
    return x * (x2 + 27.0f) / (9.0f * x2 + 27.0f);
}

// Brings a phase into -pi .. pi (pi excluded). Meant for start phases; each loop runs once per 2 pi of
// excess.
inline float wrapPi(float x)
{
    while (x >= enginePi)
        x -= engineTwoPi;
    while (x < -enginePi)
        x += engineTwoPi;
    return x;
}

// Smallest power of two that is not below n, and never less than 2: ring lengths wrap with a mask.
// Never more than 2^30 either, the largest power of two an int holds: callers that need more get
// less, and no doubling ever overflows.
inline int nextPow2(int n)
{
    constexpr int largest = 1 << 30;
    int length = 2;
    while (length < n && length < largest)
        length *= 2;
    return length;
}
