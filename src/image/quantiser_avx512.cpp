// The hot loops on AVX-512F, eight neurons per register. Only these functions
// carry the AVX-512 target; they run only where the CPU has it. Every lane
// gives the bits of the portable code's double operations in their order;
// no fused multiply-add is used.
#include <immintrin.h>

#include "image/quantiser_kernels.h"

namespace kolvar::quantiser_kernels {

namespace {

constexpr int kLanes = 8;

// How a sample's colour differences are weighted: a transparent sample
// (alpha 0) weights them by 0 and an opaque one by exactly 1, which the
// winner search exploits.
enum class Opacity { Transparent, Opaque, Partial };

struct SampleLanes {
    __m512d a, b, g, r, w;
};

struct NeuronFields {
    const double* alpha;
    const double* blue;
    const double* green;
    const double* red;
};

__attribute__((target("avx512f"))) inline __m512d absoluteDifference(__m512d x, __m512d y) {
    return _mm512_abs_pd(_mm512_sub_pd(x, y));
}

__attribute__((target("avx512f"))) inline __m512d fromBits(__m512i bits) { return _mm512_castsi512_pd(bits); }
__attribute__((target("avx512f"))) inline __m512i toBits(__m512d value) { return _mm512_castpd_si512(value); }

// Distances of eight neurons: (|db| w + |dr| w + |dg| w) + |da|, summed in
// that order. With w = 0 every colour term is +0, so the distance is |da|;
// with w = 1 a product x * 1 is x. Both shortcuts give the same bits.
template <Opacity kOpacity>
__attribute__((target("avx512f"))) inline __m512d groupDistance(const NeuronFields& n, int base,
                                                                const SampleLanes& s) {
    if constexpr (kOpacity == Opacity::Transparent) {
        // The sample's alpha is 0, and x - 0 is x.
        return _mm512_abs_pd(_mm512_load_pd(n.alpha + base));
    } else {
        const __m512d alphaTerm = absoluteDifference(_mm512_load_pd(n.alpha + base), s.a);
        __m512d blueTerm = absoluteDifference(_mm512_load_pd(n.blue + base), s.b);
        __m512d redTerm = absoluteDifference(_mm512_load_pd(n.red + base), s.r);
        __m512d greenTerm = absoluteDifference(_mm512_load_pd(n.green + base), s.g);
        if constexpr (kOpacity == Opacity::Partial) {
            blueTerm = _mm512_mul_pd(blueTerm, s.w);
            redTerm = _mm512_mul_pd(redTerm, s.w);
            greenTerm = _mm512_mul_pd(greenTerm, s.w);
        }
        return _mm512_add_pd(_mm512_add_pd(_mm512_add_pd(blueTerm, redTerm), greenTerm), alphaTerm);
    }
}

// For frequency magnitudes between 512 units and 2^-1012 (bits given,
// other lanes zero): the share |f| * 2^-10 rounded to a whole number of
// units, and that share times 1024, both built from integers so that no
// subnormal enters a multiplication.
__attribute__((target("avx512f"))) inline void sinkingShare(__m512i magnitude, __m512d& share,
                                                             __m512d& shareTimes1024) {
    const __m512d twoPow52 = _mm512_set1_pd(kTwoPow52);
    const __m512i twoPow52Bits = _mm512_set1_epi64(kTwoPow52Bits);
    const __m512i unitExponent = _mm512_set1_epi64(kUnitExponentBits);
    // The magnitude in units as a double.
    const __mmask8 subnormal = _mm512_cmplt_epu64_mask(magnitude, _mm512_set1_epi64(kSmallestNormalBits));
    const __m512d units =
        _mm512_mask_blend_pd(subnormal, fromBits(_mm512_add_epi64(magnitude, unitExponent)),
                             _mm512_sub_pd(fromBits(_mm512_or_si512(magnitude, twoPow52Bits)), twoPow52));
    // Nearest whole number, ties to even, of units / 1024 (below 2^52).
    const __m512d shareUnits =
        _mm512_sub_pd(_mm512_add_pd(_mm512_mul_pd(units, _mm512_set1_pd(kWinShare)), twoPow52), twoPow52);
    share = fromBits(_mm512_sub_epi64(toBits(_mm512_add_pd(shareUnits, twoPow52)), twoPow52Bits));
    const __m512d productUnits = _mm512_mul_pd(shareUnits, _mm512_set1_pd(1024.0));
    const __mmask8 productSubnormal = _mm512_cmp_pd_mask(productUnits, twoPow52, _CMP_LT_OQ);
    shareTimes1024 =
        _mm512_mask_blend_pd(productSubnormal, fromBits(_mm512_sub_epi64(toBits(productUnits), unitExponent)),
                             fromBits(_mm512_sub_epi64(toBits(_mm512_add_pd(productUnits, twoPow52)), twoPow52Bits)));
}

// Eight neurons hand a 1/1024 share of their win frequency over to their
// bias: share = f * 2^-10, f = f - share, bias = share * 1024 + bias.
// Where |f| >= 2^-1012 the share is exact, so share * 1024 is f itself. A
// neuron that rarely wins sees its frequency sink through the subnormal range
// down to at most 512 units, where the share rounds to a zero of f's sign and
// nothing changes any more; those lanes use that zero, and the sinking ones
// an exact integer construction, so that no subnormal enters a
// multiplication (the CPU is very slow at those).
__attribute__((target("avx512f"))) inline void shareFrequencies(double* frequency, double* bias, __m512d beta) {
    const __m512d oldFrequency = _mm512_load_pd(frequency);
    const __m512i magnitude = toBits(_mm512_abs_pd(oldFrequency));
    const __mmask8 plain = _mm512_cmpge_epu64_mask(magnitude, _mm512_set1_epi64(kLowFrequencyBits));
    const __m512i signBit = _mm512_and_si512(toBits(oldFrequency), _mm512_set1_epi64(kSignBit));
    const __m512d signedZero = fromBits(signBit);
    __m512d shareTimes1024 = _mm512_mask_mov_pd(signedZero, plain, oldFrequency);
    __m512d share = _mm512_mul_pd(shareTimes1024, _mm512_set1_pd(kWinShare));
    const __mmask8 sinking = _mm512_mask_cmpgt_epu64_mask(static_cast<__mmask8>(~plain), magnitude,
                                                          _mm512_set1_epi64(kStuckFrequencyBits));
    if (sinking != 0) {
        __m512d sinkingShareMagnitude;
        __m512d sinkingShareTimes1024;
        sinkingShare(_mm512_maskz_mov_epi64(sinking, magnitude), sinkingShareMagnitude, sinkingShareTimes1024);
        share = fromBits(_mm512_mask_or_epi64(toBits(share), sinking, toBits(sinkingShareMagnitude), signBit));
        shareTimes1024 =
            fromBits(_mm512_mask_or_epi64(toBits(shareTimes1024), sinking, toBits(sinkingShareTimes1024), signBit));
    }
    _mm512_store_pd(frequency, _mm512_sub_pd(oldFrequency, share));
    _mm512_store_pd(bias, _mm512_add_pd(shareTimes1024, beta));
}

// The first position whose value equals `value`; 256 if there is none.
__attribute__((target("avx512f"))) inline int firstEqual(const double* values, double value) {
    const __m512d wanted = _mm512_set1_pd(value);
    for (int base = 0; base < kNeuronCount; base += kLanes) {
        const __mmask8 equal = _mm512_cmp_pd_mask(_mm512_load_pd(values + base), wanted, _CMP_EQ_OQ);
        if (equal != 0) return base + __builtin_ctz(equal);
    }
    return kNeuronCount;
}

__attribute__((target("avx512f"))) inline double smallestLane(__m512d lanes) {
    alignas(64) double values[kLanes];
    _mm512_store_pd(values, lanes);
    return smallestOf(values, kLanes);
}

// The smallest of limit and values[0 .. end-1].
__attribute__((target("avx512f"))) inline double smallestBefore(const double* values, int end, double limit) {
    __m512d smallest = _mm512_set1_pd(limit);
    for (int base = 0; base < end; base += kLanes) {
        const __mmask8 lanes = end - base >= kLanes ? 0xFF : static_cast<__mmask8>((1u << (end - base)) - 1);
        smallest = _mm512_mask_min_pd(smallest, lanes, _mm512_load_pd(values + base), smallest);
    }
    return smallestLane(smallest);
}

// The biased rule over positions from .. 255, continuing from the state the
// search has at `from`. The running best never rises (see considerNeuron),
// so one vector test per group finds the few neurons that can pass.
__attribute__((target("avx512f"))) inline void continueBiasedRule(WinnerSearch& search, int from,
                                                                   const double* distances, const double* betas) {
    __m512d bestBiased = _mm512_set1_pd(search.bestBiasedDistance);
    for (int base = from & ~(kLanes - 1); base < kNeuronCount; base += kLanes) {
        __mmask8 passing = _mm512_cmp_pd_mask(_mm512_load_pd(distances + base),
                                              _mm512_add_pd(_mm512_load_pd(betas + base), bestBiased), _CMP_LT_OQ);
        if (base < from) passing = static_cast<__mmask8>(passing & (0xFFu << (from - base)));
        if (passing == 0) continue;
        for (unsigned lanes = passing; lanes != 0; lanes &= lanes - 1) {
            const int i = base + __builtin_ctz(lanes);
            considerBiased(search, i, distances[i], betas[i]);
        }
        bestBiased = _mm512_set1_pd(search.bestBiasedDistance);
    }
}

// One winner search. A first pass computes every neuron's distance d and
// biased distance d - beta with the old biases, and updates the
// frequencies and biases. The plain rule then keeps the first of the
// smallest distances. The biased rule, followed from position 0, would pass
// on many neurons on the way; it is entered instead at the first position p
// of the smallest d - beta where p surely passes (see passesSurely), and
// followed exactly from there; otherwise from position 0.
template <Opacity kOpacity>
__attribute__((target("avx512f"))) int searchWinner(QuantiserState& state, const SampleLanes& sample) {
    const NeuronFields neurons{column(state.neurons.alpha), column(state.neurons.blue), column(state.neurons.green),
                               column(state.neurons.red)};
    double* frequency = state.winFrequency.data();
    double* bias = state.winBias.data();
    alignas(64) double distances[kNeuronCount];
    alignas(64) double betas[kNeuronCount];
    alignas(64) double biasedDistances[kNeuronCount];
    __m512d smallestDistance = _mm512_set1_pd(kFarAway);
    __m512d smallestBiased = _mm512_set1_pd(__builtin_inf());
    for (int base = 0; base < kNeuronCount; base += kLanes) {
        const __m512d distance = groupDistance<kOpacity>(neurons, base, sample);
        const __m512d beta = _mm512_load_pd(bias + base);
        const __m512d biased = _mm512_sub_pd(distance, beta);
        _mm512_store_pd(distances + base, distance);
        _mm512_store_pd(betas + base, beta);
        _mm512_store_pd(biasedDistances + base, biased);
        smallestDistance = _mm512_mask_min_pd(smallestDistance, 0xFF, distance, smallestDistance);
        smallestBiased = _mm512_mask_min_pd(smallestBiased, 0xFF, biased, smallestBiased);
        shareFrequencies(frequency + base, bias + base, beta);
    }
    WinnerSearch search;
    const double bestDistance = smallestLane(smallestDistance);
    if (bestDistance < search.bestDistance) {
        search.bestDistance = bestDistance;
        search.winner = firstEqual(distances, bestDistance);
    }
    const int p = firstEqual(biasedDistances, smallestLane(smallestBiased));
    if (p < kNeuronCount && passesSurely(p, distances, betas, smallestBefore(biasedDistances, p, kFarAway))) {
        search.bestBiasedDistance = biasedDistances[p];
        search.biasedWinner = p;
        continueBiasedRule(search, p + 1, distances, betas);
    } else {
        continueBiasedRule(search, 0, distances, betas);
    }
    return finishWinnerSearch(state, search);
}

// (field - s) * f for eight lanes, with f >= 0: a subnormal difference whose
// product rounds to zero is replaced by a zero of its sign first, which keeps
// the slow subnormal multiplication away and gives the same bits.
__attribute__((target("avx512f"))) inline __m512d scaledDifference(__m512d difference, __m512d f) {
    const __m512i bits = toBits(difference);
    const __m512i magnitude = _mm512_and_si512(bits, _mm512_set1_epi64(~kSignBit));
    const __mmask8 subnormal = _mm512_cmplt_epu64_mask(magnitude, _mm512_set1_epi64(kSmallestNormalBits));
    if (subnormal != 0) {
        const __m512d twoPow52 = _mm512_set1_pd(kTwoPow52);
        const __m512d units =
            _mm512_sub_pd(fromBits(_mm512_or_si512(_mm512_maskz_mov_epi64(subnormal, magnitude),
                                                   _mm512_set1_epi64(kTwoPow52Bits))),
                          twoPow52);
        const __mmask8 vanishing = static_cast<__mmask8>(
            subnormal & _mm512_cmp_pd_mask(_mm512_abs_pd(_mm512_mul_pd(units, f)), _mm512_set1_pd(0.5), _CMP_LT_OQ));
        const __m512d signedZero = fromBits(_mm512_and_si512(bits, _mm512_set1_epi64(kSignBit)));
        difference = _mm512_mask_blend_pd(vanishing, difference, signedZero);
    }
    return _mm512_mul_pd(difference, f);
}

// field - (field - s) * f, stored back only in the masked lanes.
__attribute__((target("avx512f"))) inline void moveLanes(double* field, __mmask8 lanes, __m512d s, __m512d f) {
    const __m512d v = _mm512_maskz_loadu_pd(lanes, field);
    _mm512_mask_storeu_pd(field, lanes, _mm512_sub_pd(v, scaledDifference(_mm512_sub_pd(v, s), f)));
}

}  // namespace

__attribute__((target("avx512f"))) int findWinnerAvx512(QuantiserState& state, double a, double b, double g,
                                                        double r) {
    const double w = opacityWeight(a);
    const SampleLanes sample{_mm512_set1_pd(a), _mm512_set1_pd(b), _mm512_set1_pd(g), _mm512_set1_pd(r),
                             _mm512_set1_pd(w)};
    if (a == 0) return searchWinner<Opacity::Transparent>(state, sample);
    if (w == 1) return searchWinner<Opacity::Opaque>(state, sample);
    return searchWinner<Opacity::Partial>(state, sample);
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
