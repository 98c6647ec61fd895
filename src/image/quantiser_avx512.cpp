// The hot loops on AVX-512F, eight neurons per register. Only these functions
// carry the AVX-512 target; they run only where the CPU has it. Every lane
// does the same double operations in the same order as the portable code,
// and no fused multiply-add is used.
#include <immintrin.h>

#include "image/quantiser_kernels.h"

namespace kolvar::quantiser_kernels {

namespace {

constexpr int kLanes = 8;

__attribute__((target("avx512f"))) inline __m512d absoluteDifference(__m512d x, __m512d y) {
    return _mm512_abs_pd(_mm512_sub_pd(x, y));
}

// field - (field - s) * f, stored back only in the masked lanes.
__attribute__((target("avx512f"))) inline void moveLanes(double* field, __mmask8 lanes, __m512d s, __m512d f) {
    const __m512d v = _mm512_maskz_loadu_pd(lanes, field);
    _mm512_mask_storeu_pd(field, lanes, _mm512_sub_pd(v, _mm512_mul_pd(_mm512_sub_pd(v, s), f)));
}

}  // namespace

__attribute__((target("avx512f"))) int findWinnerAvx512(QuantiserState& state, double a, double b, double g,
                                                        double r) {
    const double w = opacityWeight(a);
    const __m512d va = _mm512_set1_pd(a);
    const __m512d vb = _mm512_set1_pd(b);
    const __m512d vg = _mm512_set1_pd(g);
    const __m512d vr = _mm512_set1_pd(r);
    const __m512d vw = _mm512_set1_pd(w);
    const __m512d share = _mm512_set1_pd(kWinShare);
    const __m512d times1024 = _mm512_set1_pd(1024.0);
    const double* alpha = column(state.neurons.alpha);
    const double* blue = column(state.neurons.blue);
    const double* green = column(state.neurons.green);
    const double* red = column(state.neurons.red);
    double* frequency = state.winFrequency.data();
    double* bias = state.winBias.data();

    WinnerSearch search;
    __m512d best = _mm512_set1_pd(search.bestDistance);
    __m512d bestBiased = _mm512_set1_pd(search.bestBiasedDistance);
    for (int base = 0; base < kNeuronCount; base += kLanes) {
        const __m512d partial =
            _mm512_add_pd(_mm512_mul_pd(absoluteDifference(_mm512_load_pd(blue + base), vb), vw),
                          _mm512_mul_pd(absoluteDifference(_mm512_load_pd(red + base), vr), vw));
        const __m512d distance =
            _mm512_add_pd(_mm512_add_pd(partial, _mm512_mul_pd(absoluteDifference(_mm512_load_pd(green + base), vg), vw)),
                          absoluteDifference(_mm512_load_pd(alpha + base), va));
        const __m512d beta = _mm512_load_pd(bias + base);
        // The best distances only change inside the sequential rule, so a
        // group in which no neuron passes it against the bests at its start
        // is skipped by this one test. From the first neuron that passes on,
        // the rest of the group goes through the exact rule one by one.
        const __mmask8 passing = _mm512_cmp_pd_mask(distance, best, _CMP_LT_OQ) |
                                 _mm512_cmp_pd_mask(distance, _mm512_add_pd(beta, bestBiased), _CMP_LT_OQ);
        if (passing != 0) {
            alignas(64) double distances[kLanes];
            alignas(64) double betas[kLanes];
            _mm512_store_pd(distances, distance);
            _mm512_store_pd(betas, beta);
            for (int lane = __builtin_ctz(passing); lane < kLanes; ++lane)
                considerNeuron(search, base + lane, distances[lane], betas[lane]);
            best = _mm512_set1_pd(search.bestDistance);
            bestBiased = _mm512_set1_pd(search.bestBiasedDistance);
        }
        const __m512d oldFrequency = _mm512_load_pd(frequency + base);
        const __m512d frequencyShare = _mm512_mul_pd(oldFrequency, share);
        _mm512_store_pd(frequency + base, _mm512_sub_pd(oldFrequency, frequencyShare));
        _mm512_store_pd(bias + base, _mm512_add_pd(_mm512_mul_pd(frequencyShare, times1024), beta));
    }
    return finishWinnerSearch(state, search);
}

__attribute__((target("avx512f"))) void moveNeighboursAvx512(QuantiserState& state, int winner, int reach, double a,
                                                             double b, double g, double r) {
    const __m512d samples[4] = {_mm512_set1_pd(a), _mm512_set1_pd(b), _mm512_set1_pd(g), _mm512_set1_pd(r)};
    double* fields[4] = {column(state.neurons.alpha), column(state.neurons.blue), column(state.neurons.green),
                         column(state.neurons.red)};
    const double* weights = state.neighbourWeights.data();
    const __m512d scale = _mm512_set1_pd(kNeighbourScale);
    const __m512i reversed = _mm512_set_epi64(0, 1, 2, 3, 4, 5, 6, 7);

    // Upward: neurons winner + d for d = 1 .. upCount, lane j at distance d + j.
    const int upCount = reach - 1 < kNeuronCount - 1 - winner ? reach - 1 : kNeuronCount - 1 - winner;
    for (int d = 1; d <= upCount; d += kLanes) {
        const int count = upCount - d + 1 < kLanes ? upCount - d + 1 : kLanes;
        const __mmask8 lanes = static_cast<__mmask8>((1u << count) - 1);
        const __m512d f = _mm512_mul_pd(_mm512_maskz_loadu_pd(lanes, weights + d), scale);
        for (int c = 0; c < 4; ++c) moveLanes(fields[c] + winner + d, lanes, samples[c], f);
    }
    // Downward: neurons winner - d for d = 1 .. downCount. The eight slots
    // end at winner - d, so lane j is at distance d + 7 - j: the weights are
    // loaded in distance order and reversed, and the lanes in use are the top
    // ones.
    const int downCount = reach - 1 < winner ? reach - 1 : winner;
    for (int d = 1; d <= downCount; d += kLanes) {
        const int count = downCount - d + 1 < kLanes ? downCount - d + 1 : kLanes;
        const __mmask8 low = static_cast<__mmask8>((1u << count) - 1);
        const __mmask8 lanes = static_cast<__mmask8>(low << (kLanes - count));
        const __m512d f = _mm512_maskz_permutexvar_pd(
            0xFF, reversed, _mm512_mul_pd(_mm512_maskz_loadu_pd(low, weights + d), scale));
        for (int c = 0; c < 4; ++c) moveLanes(fields[c] + winner - d - (kLanes - 1), lanes, samples[c], f);
    }
}

}  // namespace kolvar::quantiser_kernels
