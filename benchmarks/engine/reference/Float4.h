#pragma once

#include <cstdint>

// Four single-precision lanes for the per-sample loops that run the same arithmetic on several independent
// filters (the eight feedback lines, the bloom bands). Every operation is the IEEE single-precision operation
// of the scalar code, lane by lane, with nothing fused or reordered, so a loop written with Float4 gives
// bit-identical results to the scalar loop it replaces. SSE2 on x86-64; plain arrays elsewhere.

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#define TONDO_FLOAT4_SSE2 1
#include <emmintrin.h>
#else
#define TONDO_FLOAT4_SSE2 0
#include <cmath>
#endif

namespace tondo_reference
{

// Fixed-count loops of the per-sample path (4, 8, 15 or 16 steps) are unrolled: their counters would
// otherwise cost as much as their bodies.
#if defined(__clang__)
#define TONDO_UNROLL _Pragma("unroll")
#elif defined(__GNUC__)
#define TONDO_UNROLL _Pragma("GCC unroll 16")
#else
#define TONDO_UNROLL
#endif

#if TONDO_FLOAT4_SSE2

struct Float4
{
    __m128 v;

    static Float4 load(const float* p) { return {_mm_loadu_ps(p)}; }
    static Float4 broadcast(float x) { return {_mm_set1_ps(x)}; }
    static Float4 lanes(float a, float b, float c, float d) { return {_mm_setr_ps(a, b, c, d)}; }
    void store(float* p) const { _mm_storeu_ps(p, v); }
};

struct Int4
{
    __m128i v;

    static Int4 lanes(int a, int b, int c, int d) { return {_mm_setr_epi32(a, b, c, d)}; }
    void store(std::int32_t* p) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
};

inline Float4 operator+(Float4 a, Float4 b)
{
    return {_mm_add_ps(a.v, b.v)};
}
inline Float4 operator-(Float4 a, Float4 b)
{
    return {_mm_sub_ps(a.v, b.v)};
}
inline Float4 operator*(Float4 a, Float4 b)
{
    return {_mm_mul_ps(a.v, b.v)};
}
inline Float4 operator/(Float4 a, Float4 b)
{
    return {_mm_div_ps(a.v, b.v)};
}

inline Float4 abs(Float4 a)
{
    return {_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)};
}

// a - b in the lanes where a >= bound, a elsewhere: a single conditional wrap.
inline Float4 subtractWhereAtLeast(Float4 a, Float4 bound, Float4 b)
{
    const __m128 mask = _mm_cmpge_ps(a.v, bound.v);
    return {_mm_or_ps(_mm_and_ps(mask, _mm_sub_ps(a.v, b.v)), _mm_andnot_ps(mask, a.v))};
}

// Bit i set when lane i is at least bound.
inline int lanesAtLeast(Float4 a, Float4 bound)
{
    return _mm_movemask_ps(_mm_cmpge_ps(a.v, bound.v));
}

// The scalar code's int cast (toward zero) and float cast.
inline Int4 truncate(Float4 a)
{
    return {_mm_cvttps_epi32(a.v)};
}
inline Float4 toFloat(Int4 a)
{
    return {_mm_cvtepi32_ps(a.v)};
}

// Eight floats as four (even, odd) pairs: p[0], p[2], p[4], p[6] and p[1], p[3], p[5], p[7].
inline void loadPairs(const float* p, Float4& even, Float4& odd)
{
    const __m128 lo = _mm_loadu_ps(p);
    const __m128 hi = _mm_loadu_ps(p + 4);
    even.v = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
    odd.v = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
}

inline void storePairs(float* p, Float4 even, Float4 odd)
{
    _mm_storeu_ps(p, _mm_unpacklo_ps(even.v, odd.v));
    _mm_storeu_ps(p + 4, _mm_unpackhi_ps(even.v, odd.v));
}

// first, b[0], b[1], b[2].
inline Float4 shiftInFirst(Float4 b, float first)
{
    return {_mm_move_ss(_mm_shuffle_ps(b.v, b.v, _MM_SHUFFLE(2, 1, 0, 3)), _mm_set_ss(first))};
}

