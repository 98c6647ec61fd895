// The hot loops on AVX2, four neurons per register. Only these functions carry
// the AVX2 target; they run only where the CPU has it. Every lane gives the
// bits of the portable code's double operations in their order; no fused
// multiply-add is used.
#include <immintrin.h>

#include "image/quantiser_kernels.h"

namespace kolvar::quantiser_kernels {

namespace {

constexpr int kLanes = 4;

// How a sample's colour differences are weighted: a transparent sample
// (alpha 0) weights them by 0 and an opaque one by exactly 1, which the
// winner search exploits.
enum class Opacity { Transparent, Opaque, Partial };

struct SampleLanes {
    __m256d a, b, g, r, w;
};

struct NeuronFields {
    const double* alpha;
    const double* blue;
    const double* green;
    const double* red;
};

__attribute__((target("avx2"))) inline __m256d absoluteDifference(__m256d x, __m256d y) {
    return _mm256_andnot_pd(_mm256_set1_pd(-0.0), _mm256_sub_pd(x, y));
}

__attribute__((target("avx2"))) inline __m256d fromBits(__m256i bits) { return _mm256_castsi256_pd(bits); }
__attribute__((target("avx2"))) inline __m256i toBits(__m256d value) { return _mm256_castpd_si256(value); }

__attribute__((target("avx2"))) inline __m256d select(__m256i mask, __m256d whenSet, __m256d otherwise) {
    return _mm256_blendv_pd(otherwise, whenSet, _mm256_castsi256_pd(mask));
}

// Distances of four neurons: (|db| w + |dr| w + |dg| w) + |da|, summed in
// that order. With w = 0 every colour term is +0, so the distance is |da|;
// with w = 1 a product x * 1 is x. Both shortcuts give the same bits.
template <Opacity kOpacity>
__attribute__((target("avx2"))) inline __m256d groupDistance(const NeuronFields& n, int base, const SampleLanes& s) {
    if constexpr (kOpacity == Opacity::Transparent) {
        // The sample's alpha is 0, and x - 0 is x.
        return _mm256_andnot_pd(_mm256_set1_pd(-0.0), _mm256_load_pd(n.alpha + base));
    } else {
        const __m256d alphaTerm = absoluteDifference(_mm256_load_pd(n.alpha + base), s.a);
        __m256d blueTerm = absoluteDifference(_mm256_load_pd(n.blue + base), s.b);
        __m256d redTerm = absoluteDifference(_mm256_load_pd(n.red + base), s.r);
        __m256d greenTerm = absoluteDifference(_mm256_load_pd(n.green + base), s.g);
        if constexpr (kOpacity == Opacity::Partial) {
            blueTerm = _mm256_mul_pd(blueTerm, s.w);
            redTerm = _mm256_mul_pd(redTerm, s.w);
            greenTerm = _mm256_mul_pd(greenTerm, s.w);
        }
        return _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(blueTerm, redTerm), greenTerm), alphaTerm);
    }
}

// For frequency magnitudes between 512 units and 2^-1012 (bits given,
// other lanes zero): the share |f| * 2^-10 rounded to a whole number of
// units, and that share times 1024, both built from integers so that no
// subnormal enters a multiplication.
__attribute__((target("avx2"))) inline void sinkingShare(__m256i magnitude, __m256d& share, __m256d& shareTimes1024) {
    const __m256d twoPow52 = _mm256_set1_pd(kTwoPow52);
    const __m256i twoPow52Bits = _mm256_set1_epi64x(kTwoPow52Bits);
    const __m256i unitExponent = _mm256_set1_epi64x(kUnitExponentBits);
    // The magnitude in units as a double (magnitudes are below 2^62 here, so
    // the signed comparison is fine).
    const __m256i normal = _mm256_cmpgt_epi64(magnitude, _mm256_set1_epi64x(kSmallestNormalBits - 1));
    const __m256d units = select(normal, fromBits(_mm256_add_epi64(magnitude, unitExponent)),
                                 _mm256_sub_pd(fromBits(_mm256_or_si256(magnitude, twoPow52Bits)), twoPow52));
    // Nearest whole number, ties to even, of units / 1024 (below 2^52).
    const __m256d shareUnits =
        _mm256_sub_pd(_mm256_add_pd(_mm256_mul_pd(units, _mm256_set1_pd(kWinShare)), twoPow52), twoPow52);
    share = fromBits(_mm256_sub_epi64(toBits(_mm256_add_pd(shareUnits, twoPow52)), twoPow52Bits));
    const __m256d productUnits = _mm256_mul_pd(shareUnits, _mm256_set1_pd(1024.0));
    const __m256i productSubnormal = _mm256_castpd_si256(_mm256_cmp_pd(productUnits, twoPow52, _CMP_LT_OQ));
    const __m256d subnormalProduct =
        fromBits(_mm256_sub_epi64(toBits(_mm256_add_pd(productUnits, twoPow52)), twoPow52Bits));
    shareTimes1024 =
        select(productSubnormal, subnormalProduct, fromBits(_mm256_sub_epi64(toBits(productUnits), unitExponent)));
}

