// The lane layer of the vector kernels for AVX2, four neurons per register.
// Only these functions carry the AVX2 target; they run only where the CPU
// has it. Each source that instantiates the kernels for this path includes
// it first (see vector_training.h).
#pragma once

#if !defined(__x86_64__)
#error "the x86 kernels are built for x86-64 only (see CMakeLists.txt)"
#endif

#include <immintrin.h>

#include "image/quantiser/kernels.h"

#ifdef KOLVAR_VECTOR_TARGET
#error "one lane layer per source file: the vector kernels take its target"
#endif
#define KOLVAR_VECTOR_TARGET __attribute__((target("avx2")))

namespace kolvar::quantiser_kernels {

namespace {

// A mask is a register whose lanes are all ones or all zeros. 64-bit
// integer comparisons are signed here; the patterns compared are below 2^63.
struct Avx2Lanes {
    static constexpr int kWidth = 4;
    // Transparent samples in a row that keep the block bounds up (see
    // BlockBounds): with four neurons a register, measuring the blocks of
    // low alpha saves less than keeping the bounds costs, so past a dozen
    // (about a fifth of a text line's transparent samples, nearly all of an
    // empty frame's) the next visible sample renews them instead.
    static constexpr std::uint32_t kTransparentRunKept = 12;
    using Vec = __m256d;
    using Bits = __m256i;
    using Mask = __m256d;

