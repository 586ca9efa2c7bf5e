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
#include <cstring>
#endif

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
    static constexpr int width = 4;
    __m128 v;

    static Float4 load(const float* p) { return {_mm_loadu_ps(p)}; }
    static Float4 broadcast(float x) { return {_mm_set1_ps(x)}; }
    static Float4 lanes(float a, float b, float c, float d) { return {_mm_setr_ps(a, b, c, d)}; }
    void store(float* p) const { _mm_storeu_ps(p, v); }
};

struct Int4
{
    __m128i v;

    static Int4 load(const std::int32_t* p) { return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))}; }
    static Int4 broadcast(int x) { return {_mm_set1_epi32(x)}; }
    static Int4 lanes(int a, int b, int c, int d) { return {_mm_setr_epi32(a, b, c, d)}; }
    void store(std::int32_t* p) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
};

inline Int4 operator+(Int4 a, Int4 b)
{
    return {_mm_add_epi32(a.v, b.v)};
}
inline Int4 operator-(Int4 a, Int4 b)
{
    return {_mm_sub_epi32(a.v, b.v)};
}
inline Int4 operator&(Int4 a, Int4 b)
{
    return {_mm_and_si128(a.v, b.v)};
}

// Bit i set when lane i of a is greater than lane i of b.
inline int lanesGreater(Int4 a, Int4 b)
{
    return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(a.v, b.v)));
}

// Four (x[i], x[i + 1]) pairs, one from each of four rows, as a = the x[i] and b = the x[i + 1].
inline void loadPairsOfRows(const float* r0, const float* r1, const float* r2, const float* r3, Float4& a,
                            Float4& b)
{
    const __m128 p0 = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0)));
    const __m128 p1 = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r1)));
    const __m128 p2 = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r2)));
    const __m128 p3 = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r3)));
    const __m128 t01 = _mm_unpacklo_ps(p0, p1); // a0 a1 b0 b1
    const __m128 t23 = _mm_unpacklo_ps(p2, p3); // a2 a3 b2 b3
    a.v = _mm_movelh_ps(t01, t23);
    b.v = _mm_movehl_ps(t23, t01);
}

// Four consecutive floats from each of four rows, transposed: c0 holds the first float of every row, and so
// on.
inline void loadQuadsOfRows(const float* r0, const float* r1, const float* r2, const float* r3, Float4& c0,
                            Float4& c1, Float4& c2, Float4& c3)
{
    __m128 q0 = _mm_loadu_ps(r0), q1 = _mm_loadu_ps(r1), q2 = _mm_loadu_ps(r2), q3 = _mm_loadu_ps(r3);
    _MM_TRANSPOSE4_PS(q0, q1, q2, q3);
    c0.v = q0;
    c1.v = q1;
    c2.v = q2;
    c3.v = q3;
}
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

// a in the lanes whose mask lane has all bits set, b in those where it is all zeros.
inline Float4 selectLanes(Float4 mask, Float4 a, Float4 b)
{
    return {_mm_or_ps(_mm_and_ps(mask.v, a.v), _mm_andnot_ps(mask.v, b.v))};
}

