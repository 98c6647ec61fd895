// The lane layer of the vector kernels for AVX-512F, eight neurons per register.
// Only these functions carry the AVX-512 target; they run only where the CPU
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
#define KOLVAR_VECTOR_TARGET __attribute__((target("avx512f")))

namespace kolvar::quantiser_kernels {

namespace {

// A mask is one bit per lane.
struct Avx512Lanes {
    static constexpr int kWidth = 8;
    // Transparent samples in a row that keep the block bounds up (see
    // BlockBounds): with eight neurons a register, measuring the blocks of
    // low alpha saves more than keeping the bounds costs, so always.
    static constexpr std::uint32_t kTransparentRunKept = ~std::uint32_t{0};
    using Vec = __m512d;
    using Bits = __m512i;
    using Mask = __mmask8;

    KOLVAR_VECTOR_TARGET static Vec broadcast(double v) { return _mm512_set1_pd(v); }
    KOLVAR_VECTOR_TARGET static Bits broadcastBits(long long v) { return _mm512_set1_epi64(v); }
    KOLVAR_VECTOR_TARGET static Vec load(const double* p) { return _mm512_load_pd(p); }
    KOLVAR_VECTOR_TARGET static void store(double* p, Vec v) { _mm512_store_pd(p, v); }
    KOLVAR_VECTOR_TARGET static Vec loadMasked(const double* p, Mask m) { return _mm512_maskz_loadu_pd(m, p); }
    KOLVAR_VECTOR_TARGET static void storeMasked(double* p, Mask m, Vec v) { _mm512_mask_storeu_pd(p, m, v); }
    KOLVAR_VECTOR_TARGET static Vec add(Vec x, Vec y) { return _mm512_add_pd(x, y); }
    KOLVAR_VECTOR_TARGET static Vec sub(Vec x, Vec y) { return _mm512_sub_pd(x, y); }
    KOLVAR_VECTOR_TARGET static Vec mul(Vec x, Vec y) { return _mm512_mul_pd(x, y); }
    // The masked forms of min and permute, with every lane on: the plain ones
    // start from an undefined register, which GCC 12 warns about.
    KOLVAR_VECTOR_TARGET static Vec min(Vec x, Vec y) { return _mm512_mask_min_pd(y, 0xFF, x, y); }
    KOLVAR_VECTOR_TARGET static Vec max(Vec x, Vec y) { return _mm512_mask_max_pd(y, 0xFF, x, y); }
    KOLVAR_VECTOR_TARGET static Vec abs(Vec x) { return _mm512_abs_pd(x); }
    // The smallest lane, halving the register: no trip through memory.
    KOLVAR_VECTOR_TARGET static double smallest(Vec v) {
        // The masked forms again, for the same GCC 12 warning.
        const __m256d quarter =
            _mm256_min_pd(_mm512_maskz_extractf64x4_pd(0xF, v, 0), _mm512_maskz_extractf64x4_pd(0xF, v, 1));
        const __m128d half = _mm_min_pd(_mm256_castpd256_pd128(quarter), _mm256_extractf128_pd(quarter, 1));
        return _mm_cvtsd_f64(_mm_min_sd(half, _mm_unpackhi_pd(half, half)));
    }
    KOLVAR_VECTOR_TARGET static double largest(Vec v) {
        const __m256d quarter =
            _mm256_max_pd(_mm512_maskz_extractf64x4_pd(0xF, v, 0), _mm512_maskz_extractf64x4_pd(0xF, v, 1));
        const __m128d half = _mm_max_pd(_mm256_castpd256_pd128(quarter), _mm256_extractf128_pd(quarter, 1));
        return _mm_cvtsd_f64(_mm_max_sd(half, _mm_unpackhi_pd(half, half)));
    }
    // The smallest (largest) lane of each of kWidth registers, in order: a
    // tree of pairs, eight registers in 21 operations.
    KOLVAR_VECTOR_TARGET static Vec smallestOfEach(const Vec* v) { return ofEach(v, &min); }
    KOLVAR_VECTOR_TARGET static Vec largestOfEach(const Vec* v) { return ofEach(v, &max); }
    KOLVAR_VECTOR_TARGET static Vec ofEach(const Vec* v, Vec (*pick)(Vec, Vec)) {
        Vec pairs[4];
        for (int i = 0; i < 4; ++i)
            pairs[i] = pick(_mm512_maskz_unpacklo_pd(0xFF, v[2 * i], v[2 * i + 1]),
                            _mm512_maskz_unpackhi_pd(0xFF, v[2 * i], v[2 * i + 1]));
        const auto halves = [pick](Vec x, Vec y) KOLVAR_VECTOR_TARGET {
            return pick(_mm512_maskz_shuffle_f64x2(0xFF, x, y, _MM_SHUFFLE(2, 0, 2, 0)),
                        _mm512_maskz_shuffle_f64x2(0xFF, x, y, _MM_SHUFFLE(3, 1, 3, 1)));
        };
        return halves(halves(pairs[0], pairs[1]), halves(pairs[2], pairs[3]));
    }
    KOLVAR_VECTOR_TARGET static Mask less(Vec x, Vec y) { return _mm512_cmp_pd_mask(x, y, _CMP_LT_OQ); }
    KOLVAR_VECTOR_TARGET static Mask equal(Vec x, Vec y) { return _mm512_cmp_pd_mask(x, y, _CMP_EQ_OQ); }
    KOLVAR_VECTOR_TARGET static Mask notEqual(Vec x, Vec y) { return _mm512_cmp_pd_mask(x, y, _CMP_NEQ_UQ); }
    KOLVAR_VECTOR_TARGET static Vec select(Mask m, Vec whenSet, Vec otherwise) {
        return _mm512_mask_blend_pd(m, otherwise, whenSet);
    }
    KOLVAR_VECTOR_TARGET static bool any(Mask m) { return m != 0; }
    // Whether m holds every lane of lanes.
    KOLVAR_VECTOR_TARGET static bool covers(Mask m, Mask lanes) { return (m & lanes) == lanes; }
    KOLVAR_VECTOR_TARGET static unsigned bitsOf(Mask m) { return m; }
    KOLVAR_VECTOR_TARGET static Mask maskAnd(Mask x, Mask y) { return static_cast<Mask>(x & y); }
    KOLVAR_VECTOR_TARGET static Mask maskAndNot(Mask x, Mask y) { return static_cast<Mask>(x & ~y); }
    KOLVAR_VECTOR_TARGET static Mask maskOr(Mask x, Mask y) { return static_cast<Mask>(x | y); }
    // Lanes 0 .. count-1, and the top count lanes.
    KOLVAR_VECTOR_TARGET static Mask firstLanes(int count) {
        return count >= kWidth ? Mask{0xFF} : static_cast<Mask>((1u << count) - 1);
    }
    KOLVAR_VECTOR_TARGET static Mask lastLanes(int count) {
        return count >= kWidth ? Mask{0xFF} : static_cast<Mask>(0xFFu << (kWidth - count));
    }
    KOLVAR_VECTOR_TARGET static Mask lanesOf(unsigned bits) { return static_cast<Mask>(bits); }
    KOLVAR_VECTOR_TARGET static Vec reversed(Vec v) {
        return _mm512_maskz_permutexvar_pd(0xFF, _mm512_set_epi64(0, 1, 2, 3, 4, 5, 6, 7), v);
    }
    KOLVAR_VECTOR_TARGET static Bits toBits(Vec v) { return _mm512_castpd_si512(v); }
    KOLVAR_VECTOR_TARGET static Vec fromBits(Bits b) { return _mm512_castsi512_pd(b); }
    KOLVAR_VECTOR_TARGET static Bits andBits(Bits x, Bits y) { return _mm512_and_si512(x, y); }
    KOLVAR_VECTOR_TARGET static Bits orBits(Bits x, Bits y) { return _mm512_or_si512(x, y); }
    KOLVAR_VECTOR_TARGET static Bits addBits(Bits x, Bits y) { return _mm512_add_epi64(x, y); }
    KOLVAR_VECTOR_TARGET static Bits subBits(Bits x, Bits y) { return _mm512_sub_epi64(x, y); }
    KOLVAR_VECTOR_TARGET static Mask bitsBelow(Bits x, Bits y) { return _mm512_cmplt_epu64_mask(x, y); }
    KOLVAR_VECTOR_TARGET static Mask bitsAbove(Bits x, Bits y) { return _mm512_cmpgt_epu64_mask(x, y); }
    KOLVAR_VECTOR_TARGET static Bits zeroUnless(Mask m, Bits b) { return _mm512_maskz_mov_epi64(m, b); }
};

}  // namespace

}  // namespace kolvar::quantiser_kernels