    KOLVAR_VECTOR_TARGET static Vec broadcast(double v) { return _mm256_set1_pd(v); }
    KOLVAR_VECTOR_TARGET static Bits broadcastBits(long long v) { return _mm256_set1_epi64x(v); }
    KOLVAR_VECTOR_TARGET static Vec load(const double* p) { return _mm256_load_pd(p); }
    KOLVAR_VECTOR_TARGET static void store(double* p, Vec v) { _mm256_store_pd(p, v); }
    KOLVAR_VECTOR_TARGET static Vec loadMasked(const double* p, Mask m) {
        return _mm256_maskload_pd(p, _mm256_castpd_si256(m));
    }
    KOLVAR_VECTOR_TARGET static void storeMasked(double* p, Mask m, Vec v) {
        _mm256_maskstore_pd(p, _mm256_castpd_si256(m), v);
    }
    KOLVAR_VECTOR_TARGET static Vec add(Vec x, Vec y) { return _mm256_add_pd(x, y); }
    KOLVAR_VECTOR_TARGET static Vec sub(Vec x, Vec y) { return _mm256_sub_pd(x, y); }
    KOLVAR_VECTOR_TARGET static Vec mul(Vec x, Vec y) { return _mm256_mul_pd(x, y); }
    KOLVAR_VECTOR_TARGET static Vec min(Vec x, Vec y) { return _mm256_min_pd(x, y); }
    KOLVAR_VECTOR_TARGET static Vec max(Vec x, Vec y) { return _mm256_max_pd(x, y); }
    KOLVAR_VECTOR_TARGET static Vec abs(Vec x) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), x); }
    // The smallest lane, halving the register: no trip through memory.
    KOLVAR_VECTOR_TARGET static double smallest(Vec v) {
        const __m128d half = _mm_min_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1));
        return _mm_cvtsd_f64(_mm_min_sd(half, _mm_unpackhi_pd(half, half)));
    }
    KOLVAR_VECTOR_TARGET static double largest(Vec v) {
        const __m128d half = _mm_max_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1));
        return _mm_cvtsd_f64(_mm_max_sd(half, _mm_unpackhi_pd(half, half)));
    }
    // The smallest (largest) lane of each of kWidth registers, in order.
    KOLVAR_VECTOR_TARGET static Vec smallestOfEach(const Vec* v) { return ofEach(v, &min); }
    KOLVAR_VECTOR_TARGET static Vec largestOfEach(const Vec* v) { return ofEach(v, &max); }
    KOLVAR_VECTOR_TARGET static Vec ofEach(const Vec* v, Vec (*pick)(Vec, Vec)) {
        const Vec first = pick(_mm256_unpacklo_pd(v[0], v[1]), _mm256_unpackhi_pd(v[0], v[1]));
        const Vec second = pick(_mm256_unpacklo_pd(v[2], v[3]), _mm256_unpackhi_pd(v[2], v[3]));
        return pick(_mm256_permute2f128_pd(first, second, 0x20), _mm256_permute2f128_pd(first, second, 0x31));
    }
    KOLVAR_VECTOR_TARGET static Mask less(Vec x, Vec y) { return _mm256_cmp_pd(x, y, _CMP_LT_OQ); }
    KOLVAR_VECTOR_TARGET static Mask equal(Vec x, Vec y) { return _mm256_cmp_pd(x, y, _CMP_EQ_OQ); }
    KOLVAR_VECTOR_TARGET static Mask notEqual(Vec x, Vec y) { return _mm256_cmp_pd(x, y, _CMP_NEQ_UQ); }
    KOLVAR_VECTOR_TARGET static Vec select(Mask m, Vec whenSet, Vec otherwise) {
        return _mm256_blendv_pd(otherwise, whenSet, m);
    }
    KOLVAR_VECTOR_TARGET static bool any(Mask m) { return _mm256_testz_pd(m, m) == 0; }
    // Whether m holds every lane of lanes.
    KOLVAR_VECTOR_TARGET static bool covers(Mask m, Mask lanes) { return _mm256_testc_pd(m, lanes) != 0; }
    KOLVAR_VECTOR_TARGET static unsigned bitsOf(Mask m) { return static_cast<unsigned>(_mm256_movemask_pd(m)); }
    KOLVAR_VECTOR_TARGET static Mask maskAnd(Mask x, Mask y) { return _mm256_and_pd(x, y); }
    KOLVAR_VECTOR_TARGET static Mask maskAndNot(Mask x, Mask y) { return _mm256_andnot_pd(y, x); }
    KOLVAR_VECTOR_TARGET static Mask maskOr(Mask x, Mask y) { return _mm256_or_pd(x, y); }
    // Lanes 0 .. count-1, and the top count lanes.
    KOLVAR_VECTOR_TARGET static Mask firstLanes(int count) {
        return _mm256_castsi256_pd(_mm256_cmpgt_epi64(_mm256_set1_epi64x(count), _mm256_set_epi64x(3, 2, 1, 0)));
    }
    KOLVAR_VECTOR_TARGET static Mask lastLanes(int count) {
        return _mm256_castsi256_pd(_mm256_cmpgt_epi64(_mm256_set1_epi64x(count), _mm256_set_epi64x(0, 1, 2, 3)));
    }
    KOLVAR_VECTOR_TARGET static Mask lanesOf(unsigned bits) {
        const __m256i lane = _mm256_set_epi64x(8, 4, 2, 1);
        return _mm256_castsi256_pd(
            _mm256_cmpeq_epi64(_mm256_and_si256(_mm256_set1_epi64x(static_cast<long long>(bits)), lane), lane));
    }
    KOLVAR_VECTOR_TARGET static Vec reversed(Vec v) { return _mm256_permute4x64_pd(v, 0x1B); }
    KOLVAR_VECTOR_TARGET static Bits toBits(Vec v) { return _mm256_castpd_si256(v); }
    KOLVAR_VECTOR_TARGET static Vec fromBits(Bits b) { return _mm256_castsi256_pd(b); }
    KOLVAR_VECTOR_TARGET static Bits andBits(Bits x, Bits y) { return _mm256_and_si256(x, y); }
    KOLVAR_VECTOR_TARGET static Bits orBits(Bits x, Bits y) { return _mm256_or_si256(x, y); }
    KOLVAR_VECTOR_TARGET static Bits addBits(Bits x, Bits y) { return _mm256_add_epi64(x, y); }
    KOLVAR_VECTOR_TARGET static Bits subBits(Bits x, Bits y) { return _mm256_sub_epi64(x, y); }
    KOLVAR_VECTOR_TARGET static Mask bitsBelow(Bits x, Bits y) { return _mm256_castsi256_pd(_mm256_cmpgt_epi64(y, x)); }
    KOLVAR_VECTOR_TARGET static Mask bitsAbove(Bits x, Bits y) { return _mm256_castsi256_pd(_mm256_cmpgt_epi64(x, y)); }
    KOLVAR_VECTOR_TARGET static Bits zeroUnless(Mask m, Bits b) { return _mm256_and_si256(_mm256_castpd_si256(m), b); }
};

}  // namespace

}  // namespace kolvar::quantiser_kernels
