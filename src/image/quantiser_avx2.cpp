// The hot loops on AVX2, four neurons per register. Only these functions carry
// the AVX2 target; they run only where the CPU has it. Every lane does the
// same double operations in the same order as the portable code, and no
// fused multiply-add is used.
#include <immintrin.h>

#include "image/quantiser_kernels.h"

namespace kolvar::quantiser_kernels {

namespace {

constexpr int kLanes = 4;

__attribute__((target("avx2"))) inline __m256d absoluteDifference(__m256d x, __m256d y) {
    return _mm256_andnot_pd(_mm256_set1_pd(-0.0), _mm256_sub_pd(x, y));
}

// A lane mask with the first count lanes on.
__attribute__((target("avx2"))) inline __m256i firstLanes(int count) {
    const __m256i lane = _mm256_set_epi64x(3, 2, 1, 0);
    return _mm256_cmpgt_epi64(_mm256_set1_epi64x(count), lane);
}

// field - (field - s) * f, stored back only in the masked lanes.
__attribute__((target("avx2"))) inline void moveLanes(double* field, __m256i lanes, __m256d s, __m256d f) {
    const __m256d v = _mm256_maskload_pd(field, lanes);
    _mm256_maskstore_pd(field, lanes, _mm256_sub_pd(v, _mm256_mul_pd(_mm256_sub_pd(v, s), f)));
}

}  // namespace

__attribute__((target("avx2"))) int findWinnerAvx2(QuantiserState& state, double a, double b, double g, double r) {
    const double w = opacityWeight(a);
    const __m256d va = _mm256_set1_pd(a);
    const __m256d vb = _mm256_set1_pd(b);
    const __m256d vg = _mm256_set1_pd(g);
    const __m256d vr = _mm256_set1_pd(r);
    const __m256d vw = _mm256_set1_pd(w);
    const __m256d share = _mm256_set1_pd(kWinShare);
    const __m256d times1024 = _mm256_set1_pd(1024.0);
    const double* alpha = column(state.neurons.alpha);
    const double* blue = column(state.neurons.blue);
    const double* green = column(state.neurons.green);
    const double* red = column(state.neurons.red);
    double* frequency = state.winFrequency.data();
    double* bias = state.winBias.data();

    WinnerSearch search;
    __m256d best = _mm256_set1_pd(search.bestDistance);
    __m256d bestBiased = _mm256_set1_pd(search.bestBiasedDistance);
    for (int base = 0; base < kNeuronCount; base += kLanes) {
        const __m256d partial =
            _mm256_add_pd(_mm256_mul_pd(absoluteDifference(_mm256_load_pd(blue + base), vb), vw),
                          _mm256_mul_pd(absoluteDifference(_mm256_load_pd(red + base), vr), vw));
        const __m256d distance =
            _mm256_add_pd(_mm256_add_pd(partial, _mm256_mul_pd(absoluteDifference(_mm256_load_pd(green + base), vg), vw)),
                          absoluteDifference(_mm256_load_pd(alpha + base), va));
        const __m256d beta = _mm256_load_pd(bias + base);
        // The best distances only change inside the sequential rule, so a
        // group in which no neuron passes it against the bests at its start
        // is skipped by this one test. From the first neuron that passes on,
        // the rest of the group goes through the exact rule one by one.
        const int passing = _mm256_movemask_pd(
            _mm256_or_pd(_mm256_cmp_pd(distance, best, _CMP_LT_OQ),
                         _mm256_cmp_pd(distance, _mm256_add_pd(beta, bestBiased), _CMP_LT_OQ)));
        if (passing != 0) {
            alignas(32) double distances[kLanes];
            alignas(32) double betas[kLanes];
            _mm256_store_pd(distances, distance);
            _mm256_store_pd(betas, beta);
            for (int lane = __builtin_ctz(static_cast<unsigned>(passing)); lane < kLanes; ++lane)
                considerNeuron(search, base + lane, distances[lane], betas[lane]);
            best = _mm256_set1_pd(search.bestDistance);
            bestBiased = _mm256_set1_pd(search.bestBiasedDistance);
        }
        const __m256d oldFrequency = _mm256_load_pd(frequency + base);
        const __m256d frequencyShare = _mm256_mul_pd(oldFrequency, share);
        _mm256_store_pd(frequency + base, _mm256_sub_pd(oldFrequency, frequencyShare));
        _mm256_store_pd(bias + base, _mm256_add_pd(_mm256_mul_pd(frequencyShare, times1024), beta));
    }
    return finishWinnerSearch(state, search);
}

__attribute__((target("avx2"))) void moveNeighboursAvx2(QuantiserState& state, int winner, int reach, double a,
                                                        double b, double g, double r) {
    const __m256d samples[4] = {_mm256_set1_pd(a), _mm256_set1_pd(b), _mm256_set1_pd(g), _mm256_set1_pd(r)};
    double* fields[4] = {column(state.neurons.alpha), column(state.neurons.blue), column(state.neurons.green),
                         column(state.neurons.red)};
    const double* weights = state.neighbourWeights.data();
    const __m256d scale = _mm256_set1_pd(kNeighbourScale);

    // Upward: neurons winner + d for d = 1 .. upCount, lane j at distance d + j.
    const int upCount = reach - 1 < kNeuronCount - 1 - winner ? reach - 1 : kNeuronCount - 1 - winner;
    for (int d = 1; d <= upCount; d += kLanes) {
        const __m256i lanes = firstLanes(upCount - d + 1);
        const __m256d f = _mm256_mul_pd(_mm256_maskload_pd(weights + d, lanes), scale);
        for (int c = 0; c < 4; ++c) moveLanes(fields[c] + winner + d, lanes, samples[c], f);
    }
    // Downward: neurons winner - d for d = 1 .. downCount. The four slots end
    // at winner - d, so lane j is at distance d + 3 - j: the weights are
    // loaded in distance order and reversed, and the lanes in use are the top
    // ones.
    const int downCount = reach - 1 < winner ? reach - 1 : winner;
    for (int d = 1; d <= downCount; d += kLanes) {
        const __m256i low = firstLanes(downCount - d + 1);
        const __m256i lanes = _mm256_permute4x64_epi64(low, 0x1B);
        const __m256d f = _mm256_permute4x64_pd(_mm256_mul_pd(_mm256_maskload_pd(weights + d, low), scale), 0x1B);
        for (int c = 0; c < 4; ++c) moveLanes(fields[c] + winner - d - (kLanes - 1), lanes, samples[c], f);
    }
}

}  // namespace kolvar::quantiser_kernels