// replacement in the lanes where a equals b, a elsewhere.
inline Float4 replaceWhereEqual(Float4 a, Float4 b, Float4 replacement)
{
    const __m128 mask = _mm_cmpeq_ps(a.v, b.v);
    return {_mm_or_ps(_mm_and_ps(mask, replacement.v), _mm_andnot_ps(mask, a.v))};
}

#else

struct Float4
{
    float v[4];

    static Float4 load(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
    static Float4 broadcast(float x) { return {{x, x, x, x}}; }
    static Float4 lanes(float a, float b, float c, float d) { return {{a, b, c, d}}; }
    void store(float* p) const
    {
        for (int i = 0; i < 4; ++i)
            p[i] = v[i];
    }
};

struct Int4
{
    std::int32_t v[4];

    static Int4 lanes(int a, int b, int c, int d) { return {{a, b, c, d}}; }
    void store(std::int32_t* p) const
    {
        for (int i = 0; i < 4; ++i)
            p[i] = v[i];
    }
};

inline Float4 operator+(Float4 a, Float4 b)
{
    return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}};
}
inline Float4 operator-(Float4 a, Float4 b)
{
    return {{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3]}};
}
inline Float4 operator*(Float4 a, Float4 b)
{
    return {{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}};
}
inline Float4 operator/(Float4 a, Float4 b)
{
    return {{a.v[0] / b.v[0], a.v[1] / b.v[1], a.v[2] / b.v[2], a.v[3] / b.v[3]}};
}

inline Float4 abs(Float4 a)
{
    return {{std::fabs(a.v[0]), std::fabs(a.v[1]), std::fabs(a.v[2]), std::fabs(a.v[3])}};
}

inline Float4 subtractWhereAtLeast(Float4 a, Float4 bound, Float4 b)
{
    Float4 r;
    for (int i = 0; i < 4; ++i)
        r.v[i] = a.v[i] >= bound.v[i] ? a.v[i] - b.v[i] : a.v[i];
    return r;
}

inline int lanesAtLeast(Float4 a, Float4 bound)
{
    int bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= (a.v[i] >= bound.v[i] ? 1 : 0) << i;
    return bits;
}

inline Int4 truncate(Float4 a)
{
    return {{static_cast<std::int32_t>(a.v[0]), static_cast<std::int32_t>(a.v[1]),
             static_cast<std::int32_t>(a.v[2]), static_cast<std::int32_t>(a.v[3])}};
}

inline Float4 toFloat(Int4 a)
{
    return {{static_cast<float>(a.v[0]), static_cast<float>(a.v[1]), static_cast<float>(a.v[2]),
             static_cast<float>(a.v[3])}};
}

inline void loadPairs(const float* p, Float4& even, Float4& odd)
{
    even = {{p[0], p[2], p[4], p[6]}};
    odd = {{p[1], p[3], p[5], p[7]}};
}

inline void storePairs(float* p, Float4 even, Float4 odd)
{
    for (int i = 0; i < 4; ++i)
    {
        p[2 * i] = even.v[i];
        p[2 * i + 1] = odd.v[i];
    }
}

inline Float4 shiftInFirst(Float4 b, float first)
{
    return {{first, b.v[0], b.v[1], b.v[2]}};
}

inline Float4 replaceWhereEqual(Float4 a, Float4 b, Float4 replacement)
{
    Float4 r;
    for (int i = 0; i < 4; ++i)
        r.v[i] = a.v[i] == b.v[i] ? replacement.v[i] : a.v[i];
    return r;
}

#endif

// The scalar fastSin and fastTanh, four lanes at a time (same constants, same operation order).
inline Float4 fastSin4(Float4 x)
{
    const Float4 y = Float4::broadcast(1.2732395f) * x - abs(x) * (Float4::broadcast(0.40528473f) * x);
    return Float4::broadcast(0.225f) * (y * abs(y) - y) + y;
}

inline Float4 fastTanh4(Float4 x)
{
    const Float4 x2 = x * x;
    return x * (x2 + Float4::broadcast(27.0f)) / (Float4::broadcast(9.0f) * x2 + Float4::broadcast(27.0f));
}
} // namespace tondo_reference
