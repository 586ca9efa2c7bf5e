#pragma once

#include "Float4.h"

// Eight single-precision lanes for the wide path (AVX2), with the operations of Float4 and the same promise:
// every operation is the IEEE single-precision operation of the scalar code, lane by lane, nothing fused or
// reordered. Every function here is compiled for AVX2 only, so only code that is itself compiled for AVX2
// (the wide path, chosen at run time on CPUs that have it) may use this type.

#if TONDO_FLOAT4_SSE2 && defined(__GNUC__)
#define TONDO_HAS_FLOAT8 1
#include <immintrin.h>

#define TONDO_AVX2 __attribute__((target("avx2"), always_inline)) inline

struct Float8
{
    static constexpr int width = 8;
    __m256 v;

    TONDO_AVX2 static Float8 load(const float* p) { return {_mm256_loadu_ps(p)}; }
    TONDO_AVX2 static Float8 broadcast(float x) { return {_mm256_set1_ps(x)}; }
    TONDO_AVX2 void store(float* p) const { _mm256_storeu_ps(p, v); }
};

struct Int8
{
    __m256i v;

    TONDO_AVX2 static Int8 load(const std::int32_t* p)
    {
        return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))};
    }
    TONDO_AVX2 static Int8 broadcast(int x) { return {_mm256_set1_epi32(x)}; }
    TONDO_AVX2 void store(std::int32_t* p) const { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
};

TONDO_AVX2 Float8 operator+(Float8 a, Float8 b)
{
    return {_mm256_add_ps(a.v, b.v)};
}
TONDO_AVX2 Float8 operator-(Float8 a, Float8 b)
{
    return {_mm256_sub_ps(a.v, b.v)};
}
TONDO_AVX2 Float8 operator*(Float8 a, Float8 b)
{
    return {_mm256_mul_ps(a.v, b.v)};
}
TONDO_AVX2 Float8 operator/(Float8 a, Float8 b)
{
    return {_mm256_div_ps(a.v, b.v)};
}
TONDO_AVX2 Float8 abs(Float8 a)
{
    return {_mm256_andnot_ps(_mm256_set1_ps(-0.0f), a.v)};
}
TONDO_AVX2 Float8 subtractWhereAtLeast(Float8 a, Float8 bound, Float8 b)
{
    const __m256 mask = _mm256_cmp_ps(a.v, bound.v, _CMP_GE_OQ);
    return {_mm256_blendv_ps(a.v, _mm256_sub_ps(a.v, b.v), mask)};
}
TONDO_AVX2 Float8 selectLanes(Float8 mask, Float8 a, Float8 b)
{
    return {_mm256_or_ps(_mm256_and_ps(mask.v, a.v), _mm256_andnot_ps(mask.v, b.v))};
}
TONDO_AVX2 Float8 replaceWhereEqual(Float8 a, Float8 b, Float8 replacement)
{
    return {_mm256_blendv_ps(a.v, replacement.v, _mm256_cmp_ps(a.v, b.v, _CMP_EQ_OQ))};
}
TONDO_AVX2 Float8 replaceWhereNotFinite(Float8 a, Float8 replacement)
{
    const __m256 finite = _mm256_cmp_ps(_mm256_sub_ps(a.v, a.v), _mm256_setzero_ps(), _CMP_EQ_OQ);
    return {_mm256_blendv_ps(replacement.v, a.v, finite)};
}
TONDO_AVX2 int lanesAtLeast(Float8 a, Float8 bound)
{
    return _mm256_movemask_ps(_mm256_cmp_ps(a.v, bound.v, _CMP_GE_OQ));
}
TONDO_AVX2 Int8 truncate(Float8 a)
{
    return {_mm256_cvttps_epi32(a.v)};
}
TONDO_AVX2 Float8 toFloat(Int8 a)
{
    return {_mm256_cvtepi32_ps(a.v)};
}