// Four neurons hand a 1/1024 share of their win frequency over to their
// bias: share = f * 2^-10, f = f - share, bias = share * 1024 + bias.
// Where |f| >= 2^-1012 the share is exact, so share * 1024 is f itself. A
// neuron that rarely wins sees its frequency sink through the subnormal range
// down to at most 512 units, where the share rounds to a zero of f's sign and
// nothing changes any more; those lanes use that zero, and the sinking ones
// an exact integer construction, so that no subnormal enters a
// multiplication (the CPU is very slow at those).
__attribute__((target("avx2"))) inline void shareFrequencies(double* frequency, double* bias, __m256d beta) {
    const __m256d oldFrequency = _mm256_load_pd(frequency);
    const __m256i signBit = _mm256_set1_epi64x(kSignBit);
    // Magnitudes are non-negative, so signed comparisons are fine.
    const __m256i magnitude = _mm256_andnot_si256(signBit, toBits(oldFrequency));
    const __m256i plain = _mm256_cmpgt_epi64(magnitude, _mm256_set1_epi64x(kLowFrequencyBits - 1));
    // f where plain, else a zero of f's sign.
    __m256d shareTimes1024 = _mm256_and_pd(oldFrequency, fromBits(_mm256_or_si256(plain, signBit)));
    __m256d share = _mm256_mul_pd(shareTimes1024, _mm256_set1_pd(kWinShare));
    const __m256i sinking =
        _mm256_andnot_si256(plain, _mm256_cmpgt_epi64(magnitude, _mm256_set1_epi64x(kStuckFrequencyBits)));
    if (!_mm256_testz_si256(sinking, sinking)) {
        __m256d sinkingShareMagnitude;
        __m256d sinkingShareTimes1024;
        sinkingShare(_mm256_and_si256(sinking, magnitude), sinkingShareMagnitude, sinkingShareTimes1024);
        const __m256d signedZero = _mm256_and_pd(oldFrequency, fromBits(signBit));
        share = select(sinking, _mm256_or_pd(sinkingShareMagnitude, signedZero), share);
        shareTimes1024 = select(sinking, _mm256_or_pd(sinkingShareTimes1024, signedZero), shareTimes1024);
    }
    _mm256_store_pd(frequency, _mm256_sub_pd(oldFrequency, share));
    _mm256_store_pd(bias, _mm256_add_pd(shareTimes1024, beta));
}

// The first position whose value equals `value`; 256 if there is none.
__attribute__((target("avx2"))) inline int firstEqual(const double* values, double value) {
    const __m256d wanted = _mm256_set1_pd(value);
    for (int base = 0; base < kNeuronCount; base += kLanes) {
        const int equal = _mm256_movemask_pd(_mm256_cmp_pd(_mm256_load_pd(values + base), wanted, _CMP_EQ_OQ));
        if (equal != 0) return base + __builtin_ctz(static_cast<unsigned>(equal));
    }
    return kNeuronCount;
}

__attribute__((target("avx2"))) inline double smallestLane(__m256d lanes) {
    alignas(32) double values[kLanes];
    _mm256_store_pd(values, lanes);
    return smallestOf(values, kLanes);
}

// A lane mask with the first count lanes on.
__attribute__((target("avx2"))) inline __m256i firstLanes(int count) {
    const __m256i lane = _mm256_set_epi64x(3, 2, 1, 0);
    return _mm256_cmpgt_epi64(_mm256_set1_epi64x(count), lane);
}

// The smallest of limit and values[0 .. end-1].
__attribute__((target("avx2"))) inline double smallestBefore(const double* values, int end, double limit) {
    __m256d smallest = _mm256_set1_pd(limit);
    for (int base = 0; base < end; base += kLanes) {
        const __m256d candidates = select(firstLanes(end - base), _mm256_load_pd(values + base), smallest);
        smallest = _mm256_min_pd(candidates, smallest);
    }
    return smallestLane(smallest);
}