// The lanes of b moved up by one, the last lane of a entering at the bottom: a[3], b[0], b[1], b[2].
inline Float4 shiftInLast(Float4 a, Float4 b)
{
    const __m128 t = _mm_shuffle_ps(a.v, b.v, _MM_SHUFFLE(0, 0, 3, 3));
    return {_mm_shuffle_ps(t, b.v, _MM_SHUFFLE(2, 1, 2, 0))};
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

// replacement in the lanes where a is infinite or not a number, a elsewhere (a - a is 0 exactly when a is
// finite).
inline Float4 replaceWhereNotFinite(Float4 a, Float4 replacement)
{
    const __m128 finite = _mm_cmpeq_ps(_mm_sub_ps(a.v, a.v), _mm_setzero_ps());
    return {_mm_or_ps(_mm_and_ps(finite, a.v), _mm_andnot_ps(finite, replacement.v))};
}

#else

struct Float4
{
    static constexpr int width = 4;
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

    static Int4 load(const std::int32_t* p) { return {{p[0], p[1], p[2], p[3]}}; }
    static Int4 broadcast(int x) { return {{x, x, x, x}}; }
    static Int4 lanes(int a, int b, int c, int d) { return {{a, b, c, d}}; }
    void store(std::int32_t* p) const
    {
        for (int i = 0; i < 4; ++i)
            p[i] = v[i];
    }
};

inline Int4 operator+(Int4 a, Int4 b)
{
    return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}};
}
inline Int4 operator-(Int4 a, Int4 b)
{
    return {{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3]}};
}
inline Int4 operator&(Int4 a, Int4 b)
{
    return {{a.v[0] & b.v[0], a.v[1] & b.v[1], a.v[2] & b.v[2], a.v[3] & b.v[3]}};
}

inline int lanesGreater(Int4 a, Int4 b)
{
    int bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= (a.v[i] > b.v[i] ? 1 : 0) << i;
    return bits;
}

inline void loadPairsOfRows(const float* r0, const float* r1, const float* r2, const float* r3, Float4& a,
                            Float4& b)
{
    a = {{r0[0], r1[0], r2[0], r3[0]}};
    b = {{r0[1], r1[1], r2[1], r3[1]}};
}

inline void loadQuadsOfRows(const float* r0, const float* r1, const float* r2, const float* r3, Float4& c0,
                            Float4& c1, Float4& c2, Float4& c3)
{
    c0 = {{r0[0], r1[0], r2[0], r3[0]}};
    c1 = {{r0[1], r1[1], r2[1], r3[1]}};
    c2 = {{r0[2], r1[2], r2[2], r3[2]}};
    c3 = {{r0[3], r1[3], r2[3], r3[3]}};
}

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

inline Float4 selectLanes(Float4 mask, Float4 a, Float4 b)
{
    Float4 r;
    for (int i = 0; i < 4; ++i)
    {
        std::uint32_t m, x, y;
        std::memcpy(&m, &mask.v[i], 4);
        std::memcpy(&x, &a.v[i], 4);
        std::memcpy(&y, &b.v[i], 4);
        const std::uint32_t z = (m & x) | (~m & y);
        std::memcpy(&r.v[i], &z, 4);
    }
    return r;
}

inline Float4 shiftInLast(Float4 a, Float4 b)
{
    return {{a.v[3], b.v[0], b.v[1], b.v[2]}};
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

inline Float4 replaceWhereNotFinite(Float4 a, Float4 replacement)
{
    Float4 r;
    for (int i = 0; i < 4; ++i)
        r.v[i] = std::isfinite(a.v[i]) ? a.v[i] : replacement.v[i];
    return r;
}

#endif

// Four floats from p[0], and x[0] in every lane: the forms of the bloom banks' loads and broadcasts that hold
// one bank (the eight-lane type holds two, one per half).
template <typename Lanes> Lanes loadPerBank(const float* const* p);
template <typename Lanes> Lanes broadcastPerBank(const float* x);

template <> inline Float4 loadPerBank<Float4>(const float* const* p)
{
    return Float4::load(p[0]);
}

template <> inline Float4 broadcastPerBank<Float4>(const float* x)
{
    return Float4::broadcast(x[0]);
}

inline void storePerBank(Float4 a, float* const* p)
{
    a.store(p[0]);
}

// The same, with the rows given as an array of four pointers.
inline void loadPairsOfRows(const float* const* rows, Float4& a, Float4& b)
{
    loadPairsOfRows(rows[0], rows[1], rows[2], rows[3], a, b);
}

inline void loadQuadsOfRows(const float* const* rows, Float4& c0, Float4& c1, Float4& c2, Float4& c3)
{
    loadQuadsOfRows(rows[0], rows[1], rows[2], rows[3], c0, c1, c2, c3);
}