TONDO_AVX2 Int8 operator+(Int8 a, Int8 b)
{
    return {_mm256_add_epi32(a.v, b.v)};
}
TONDO_AVX2 Int8 operator-(Int8 a, Int8 b)
{
    return {_mm256_sub_epi32(a.v, b.v)};
}
TONDO_AVX2 Int8 operator&(Int8 a, Int8 b)
{
    return {_mm256_and_si256(a.v, b.v)};
}
TONDO_AVX2 int lanesGreater(Int8 a, Int8 b)
{
    return _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(a.v, b.v)));
}

// Two banks side by side, one per half: four floats from p[0] and four from p[1]; x[0] and x[1] in every lane
// of their halves; the halves stored back to p[0] and p[1].
template <> TONDO_AVX2 Float8 loadPerBank<Float8>(const float* const* p)
{
    return {_mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p[0])), _mm_loadu_ps(p[1]), 1)};
}

template <> TONDO_AVX2 Float8 broadcastPerBank<Float8>(const float* x)
{
    return {_mm256_insertf128_ps(_mm256_castps128_ps256(_mm_set1_ps(x[0])), _mm_set1_ps(x[1]), 1)};
}

TONDO_AVX2 void storePerBank(Float8 a, float* const* p)
{
    _mm_storeu_ps(p[0], _mm256_castps256_ps128(a.v));
    _mm_storeu_ps(p[1], _mm256_extractf128_ps(a.v, 1));
}

// shiftInFirst and shiftInLast of Float4, in each half: first, b[0], b[1], b[2] and a[3], b[0], b[1], b[2].
TONDO_AVX2 Float8 shiftInFirst(Float8 b, float first)
{
    const __m256 shifted = _mm256_shuffle_ps(b.v, b.v, _MM_SHUFFLE(2, 1, 0, 3));
    return {_mm256_blend_ps(shifted, _mm256_set1_ps(first), 0x11)};
}

TONDO_AVX2 Float8 shiftInLast(Float8 a, Float8 b)
{
    const __m256 t = _mm256_shuffle_ps(a.v, b.v, _MM_SHUFFLE(0, 0, 3, 3));
    return {_mm256_shuffle_ps(t, b.v, _MM_SHUFFLE(2, 1, 2, 0))};
}

// Eight (x[i], x[i + 1]) pairs, one from each row, as a = the x[i] and b = the x[i + 1].
TONDO_AVX2 void loadPairsOfRows(const float* const* rows, Float8& a, Float8& b)
{
    __m256 p[4];
    TONDO_UNROLL
    for (int j = 0; j < 4; ++j)
        p[j] = _mm256_castpd_ps(_mm256_insertf128_pd(
            _mm256_castpd128_pd256(
                _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[j])))),
            _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[j + 4]))), 1));
    const __m256 t01 = _mm256_unpacklo_ps(p[0], p[1]);
    const __m256 t23 = _mm256_unpacklo_ps(p[2], p[3]);
    a.v = _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(t01), _mm256_castps_pd(t23)));
    b.v = _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(t01), _mm256_castps_pd(t23)));
}

// Four consecutive floats from each of eight rows, transposed: c0 holds the first float of every row, and so
// on.
TONDO_AVX2 void loadQuadsOfRows(const float* const* rows, Float8& c0, Float8& c1, Float8& c2, Float8& c3)
{
    __m256 q[4];
    TONDO_UNROLL
    for (int j = 0; j < 4; ++j)
        q[j] =
            _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(rows[j])), _mm_loadu_ps(rows[j + 4]), 1);
    const __m256 t0 = _mm256_unpacklo_ps(q[0], q[1]);
    const __m256 t1 = _mm256_unpacklo_ps(q[2], q[3]);
    const __m256 t2 = _mm256_unpackhi_ps(q[0], q[1]);
    const __m256 t3 = _mm256_unpackhi_ps(q[2], q[3]);
    c0.v = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
    c1.v = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
    c2.v = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
    c3.v = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

#undef TONDO_AVX2
#else
#define TONDO_HAS_FLOAT8 0
#endif