// The biased rule over positions from .. 255, continuing from the state the
// search has at `from`. The running best never rises (see considerNeuron),
// so one vector test per group finds the few neurons that can pass.
__attribute__((target("avx2"))) inline void continueBiasedRule(WinnerSearch& search, int from,
                                                                const double* distances, const double* betas) {
    __m256d bestBiased = _mm256_set1_pd(search.bestBiasedDistance);
    for (int base = from & ~(kLanes - 1); base < kNeuronCount; base += kLanes) {
        unsigned passing = static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(
            _mm256_load_pd(distances + base), _mm256_add_pd(_mm256_load_pd(betas + base), bestBiased), _CMP_LT_OQ)));
        if (base < from) passing &= 0xFu << (from - base);
        if (passing == 0) continue;
        for (unsigned lanes = passing; lanes != 0; lanes &= lanes - 1) {
            const int i = base + __builtin_ctz(lanes);
            considerBiased(search, i, distances[i], betas[i]);
        }
        bestBiased = _mm256_set1_pd(search.bestBiasedDistance);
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
__attribute__((target("avx2"))) int searchWinner(QuantiserState& state, const SampleLanes& sample) {
    const NeuronFields neurons{column(state.neurons.alpha), column(state.neurons.blue), column(state.neurons.green),
                               column(state.neurons.red)};
    double* frequency = state.winFrequency.data();
    double* bias = state.winBias.data();
    alignas(32) double distances[kNeuronCount];
    alignas(32) double betas[kNeuronCount];
    alignas(32) double biasedDistances[kNeuronCount];
    __m256d smallestDistance = _mm256_set1_pd(kFarAway);
    __m256d smallestBiased = _mm256_set1_pd(__builtin_inf());
    for (int base = 0; base < kNeuronCount; base += kLanes) {
        const __m256d distance = groupDistance<kOpacity>(neurons, base, sample);
        const __m256d beta = _mm256_load_pd(bias + base);
        const __m256d biased = _mm256_sub_pd(distance, beta);
        _mm256_store_pd(distances + base, distance);
        _mm256_store_pd(betas + base, beta);
        _mm256_store_pd(biasedDistances + base, biased);
        smallestDistance = _mm256_min_pd(distance, smallestDistance);
        smallestBiased = _mm256_min_pd(biased, smallestBiased);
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

// (field - s) * f for four lanes, with f >= 0: a subnormal difference whose
// product rounds to zero is replaced by a zero of its sign first, which keeps
// the slow subnormal multiplication away and gives the same bits.
__attribute__((target("avx2"))) inline __m256d scaledDifference(__m256d difference, __m256d f) {
    const __m256i bits = toBits(difference);
    const __m256i magnitude = _mm256_and_si256(bits, _mm256_set1_epi64x(~kSignBit));
    const __m256i subnormal = _mm256_cmpgt_epi64(_mm256_set1_epi64x(kSmallestNormalBits), magnitude);
    if (!_mm256_testz_si256(subnormal, subnormal)) {
        const __m256d twoPow52 = _mm256_set1_pd(kTwoPow52);
        const __m256d units = _mm256_sub_pd(
            fromBits(_mm256_or_si256(_mm256_and_si256(subnormal, magnitude), _mm256_set1_epi64x(kTwoPow52Bits))),
            twoPow52);
        const __m256d product = _mm256_andnot_pd(_mm256_set1_pd(-0.0), _mm256_mul_pd(units, f));
        const __m256i vanishing =
            _mm256_and_si256(subnormal, _mm256_castpd_si256(_mm256_cmp_pd(product, _mm256_set1_pd(0.5), _CMP_LT_OQ)));
        const __m256d signedZero = _mm256_and_pd(difference, _mm256_set1_pd(-0.0));
        difference = select(vanishing, signedZero, difference);
    }
    return _mm256_mul_pd(difference, f);
}

// field - (field - s) * f, stored back only in the masked lanes.
__attribute__((target("avx2"))) inline void moveLanes(double* field, __m256i lanes, __m256d s, __m256d f) {
    const __m256d v = _mm256_maskload_pd(field, lanes);
    _mm256_maskstore_pd(field, lanes, _mm256_sub_pd(v, scaledDifference(_mm256_sub_pd(v, s), f)));
}

}  // namespace

__attribute__((target("avx2"))) int findWinnerAvx2(QuantiserState& state, double a, double b, double g, double r) {
    const double w = opacityWeight(a);
    const SampleLanes sample{_mm256_set1_pd(a), _mm256_set1_pd(b), _mm256_set1_pd(g), _mm256_set1_pd(r),
                             _mm256_set1_pd(w)};
    if (a == 0) return searchWinner<Opacity::Transparent>(state, sample);
    if (w == 1) return searchWinner<Opacity::Opaque>(state, sample);
    return searchWinner<Opacity::Partial>(state, sample);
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
