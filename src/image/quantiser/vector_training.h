// The winner search and the neighbour moves for the vector paths, written
// once over a lane layer L (a register of L::kWidth doubles, its masks, and
// the few operations below). Each vector path's source file defines its lane
// layer and KOLVAR_VECTOR_TARGET (the instruction set of its functions)
// before including this file. Every lane gives the bits of the portable
// code's double operations in their order; no fused multiply-add is used.
//
// Lane layer interface, all static: Vec, Bits (64-bit integers), Mask;
// broadcast, broadcastBits, load, store, loadMasked, storeMasked, add, sub,
// mul, min, max, smallest and largest (of the lanes), smallestOfEach and
// largestOfEach (of kWidth registers), abs, less, equal, notEqual, select,
// any, covers, bitsOf, maskAnd, maskOr, firstLanes, lastLanes, lanesOf (a
// mask from one bit per lane), reversed, toBits, fromBits, andBits, orBits,
// addBits, subBits, bitsBelow and bitsAbove (of patterns below 2^63),
// zeroUnless.
#pragma once

#ifndef KOLVAR_VECTOR_TARGET
#error "define KOLVAR_VECTOR_TARGET before including this file"
#endif

#include "image/quantiser/kernels.h"

// Loops over every register of neurons or blocks that run for each training
// sample: unrolled, since their own counting and branching would otherwise
// be a good part of the work.
#define KOLVAR_UNROLL_REGISTERS _Pragma("GCC unroll 8")

namespace kolvar::quantiser_kernels::vector {

// How a sample's colour differences are weighted: a transparent sample
// (alpha 0) weights them by 0 and an opaque one by exactly 1, which the
// winner search exploits.
enum class Opacity { Transparent, Opaque, Partial };

template <class L>
struct SampleLanes {
    typename L::Vec a, b, g, r, w;
};

struct NeuronFields {
    const double* alpha;
    const double* blue;
    const double* green;
    const double* red;
};

template <class L>
KOLVAR_VECTOR_TARGET inline typename L::Vec absoluteDifference(typename L::Vec x, typename L::Vec y) {
    return L::abs(L::sub(x, y));
}

// A neuron that transparent and black samples have pulled towards zero has
// subnormal colour fields, and a black sample gives subnormal colour
// differences; weighting them would be a slow subnormal multiplication.
// Where every colour difference of a lane is below 2^-900 and the alpha
// difference is not 0, the distance is the alpha difference whatever the
// colour terms are: they become zeros (docs/quantiser.md, "Negligible colour
// differences").
template <class L>
KOLVAR_VECTOR_TARGET inline void clearNegligibleColour(typename L::Vec& blueTerm, typename L::Vec& redTerm,
                                                       typename L::Vec& greenTerm, typename L::Vec alphaTerm) {
    // The terms are not negative, so their bit patterns order like them.
    const auto negligible = L::broadcastBits(kNegligibleColourBits);
    const auto subnormal = L::broadcastBits(kSmallestNormalBits);
    const auto anySubnormal = L::maskOr(L::maskOr(L::bitsBelow(L::toBits(blueTerm), subnormal),
                                                  L::bitsBelow(L::toBits(redTerm), subnormal)),
                                        L::bitsBelow(L::toBits(greenTerm), subnormal));
    if (!L::any(anySubnormal)) return;
    const auto clear = L::maskAnd(L::maskAnd(L::bitsBelow(L::toBits(blueTerm), negligible),
                                             L::bitsBelow(L::toBits(redTerm), negligible)),
                                  L::maskAnd(L::bitsBelow(L::toBits(greenTerm), negligible),
                                             L::bitsAbove(L::toBits(alphaTerm), L::broadcastBits(0))));
    const auto zero = L::broadcast(0.0);
    blueTerm = L::select(clear, zero, blueTerm);
    redTerm = L::select(clear, zero, redTerm);
    greenTerm = L::select(clear, zero, greenTerm);
}

// Distances of one register of neurons: (|db| w + |dr| w + |dg| w) + |da|,
// summed in that order. With w = 0 every colour term is +0, so the distance
// is |da|; with w = 1 a product x * 1 is x. Both shortcuts give the same bits.
template <class L, Opacity kOpacity>
KOLVAR_VECTOR_TARGET inline typename L::Vec groupDistance(const NeuronFields& n, int base, const SampleLanes<L>& s) {
    if constexpr (kOpacity == Opacity::Transparent) {
        // The sample's alpha is 0, x - 0 is x, and fields are never
        // negative nor -0 (see stuckFieldLimit): |x| is x.
        return L::load(n.alpha + base);
    } else {
        const auto alphaTerm = absoluteDifference<L>(L::load(n.alpha + base), s.a);
        auto blueTerm = absoluteDifference<L>(L::load(n.blue + base), s.b);
        auto redTerm = absoluteDifference<L>(L::load(n.red + base), s.r);
        auto greenTerm = absoluteDifference<L>(L::load(n.green + base), s.g);
        if constexpr (kOpacity == Opacity::Partial) {
            clearNegligibleColour<L>(blueTerm, redTerm, greenTerm, alphaTerm);
            blueTerm = L::mul(blueTerm, s.w);
            redTerm = L::mul(redTerm, s.w);
            greenTerm = L::mul(greenTerm, s.w);
        }
        return L::add(L::add(L::add(blueTerm, redTerm), greenTerm), alphaTerm);
    }
}

// For frequency magnitudes between 512 units and 2^-1012 (bits given,
// other lanes zero): the share |f| * 2^-10 rounded to a whole number of
// units, and that share times 1024, both built from integers so that no
// subnormal enters a multiplication.
template <class L>
KOLVAR_VECTOR_TARGET inline void sinkingShare(typename L::Bits magnitude, typename L::Vec& share,
                                              typename L::Vec& shareTimes1024) {
    const auto twoPow52 = L::broadcast(kTwoPow52);
    const auto twoPow52Bits = L::broadcastBits(kTwoPow52Bits);
    const auto unitExponent = L::broadcastBits(kUnitExponentBits);
    // The magnitude in units as a double.
    const auto units = L::select(L::bitsBelow(magnitude, L::broadcastBits(kSmallestNormalBits)),
                                 L::sub(L::fromBits(L::orBits(magnitude, twoPow52Bits)), twoPow52),
                                 L::fromBits(L::addBits(magnitude, unitExponent)));
    // Nearest whole number, ties to even, of units / 1024 (below 2^52).
    const auto shareUnits = L::sub(L::add(L::mul(units, L::broadcast(kWinShare)), twoPow52), twoPow52);
    share = L::fromBits(L::subBits(L::toBits(L::add(shareUnits, twoPow52)), twoPow52Bits));
    const auto productUnits = L::mul(shareUnits, L::broadcast(kWinShareInverse));
    shareTimes1024 = L::select(L::less(productUnits, twoPow52),
                               L::fromBits(L::subBits(L::toBits(L::add(productUnits, twoPow52)), twoPow52Bits)),
                               L::fromBits(L::subBits(L::toBits(productUnits), unitExponent)));
}

// One register of neurons hands a 1/1024 share of their win frequency over
// to their bias: share = f * 2^-10, f = f - share, bias = share * 1024 + bias.
// Where |f| >= 2^-1012 that is f * (1 - 2^-10) and bias + f, each rounded
// once (docs/quantiser.md, "Plain frequencies").
template <class L>
KOLVAR_VECTOR_TARGET inline void sharePlainFrequencies(double* frequency, double* bias, typename L::Vec beta) {
    const auto oldFrequency = L::load(frequency);
    L::store(frequency, L::mul(oldFrequency, L::broadcast(kFrequencyKept)));
    L::store(bias, L::add(oldFrequency, beta));
}

// The same for a register where some frequency may be lower. A neuron that
// rarely wins sees its frequency sink through the subnormal range down to at
// most 512 units, where the share rounds to a zero of f's sign and nothing
// changes any more; those lanes use that zero, and the sinking ones an exact
// integer construction, so that no subnormal enters a multiplication (the
// CPU is very slow at those).
template <class L>
KOLVAR_VECTOR_TARGET inline void shareFrequencies(double* frequency, double* bias, typename L::Vec beta) {
    const auto oldFrequency = L::load(frequency);
    const auto signBit = L::andBits(L::toBits(oldFrequency), L::broadcastBits(kSignBit));
    const auto magnitude = L::andBits(L::toBits(oldFrequency), L::broadcastBits(~kSignBit));
    const auto plain = L::bitsAbove(magnitude, L::broadcastBits(kLowFrequencyBits - 1));
    // f where plain, else a zero of f's sign.
    auto shareTimes1024 = L::fromBits(L::orBits(L::zeroUnless(plain, L::toBits(oldFrequency)), signBit));
    auto share = L::mul(shareTimes1024, L::broadcast(kWinShare));
    const auto sinking = L::maskAndNot(L::bitsAbove(magnitude, L::broadcastBits(kStuckFrequencyBits)), plain);
    if (L::any(sinking)) {
        typename L::Vec sinkingShareMagnitude;
        typename L::Vec sinkingShareTimes1024;
        sinkingShare<L>(L::zeroUnless(sinking, magnitude), sinkingShareMagnitude, sinkingShareTimes1024);
        share = L::select(sinking, L::fromBits(L::orBits(L::toBits(sinkingShareMagnitude), signBit)), share);
        shareTimes1024 =
            L::select(sinking, L::fromBits(L::orBits(L::toBits(sinkingShareTimes1024), signBit)), shareTimes1024);
    }
    L::store(frequency, L::sub(oldFrequency, share));
    L::store(bias, L::add(shareTimes1024, beta));
}

// One bit per register of neurons: set where every frequency in it is at
// least 2^-1002, so that none falls below 2^-1012 within kPlainFrequencyRun
// samples (see there).
template <class L>
KOLVAR_VECTOR_TARGET inline std::uint64_t registersOfPlainFrequencies(const double* frequency) {
    const auto floor = L::broadcast(kPlainFrequencyFloor);
    std::uint64_t plain = 0;
    for (int base = 0; base < kNeuronCount; base += L::kWidth)
        if (!L::any(L::less(L::load(frequency + base), floor))) plain |= std::uint64_t{1} << (base / L::kWidth);
    return plain;
}

// The registers that may use the plain frequency update for this sample;
// the proof is renewed every kPlainFrequencyRun samples.
template <class L>
KOLVAR_VECTOR_TARGET inline std::uint64_t plainFrequenciesForThisSample(QuantiserState& state) {
    if (state.frequencyCheckCountdown == 0) {
        state.plainFrequencyRegisters = registersOfPlainFrequencies<L>(state.winFrequency.data());
        state.frequencyCheckCountdown = kPlainFrequencyRun;
    }
    --state.frequencyCheckCountdown;
    return state.plainFrequencyRegisters;
}

// The smallest distance and the smallest d - beta met so far in each lane.
template <class L>
struct RunningSmallest {
    typename L::Vec distance;
    typename L::Vec biased;

    KOLVAR_VECTOR_TARGET RunningSmallest() : distance(L::broadcast(kFarAway)), biased(L::broadcast(__builtin_inf())) {}

    KOLVAR_VECTOR_TARGET void take(typename L::Vec d, typename L::Vec b) {
        distance = L::min(d, distance);
        biased = L::min(b, biased);
    }

    KOLVAR_VECTOR_TARGET void merge(const RunningSmallest& other) {
        distance = L::min(other.distance, distance);
        biased = L::min(other.biased, biased);
    }
};

// Lanes that are equal but for the sign of a zero may give either zero:
// every use of the result compares it or adds it to a bias, where the sign
// of a zero changes nothing.
template <class L>
KOLVAR_VECTOR_TARGET inline double smallestLane(typename L::Vec lanes) {
    return L::smallest(lanes);
}

// The distances of one search, kept after its first pass. A transparent
// sample's distance is alpha itself, read again rather than stored.
template <class L, Opacity kOpacity>
struct DistanceTable {
    static constexpr bool kStored = kOpacity != Opacity::Transparent;
    const double* alpha;
    alignas(64) double stored[kStored ? kNeuronCount : 1];

    KOLVAR_VECTOR_TARGET void keep(int base, typename L::Vec distance) {
        if constexpr (kStored) L::store(stored + base, distance);
    }
    KOLVAR_VECTOR_TARGET typename L::Vec at(int base) const {
        if constexpr (kStored) return L::load(stored + base);
        return L::load(alpha + base);
    }
    KOLVAR_VECTOR_TARGET double operator[](int i) const {
        if constexpr (kStored) return stored[i];
        return alpha[i];
    }
};

// The smallest of limit and d - beta over positions 0 .. end-1.
template <class L, class Distances>
KOLVAR_VECTOR_TARGET inline double smallestBiasedBefore(const Distances& distances, const double* betas, int end,
                                                        double limit) {
    auto smallest = L::broadcast(limit);
    for (int base = 0; base < end; base += L::kWidth) {
        const auto biased = L::sub(distances.at(base), L::load(betas + base));
        smallest = L::min(L::select(L::firstLanes(end - base), biased, smallest), smallest);
    }
    return smallestLane<L>(smallest);
}

// Registers of neurons whose biased rule is tested together: after its
// entry the rule rarely passes, and one branch for all of them is cheaper
// than one each.
inline constexpr int kRuleGroupRegisters = 4;

// The biased rule over positions from .. 255, continuing from the state the
// search has at `from`, together with every register's frequency and bias
// update. One vector test per register (per group of them) finds the few
// neurons that can pass, and one pass does both (docs/quantiser.md, "The
// biased rule").
template <class L, bool kAllPlain, class Distances>
KOLVAR_VECTOR_TARGET inline void followBiasedRuleAndShare(QuantiserState& state, WinnerSearch& search, int from,
                                                          const Distances& distances, std::uint64_t plainRegisters) {
    constexpr int kWidth = L::kWidth;
    constexpr int kGroupWidth = kRuleGroupRegisters * kWidth;
    double* frequency = state.winFrequency.data();
    double* bias = state.winBias.data();
    const auto share = [&](int base, typename L::Vec beta) KOLVAR_VECTOR_TARGET {
        if (kAllPlain || (plainRegisters >> (base / kWidth) & 1))
            sharePlainFrequencies<L>(frequency + base, bias + base, beta);
        else
            shareFrequencies<L>(frequency + base, bias + base, beta);
    };
    const int firstRuled = from & ~(kWidth - 1);
    KOLVAR_UNROLL_REGISTERS
    for (int base = 0; base < firstRuled; base += kWidth) share(base, L::load(bias + base));
    auto bestBiased = L::broadcast(search.bestBiasedDistance);
    const auto passing = [&](int base, typename L::Vec beta) KOLVAR_VECTOR_TARGET {
        return L::less(distances.at(base), L::add(beta, bestBiased));
    };
    const auto follow = [&](int base, unsigned passingLanes) KOLVAR_VECTOR_TARGET {
        for (unsigned lanes = passingLanes; lanes != 0; lanes &= lanes - 1) {
            const int i = base + __builtin_ctz(lanes);
            considerBiased(search, i, distances[i], bias[i]);
        }
        bestBiased = L::broadcast(search.bestBiasedDistance);
    };
    // The register holding `from`, and single ones up to a group's start.
    int base = firstRuled;
    for (; base < kNeuronCount && (base == firstRuled || base % kGroupWidth != 0); base += kWidth) {
        const auto beta = L::load(bias + base);
        unsigned lanes = L::bitsOf(passing(base, beta));
        if (base < from) lanes &= ~0u << (from - base);
        if (lanes != 0) follow(base, lanes);
        share(base, beta);
    }
    KOLVAR_UNROLL_REGISTERS
    for (; base < kNeuronCount; base += kGroupWidth) {
        typename L::Vec betas[kRuleGroupRegisters];
        for (int j = 0; j < kRuleGroupRegisters; ++j) betas[j] = L::load(bias + base + j * kWidth);
        auto anyPassing = passing(base, betas[0]);
        for (int j = 1; j < kRuleGroupRegisters; ++j)
            anyPassing = L::maskOr(anyPassing, passing(base + j * kWidth, betas[j]));
        if (L::any(anyPassing)) {
            for (int j = 0; j < kRuleGroupRegisters; ++j) {
                const unsigned lanes = L::bitsOf(passing(base + j * kWidth, betas[j]));
                if (lanes != 0) follow(base + j * kWidth, lanes);
            }
        }
        for (int j = 0; j < kRuleGroupRegisters; ++j) share(base + j * kWidth, betas[j]);
    }
}

template <class L, class Distances>
KOLVAR_VECTOR_TARGET inline void finishBiasedRuleAndShare(QuantiserState& state, WinnerSearch& search, int from,
                                                          const Distances& distances) {
    constexpr std::uint64_t kEveryRegister = ~std::uint64_t{0} >> (64 - kNeuronCount / L::kWidth);
    const std::uint64_t plainRegisters = plainFrequenciesForThisSample<L>(state);
    if (plainRegisters == kEveryRegister)
        followBiasedRuleAndShare<L, true>(state, search, from, distances, plainRegisters);
    else
        followBiasedRuleAndShare<L, false>(state, search, from, distances, plainRegisters);
}

// Whether the biased rule, followed from position 0, surely passes p, the
// first position of the smallest d - beta; the next double above p's bounds
// every earlier d - beta and decides almost always (docs/quantiser.md, "The
// biased rule").
template <class L, class Distances>
KOLVAR_VECTOR_TARGET inline bool biasedRuleSurelyPasses(int p, double smallestBiased, const Distances& distances,
                                                        const double* betas) {
    const double above = nextDoubleUp(smallestBiased);
    if (distances[p] < betas[p] + (above < kFarAway ? above : kFarAway)) return true;
    return distances[p] < betas[p] + smallestBiasedBefore<L>(distances, betas, p, kFarAway);
}

// The first position holding value (exactly) as distance, or as d - beta.
template <class L, class Distances>
KOLVAR_VECTOR_TARGET inline int firstDistance(const Distances& distances, double value) {
    const auto wanted = L::broadcast(value);
    for (int base = 0;; base += L::kWidth) {
        const unsigned equal = L::bitsOf(L::equal(distances.at(base), wanted));
        if (equal != 0) return base + __builtin_ctz(equal);
    }
}

template <class L, class Distances>
KOLVAR_VECTOR_TARGET inline int firstBiasedDistance(const Distances& distances, const double* betas, double value) {
    const auto wanted = L::broadcast(value);
    for (int base = 0;; base += L::kWidth) {
        const unsigned equal = L::bitsOf(L::equal(L::sub(distances.at(base), L::load(betas + base)), wanted));
        if (equal != 0) return base + __builtin_ctz(equal);
    }
}

// One winner search. A first pass computes every neuron's distance d and
// biased distance d - beta and keeps the smallest of each. The plain rule
// keeps the first of the smallest distances. The biased rule, followed from
// position 0, would pass on many neurons on the way; it is entered instead
// at the first position p of the smallest d - beta where p surely passes,
// and followed exactly from there; otherwise from position 0. The rules read
// the old biases, so a register's frequencies and biases are updated only
// once the biased rule has passed it, in the rule's own pass.
template <class L, Opacity kOpacity>
KOLVAR_VECTOR_TARGET int searchWinner(QuantiserState& state, const SampleLanes<L>& sample) {
    const NeuronFields neurons{column(state.neurons.alpha), column(state.neurons.blue), column(state.neurons.green),
                               column(state.neurons.red)};
    const double* betas = state.winBias.data();
    DistanceTable<L, kOpacity> distances;
    distances.alpha = neurons.alpha;
    // Four independent running minima, each taking every fourth register: a
    // single one would make each register wait for the comparison of the one
    // before, and on the narrower path even two chains of 32 comparisons
    // were what the pass waited for.
    RunningSmallest<L> first;
    RunningSmallest<L> second;
    RunningSmallest<L> third;
    RunningSmallest<L> fourth;
    const auto visit = [&](int base, RunningSmallest<L>& running) KOLVAR_VECTOR_TARGET {
        const auto distance = groupDistance<L, kOpacity>(neurons, base, sample);
        distances.keep(base, distance);
        running.take(distance, L::sub(distance, L::load(betas + base)));
    };
    KOLVAR_UNROLL_REGISTERS
    for (int base = 0; base < kNeuronCount; base += 4 * L::kWidth) {
        visit(base, first);
        visit(base + L::kWidth, second);
        visit(base + 2 * L::kWidth, third);
        visit(base + 3 * L::kWidth, fourth);
    }
    first.merge(second);
    third.merge(fourth);
    first.merge(third);
    WinnerSearch search;
    const double bestDistance = smallestLane<L>(first.distance);
    if (bestDistance < search.bestDistance) {
        search.bestDistance = bestDistance;
        search.winner = firstDistance<L>(distances, bestDistance);
    }
    const double bestBiased = smallestLane<L>(first.biased);
    const int p = firstBiasedDistance<L>(distances, betas, bestBiased);
    if (biasedRuleSurelyPasses<L>(p, bestBiased, distances, betas)) {
        search.bestBiasedDistance = bestBiased;
        search.biasedWinner = p;
        finishBiasedRuleAndShare<L>(state, search, p + 1, distances);
    } else {
        finishBiasedRuleAndShare<L>(state, search, 0, distances);
    }
    return finishWinnerSearch(state, search);
}

// The first position of the smallest of kBlockCount values.
template <class L>
KOLVAR_VECTOR_TARGET inline int firstSmallestBlock(const double* values) {
    auto smallest = L::load(values);
    KOLVAR_UNROLL_REGISTERS
    for (int block = L::kWidth; block < kBlockCount; block += L::kWidth)
        smallest = L::min(L::load(values + block), smallest);
    const auto wanted = L::broadcast(L::smallest(smallest));
    std::uint32_t equal = 0;
    KOLVAR_UNROLL_REGISTERS
    for (int block = 0; block < kBlockCount; block += L::kWidth)
        equal |= L::bitsOf(L::equal(L::load(values + block), wanted)) << block;
    return __builtin_ctz(equal);
}

// The bounds of the blocks outside chosen.near: the smallest of their
// biased bounds and of their distance bounds (both at most kFarAway), and
// the first block whose distance bound is the latter.
template <class L>
KOLVAR_VECTOR_TARGET inline void boundBlocksOutside(NearBlocks& chosen, const double* distanceBound,
                                                    const double* biasedBound) {
    constexpr unsigned kLanes = (1u << L::kWidth) - 1;
    auto biased = L::broadcast(kFarAway);
    auto distance = L::broadcast(kFarAway);
    for (int block = 0; block < kBlockCount; block += L::kWidth) {
        const auto outside = L::lanesOf(~chosen.near >> block & kLanes);
        biased = L::min(L::select(outside, L::load(biasedBound + block), biased), biased);
        distance = L::min(L::select(outside, L::load(distanceBound + block), distance), distance);
    }
    chosen.restBiasedBelow = L::smallest(biased);
    chosen.restDistanceBelow = L::smallest(distance);
    chosen.restDistanceFirst = kBlockCount;
    if (!(chosen.restDistanceBelow < kFarAway)) return;
    const auto wanted = L::broadcast(chosen.restDistanceBelow);
    std::uint32_t first = 0;
    for (int block = 0; block < kBlockCount; block += L::kWidth)
        first |= (L::bitsOf(L::equal(L::load(distanceBound + block), wanted)) & (~chosen.near >> block & kLanes))
                 << block;
    chosen.restDistanceFirst = __builtin_ctz(first);
}

// For transparent samples, whose distance is alpha: the blocks whose alpha
// less bias bound is within kNearAlphaWindow of the smallest alpha - bias
// of any neuron, and the first block of the lowest alpha; for the others,
// the smallest of those bounds and of their lowest alpha.
template <class L>
KOLVAR_VECTOR_TARGET inline void chooseNearAlphaBlocks(QuantiserState& state) {
    BlockBounds& bounds = state.blockBounds;
    const double* alpha = column(state.neurons.alpha);
    const double* bias = state.winBias.data();
    auto smallest = L::sub(L::load(alpha), L::load(bias));
    for (int base = L::kWidth; base < kNeuronCount; base += L::kWidth)
        smallest = L::min(L::sub(L::load(alpha + base), L::load(bias + base)), smallest);
    const auto reach = L::broadcast(L::smallest(smallest) + kNearAlphaWindow);
    const double* lowAlpha = bounds.low[0].data();
    alignas(64) double biasedBound[kBlockCount];
    NearBlocks& chosen = bounds.transparentNear;
    chosen.near = std::uint32_t{1} << firstSmallestBlock<L>(lowAlpha);
    for (int block = 0; block < kBlockCount; block += L::kWidth) {
        const auto biased = L::sub(L::load(lowAlpha + block), L::load(bounds.biasAbove.data() + block));
        L::store(biasedBound + block, biased);
        chosen.near |= (~L::bitsOf(L::less(reach, biased)) & ((1u << L::kWidth) - 1)) << block;
    }
    boundBlocksOutside<L>(chosen, lowAlpha, biasedBound);
}

// Makes the bounds exact: the smallest and largest field of every widened
// block, the largest bias of every block, the largest frequency and bias
// magnitude.
template <class L>
KOLVAR_VECTOR_TARGET inline void renewBlockBounds(QuantiserState& state) {
    BlockBounds& bounds = state.blockBounds;
    constexpr std::uint32_t kGroup = (1u << L::kWidth) - 1;
    const double* fields[4] = {column(state.neurons.alpha), column(state.neurons.blue),
                               column(state.neurons.green), column(state.neurons.red)};
    // kWidth blocks at a time, each block's lanes gathered into one register.
    for (int group = 0; group < kBlockCount; group += L::kWidth) {
        if ((bounds.widened >> group & kGroup) == 0) continue;
        for (std::size_t c = 0; c < 4; ++c) {
            typename L::Vec lows[L::kWidth];
            typename L::Vec highs[L::kWidth];
            for (int j = 0; j < L::kWidth; ++j) {
                const double* block = fields[c] + (group + j) * kNeuronBlock;
                lows[j] = highs[j] = L::load(block);
                for (int base = L::kWidth; base < kNeuronBlock; base += L::kWidth) {
                    lows[j] = L::min(L::load(block + base), lows[j]);
                    highs[j] = L::max(L::load(block + base), highs[j]);
                }
            }
            L::store(bounds.low[c].data() + group, L::smallestOfEach(lows));
            L::store(bounds.high[c].data() + group, L::largestOfEach(highs));
        }
    }
    bounds.widened = 0;
    const double* frequency = state.winFrequency.data();
    const double* bias = state.winBias.data();
    auto frequencyAbove = L::abs(L::load(frequency));
    auto biasMagnitudeAbove = L::abs(L::load(bias));
    for (int group = 0; group < kBlockCount; group += L::kWidth) {
        typename L::Vec biasAbove[L::kWidth];
        for (int j = 0; j < L::kWidth; ++j) {
            const int first = (group + j) * kNeuronBlock;
            biasAbove[j] = L::load(bias + first);
            for (int base = first; base < first + kNeuronBlock; base += L::kWidth) {
                biasAbove[j] = L::max(L::load(bias + base), biasAbove[j]);
                frequencyAbove = L::max(L::abs(L::load(frequency + base)), frequencyAbove);
                biasMagnitudeAbove = L::max(L::abs(L::load(bias + base)), biasMagnitudeAbove);
            }
        }
        L::store(bounds.biasAbove.data() + group, L::largestOfEach(biasAbove));
    }
    bounds.frequencyAbove = L::largest(frequencyAbove);
    bounds.biasMagnitudeAbove = L::largest(biasMagnitudeAbove);
    chooseNearAlphaBlocks<L>(state);
    bounds.untilRenewal = kBoundsRenewal;
}

// A lower bound, for kWidth blocks from `block` on, of the distance of
// every neuron in them: the distance formula, in its order, applied to each
// field's gap to the block's field bounds (docs/quantiser.md, "Block
// bounds"). A gap below 2^-900 counts as 0 (a smaller bound is still one),
// so that no subnormal enters a multiplication.
template <class L, Opacity kOpacity>
KOLVAR_VECTOR_TARGET inline typename L::Vec blockDistanceBound(const BlockBounds& bounds, int block,
                                                               const SampleLanes<L>& s) {
    if constexpr (kOpacity == Opacity::Transparent) {
        // Fields are never negative, so the distance |alpha - 0| is alpha.
        return L::load(bounds.low[0].data() + block);
    } else {
        const auto zero = L::broadcast(0.0);
        const auto gap = [&](std::size_t field, typename L::Vec sample) KOLVAR_VECTOR_TARGET {
            const auto below = L::sub(L::load(bounds.low[field].data() + block), sample);
            const auto above = L::sub(sample, L::load(bounds.high[field].data() + block));
            auto g = L::max(L::max(below, above), zero);
            if constexpr (kOpacity == Opacity::Partial)
                g = L::select(L::bitsBelow(L::toBits(g), L::broadcastBits(kNegligibleColourBits)), zero, g);
            return g;
        };
        const auto alphaGap = gap(0, s.a);
        auto blueGap = gap(1, s.b);
        auto greenGap = gap(2, s.g);
        auto redGap = gap(3, s.r);
        if constexpr (kOpacity == Opacity::Partial) {
            blueGap = L::mul(blueGap, s.w);
            redGap = L::mul(redGap, s.w);
            greenGap = L::mul(greenGap, s.w);
        }
        return L::add(L::add(L::add(blueGap, redGap), greenGap), alphaGap);
    }
}


// The exact smallest distance and smallest d - beta of one block.
template <class L, Opacity kOpacity>
KOLVAR_VECTOR_TARGET inline RunningSmallest<L> blockSmallest(const NeuronFields& neurons, const double* betas,
                                                             int block, const SampleLanes<L>& sample) {
    RunningSmallest<L> running;
    for (int base = block * kNeuronBlock; base < (block + 1) * kNeuronBlock; base += L::kWidth) {
        const auto distance = groupDistance<L, kOpacity>(neurons, base, sample);
        running.take(distance, L::sub(distance, L::load(betas + base)));
    }
    return running;
}

// The slack of the biased bounds (see kBoundSlack) beside any best d - beta
// (docs/quantiser.md, "Block bounds"). It depends on no distance, so a
// search has it before its first block is measured, rather than after.
inline double boundSlack(const BlockBounds& bounds) {
    return kBoundSlack * (2 * kLargestDistance + 3 * bounds.biasMagnitudeAbove);
}

// The blocks that may win, and what a search needs of their bounds.
struct MayWin {
    std::uint32_t blocks;
    double slack;
    alignas(64) double distanceBound[kBlockCount];
    alignas(64) double biasedBound[kBlockCount];
};

// The blocks that may hold the plain or the biased winner. Two blocks, those
// with the lowest bounds, are measured exactly; a block whose distance bound
// is above their best distance cannot hold the plain winner, nor one whose
// biased bound is above their best d - beta by the slack the biased winner
// (docs/quantiser.md, "Block bounds").
template <class L, Opacity kOpacity>
KOLVAR_VECTOR_TARGET inline void blocksThatMayWin(const QuantiserState& state, const NeuronFields& neurons,
                                                  const SampleLanes<L>& sample, MayWin& result) {
    const BlockBounds& bounds = state.blockBounds;
    double* distanceBound = result.distanceBound;
    double* biasedBound = result.biasedBound;
    KOLVAR_UNROLL_REGISTERS
    for (int block = 0; block < kBlockCount; block += L::kWidth) {
        const auto bound = blockDistanceBound<L, kOpacity>(bounds, block, sample);
        L::store(distanceBound + block, bound);
        L::store(biasedBound + block, L::sub(bound, L::load(bounds.biasAbove.data() + block)));
    }
    const double* betas = state.winBias.data();
    RunningSmallest<L> measured =
        blockSmallest<L, kOpacity>(neurons, betas, firstSmallestBlock<L>(distanceBound), sample);
    measured.merge(blockSmallest<L, kOpacity>(neurons, betas, firstSmallestBlock<L>(biasedBound), sample));
    const double bestDistance = smallestLane<L>(measured.distance);
    const double bestBiased = smallestLane<L>(measured.biased);
    const double slack = boundSlack(bounds);
    const auto distanceTarget = L::broadcast(bestDistance);
    const auto biasedTarget = L::broadcast(bestBiased + slack);
    std::uint32_t blocks = 0;
    KOLVAR_UNROLL_REGISTERS
    for (int block = 0; block < kBlockCount; block += L::kWidth) {
        const auto beyond = L::maskAnd(L::less(distanceTarget, L::load(distanceBound + block)),
                                       L::less(biasedTarget, L::load(biasedBound + block)));
        blocks |= (~L::bitsOf(beyond) & ((1u << L::kWidth) - 1)) << block;
    }
    result.blocks = blocks;
    result.slack = slack;
}

template <class L>
KOLVAR_VECTOR_TARGET inline SampleLanes<L> sampleLanes(const std::array<double, 4>& fields) {
    return SampleLanes<L>{L::broadcast(fields[0]), L::broadcast(fields[1]), L::broadcast(fields[2]),
                          L::broadcast(fields[3]), L::broadcast(opacityWeight(fields[0]))};
}

// Of kWidth blocks from `block` on, those whose bounds for a remembered
// (visible) sample are at or below the others': they join its near blocks
// when their field bounds widen.
template <class L>
KOLVAR_VECTOR_TARGET inline unsigned blocksComingNear(const BlockBounds& bounds, int block,
                                                      const RememberedSample& remembered) {
    const SampleLanes<L> sample = sampleLanes<L>(remembered.fields);
    const auto bound = opacityWeight(remembered.fields[0]) == 1
                           ? blockDistanceBound<L, Opacity::Opaque>(bounds, block, sample)
                           : blockDistanceBound<L, Opacity::Partial>(bounds, block, sample);
    const NearBlocks& chosen = remembered.blocks;
    const auto beyond =
        L::maskAnd(L::less(L::broadcast(chosen.restDistanceBelow), bound),
                   L::less(L::broadcast(chosen.restBiasedBelow), L::sub(bound, L::load(bounds.biasAbove.data() + block))));
    return ~L::bitsOf(beyond) & ((1u << L::kWidth) - 1);
}

// After neurons first .. last moved towards the sample: a move leaves a
// field between its old value and the sample's (see moveNeuron), so the
// field bounds of their blocks need only take the sample in. A block whose
// alpha bound falls joins those transparent samples measure. Most samples
// already lie within the bounds of every block they moved (a transparent
// one once it has lowered them to 0): those blocks are only marked widened.
template <class L>
KOLVAR_VECTOR_TARGET inline void widenBlockBounds(BlockBounds& bounds, int first, int last, const double sample[4]) {
    const int firstBlock = first / kNeuronBlock;
    const int lastBlock = last / kNeuronBlock;
    const std::uint32_t range =
        (~std::uint32_t{0} >> (kBlockCount - 1 - lastBlock)) & (~std::uint32_t{0} << firstBlock);
    bounds.widened |= range;
    const typename L::Vec values[4] = {L::broadcast(sample[0]), L::broadcast(sample[1]), L::broadcast(sample[2]),
                                       L::broadcast(sample[3])};
    for (int block = firstBlock & ~(L::kWidth - 1); block <= lastBlock; block += L::kWidth) {
        const unsigned inRange = range >> block & ((1u << L::kWidth) - 1);
        auto moved = L::maskOr(L::less(values[0], L::load(bounds.low[0].data() + block)),
                               L::less(L::load(bounds.high[0].data() + block), values[0]));
        for (std::size_t c = 1; c < 4; ++c)
            moved = L::maskOr(moved, L::maskOr(L::less(values[c], L::load(bounds.low[c].data() + block)),
                                               L::less(L::load(bounds.high[c].data() + block), values[c])));
        const unsigned changed = L::bitsOf(moved) & inRange;
        if (changed == 0) continue;
        const auto lanes = L::lanesOf(inRange);
        const auto falling = L::maskAnd(lanes, L::less(values[0], L::load(bounds.low[0].data() + block)));
        bounds.transparentNear.near |= L::bitsOf(falling) << block;
        for (std::size_t c = 0; c < 4; ++c) {
            double* low = bounds.low[c].data() + block;
            double* high = bounds.high[c].data() + block;
            L::store(low, L::select(lanes, L::min(values[c], L::load(low)), L::load(low)));
            L::store(high, L::select(lanes, L::max(values[c], L::load(high)), L::load(high)));
        }
        for (RememberedSample& remembered : bounds.remembered)
            if (remembered.inUse && (changed & ~(remembered.blocks.near >> block)) != 0)
                remembered.blocks.near |= (changed & blocksComingNear<L>(bounds, block, remembered)) << block;
    }
}

// After a training sample's frequency update: every bias rose by at most
// the largest frequency magnitude before it (the winner's fell by 1 as
// well), and only the winner's frequency magnitude can have risen (a share
// has its frequency's sign and is no larger).
template <class L>
KOLVAR_VECTOR_TARGET inline void followFrequencyUpdate(QuantiserState& state, int winner) {
    BlockBounds& bounds = state.blockBounds;
    const double rise = bounds.frequencyAbove;
    const auto riseLanes = L::broadcast(rise);
    double* biasAbove = bounds.biasAbove.data();
    KOLVAR_UNROLL_REGISTERS
    for (int block = 0; block < kBlockCount; block += L::kWidth)
        L::store(biasAbove + block, L::add(L::load(biasAbove + block), riseLanes));
    bounds.transparentNear.restBiasedBelow -= rise;
    for (RememberedSample& remembered : bounds.remembered) remembered.blocks.restBiasedBelow -= rise;
    bounds.biasMagnitudeAbove += rise + kWinBiasCost;
    const double winnerFrequency = std::fabs(state.winFrequency[static_cast<std::size_t>(winner)]);
    bounds.frequencyAbove = winnerFrequency > rise ? winnerFrequency : rise;
    if (bounds.untilRenewal != 0) --bounds.untilRenewal;
}

// Every neuron's frequency and bias update (see sharePlainFrequencies).
template <class L>
KOLVAR_VECTOR_TARGET inline void shareEveryFrequency(QuantiserState& state) {
    double* frequency = state.winFrequency.data();
    double* bias = state.winBias.data();
    const std::uint64_t plainRegisters = plainFrequenciesForThisSample<L>(state);
    constexpr std::uint64_t kEveryRegister = ~std::uint64_t{0} >> (64 - kNeuronCount / L::kWidth);
    if (plainRegisters == kEveryRegister) {
        // Unrolled: the loop's own counting would be a third of the work.
        KOLVAR_UNROLL_REGISTERS
        for (int base = 0; base < kNeuronCount; base += L::kWidth)
            sharePlainFrequencies<L>(frequency + base, bias + base, L::load(bias + base));
        return;
    }
    KOLVAR_UNROLL_REGISTERS
    for (int base = 0; base < kNeuronCount; base += L::kWidth) {
        if (plainRegisters >> (base / L::kWidth) & 1)
            sharePlainFrequencies<L>(frequency + base, bias + base, L::load(bias + base));
        else
            shareFrequencies<L>(frequency + base, bias + base, L::load(bias + base));
    }
}

// The biased rule over the given blocks from position `from` on, the others
// known to fail it.
template <class L, class Distances>
KOLVAR_VECTOR_TARGET inline void followBiasedRuleIn(const double* betas, std::uint32_t blocks, int from,
                                                    const Distances& distances, WinnerSearch& search) {
    if (from >= kNeuronCount) return;
    blocks &= ~std::uint32_t{0} << (from / kNeuronBlock);
    auto bestBiased = L::broadcast(search.bestBiasedDistance);
    // Usually no neuron passes: one test over every block proves it (the
    // best never rises, so none passes later either).
    unsigned anyPassing = 0;
    for (std::uint32_t rest = blocks; rest != 0; rest &= rest - 1) {
        const int first = __builtin_ctz(rest) * kNeuronBlock;
        for (int base = first; base < first + kNeuronBlock; base += L::kWidth) {
            unsigned passing = L::bitsOf(L::less(distances.at(base), L::add(L::load(betas + base), bestBiased)));
            if (base < from) passing &= base + L::kWidth <= from ? 0u : ~0u << (from - base);
            anyPassing |= passing;
        }
    }
    if (anyPassing == 0) return;
    for (std::uint32_t rest = blocks; rest != 0; rest &= rest - 1) {
        const int first = __builtin_ctz(rest) * kNeuronBlock;
        for (int base = first; base < first + kNeuronBlock; base += L::kWidth) {
            unsigned passing = L::bitsOf(L::less(distances.at(base), L::add(L::load(betas + base), bestBiased)));
            if (base + L::kWidth <= from) continue;
            if (base < from) passing &= ~0u << (from - base);
            if (passing == 0) continue;
            for (unsigned lanes = passing; lanes != 0; lanes &= lanes - 1) {
                const int i = base + __builtin_ctz(lanes);
                considerBiased(search, i, distances[i], betas[i]);
            }
            bestBiased = L::broadcast(search.bestBiasedDistance);
        }
    }
}

// The smallest distance and the smallest d - beta met so far in each lane,
// with the first position of each (as a double).
template <class L>
struct FirstSmallest {
    typename L::Vec distance;
    typename L::Vec biased;
    typename L::Vec distanceAt;
    typename L::Vec biasedAt;

    KOLVAR_VECTOR_TARGET FirstSmallest()
        : distance(L::broadcast(kFarAway)),
          biased(L::broadcast(__builtin_inf())),
          distanceAt(L::broadcast(0.0)),
          biasedAt(L::broadcast(0.0)) {}

    // Positions come in increasing order, so a strictly smaller value is the
    // only one that moves a lane's position.
    KOLVAR_VECTOR_TARGET void take(typename L::Vec d, typename L::Vec b, typename L::Vec positions) {
        const auto nearer = L::less(d, distance);
        distance = L::select(nearer, d, distance);
        distanceAt = L::select(nearer, positions, distanceAt);
        const auto lower = L::less(b, biased);
        biased = L::select(lower, b, biased);
        biasedAt = L::select(lower, positions, biasedAt);
    }
};

// The first position holding the smallest of the lanes' values.
template <class L>
KOLVAR_VECTOR_TARGET inline int firstPositionOfSmallest(typename L::Vec values, typename L::Vec positions,
                                                        double smallest) {
    const auto at = L::select(L::equal(values, L::broadcast(smallest)), positions, L::broadcast(kNeuronCount));
    return static_cast<int>(L::smallest(at));
}

// The same where one lane usually holds the smallest alone: that lane's
// position is read directly, which the search's result waits for less than
// a reduction over the lanes. A smallest d - beta is nearly always alone,
// and so is a visible sample's smallest distance; a transparent sample's is
// an alpha of 0, which many neurons share, and there the test would only
// mispredict.
template <class L>
KOLVAR_VECTOR_TARGET inline int firstPositionOfLoneSmallest(typename L::Vec values, typename L::Vec positions,
                                                            double smallest) {
    const unsigned lanes = L::bitsOf(L::equal(values, L::broadcast(smallest)));
    if (lanes == 0 || (lanes & (lanes - 1)) != 0) return firstPositionOfSmallest<L>(values, positions, smallest);
    alignas(64) double at[L::kWidth];
    L::store(at, positions);
    return static_cast<int>(at[__builtin_ctz(lanes)]);
}

template <class L>
KOLVAR_VECTOR_TARGET inline typename L::Vec lanePositions(int base) {
    alignas(64) static constexpr double kLanes[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    return L::add(L::broadcast(base), L::load(kLanes));
}

// The measured blocks of one training search.
template <class L, Opacity kOpacity>
struct MeasuredBlocks {
    std::uint32_t blocks;
    DistanceTable<L, kOpacity> distances;
    FirstSmallest<L> running;
    double bestDistance;
    double bestBiased;

    // The first positions of the best distance and of the best d - beta.
    KOLVAR_VECTOR_TARGET int firstOfBestDistance() const {
        if constexpr (kOpacity == Opacity::Transparent)
            return firstPositionOfSmallest<L>(running.distance, running.distanceAt, bestDistance);
        return firstPositionOfLoneSmallest<L>(running.distance, running.distanceAt, bestDistance);
    }
    KOLVAR_VECTOR_TARGET int firstOfBestBiased() const {
        return firstPositionOfLoneSmallest<L>(running.biased, running.biasedAt, bestBiased);
    }
};

template <class L, Opacity kOpacity>
KOLVAR_VECTOR_TARGET inline void measureBlocks(const NeuronFields& neurons, const double* betas,
                                               const SampleLanes<L>& sample, MeasuredBlocks<L, kOpacity>& m) {
    m.distances.alpha = neurons.alpha;
    // A local copy stays in registers: the distances stored into m would
    // otherwise keep the compiler from holding m's own minima there.
    FirstSmallest<L> running = m.running;
    for (std::uint32_t rest = m.blocks; rest != 0; rest &= rest - 1) {
        const int first = __builtin_ctz(rest) * kNeuronBlock;
        for (int base = first; base < first + kNeuronBlock; base += L::kWidth) {
            const auto distance = groupDistance<L, kOpacity>(neurons, base, sample);
            m.distances.keep(base, distance);
            running.take(distance, L::sub(distance, L::load(betas + base)), lanePositions<L>(base));
        }
    }
    m.running = running;
    m.bestDistance = L::smallest(running.distance);
    m.bestBiased = L::smallest(running.biased);
}

// The search's end where every block outside the measured ones is known to
// hold neither winner (see blocksThatMayWin), `skippedBiased(block)` being a
// lower bound of d - beta in such a block. Enters the biased rule at the
// first position p of the smallest d - beta where p surely passes, and
// returns the biased winner; returns -1, having changed nothing, where it
// cannot tell.
template <class L, Opacity kOpacity, class SkippedBound>
KOLVAR_VECTOR_TARGET inline int finishTrainingSearch(QuantiserState& state, MeasuredBlocks<L, kOpacity>& m,
                                                     SkippedBound skippedBiased) {
    const double* betas = state.winBias.data();
    const auto& distances = m.distances;
    const int p = m.firstOfBestBiased();
    const double above = nextDoubleUp(m.bestBiased);
    if (!(distances[p] < betas[p] + (above < kFarAway ? above : kFarAway))) {
        double before = kFarAway;
        for (int block = 0; block * kNeuronBlock < p; ++block) {
            if (m.blocks >> block & 1) {
                const int end = p < (block + 1) * kNeuronBlock ? p : (block + 1) * kNeuronBlock;
                for (int i = block * kNeuronBlock; i < end; ++i)
                    if (distances[i] - betas[i] < before) before = distances[i] - betas[i];
            } else if (skippedBiased(block) < before) {
                before = skippedBiased(block);
            }
        }
        if (!(distances[p] < betas[p] + before)) return -1;
    }
    WinnerSearch search;
    if (m.bestDistance < search.bestDistance) {
        search.bestDistance = m.bestDistance;
        search.winner = m.firstOfBestDistance();
    }
    search.bestBiasedDistance = m.bestBiased;
    search.biasedWinner = p;
    followBiasedRuleIn<L>(betas, m.blocks, p + 1, distances, search);
    shareEveryFrequency<L>(state);
    const int biasedWinner = finishWinnerSearch(state, search);
    followFrequencyUpdate<L>(state, search.winner);
    return biasedWinner;
}

// The search measuring only a sample's near blocks. A transparent sample's
// distances are the neurons' alphas, which change only where moves pull
// them down: the blocks of low alpha, kept from one renewal to the next,
// usually hold both winners (see chooseNearAlphaBlocks); a visible sample
// met often keeps the blocks near it likewise. Returns -1 where they do not
// prove the winners: the plain winner (the first of the smallest distances,
// which many neurons may share) must be measured, and the best d - beta
// must be below the others' bound by twice the slack.
template <class L, Opacity kOpacity>
KOLVAR_VECTOR_TARGET inline int searchNearBlocks(QuantiserState& state, const NeuronFields& neurons,
                                                 const SampleLanes<L>& sample, const NearBlocks& chosen) {
    MeasuredBlocks<L, kOpacity> m;
    m.blocks = chosen.near;
    measureBlocks<L>(neurons, state.winBias.data(), sample, m);
    const double slack = boundSlack(state.blockBounds);
    const double restBiased = chosen.restBiasedBelow - slack;
    const bool plainWinnerMeasured =
        m.bestDistance < chosen.restDistanceBelow ||
        (m.bestDistance == chosen.restDistanceBelow &&
         m.firstOfBestDistance() < chosen.restDistanceFirst * kNeuronBlock);
    if (!plainWinnerMeasured || !(m.bestBiased + slack < restBiased)) return -1;
    return finishTrainingSearch<L>(state, m, [restBiased](int) { return restBiased; });
}

// A visible sample's near blocks, chosen by a search over the blocks that
// may win: those whose bounds are within kNearWindow of the best distance
// or the best d - beta.
template <class L>
KOLVAR_VECTOR_TARGET inline void chooseNearBlocks(NearBlocks& chosen, const double* distanceBound,
                                                  const double* biasedBound, double bestDistance,
                                                  double bestBiased) {
    const auto distanceReach = L::broadcast(bestDistance + kNearWindow);
    const auto biasedReach = L::broadcast(bestBiased + kNearWindow);
    chosen.near = 0;
    for (int block = 0; block < kBlockCount; block += L::kWidth) {
        const auto beyond = L::maskAnd(L::less(distanceReach, L::load(distanceBound + block)),
                                       L::less(biasedReach, L::load(biasedBound + block)));
        chosen.near |= (~L::bitsOf(beyond) & ((1u << L::kWidth) - 1)) << block;
    }
    boundBlocksOutside<L>(chosen, distanceBound, biasedBound);
}

// The remembered sample equal to this one, or null.
inline RememberedSample* rememberedSample(BlockBounds& bounds, const std::array<double, 4>& fields) {
    for (RememberedSample& remembered : bounds.remembered)
        if (remembered.inUse && remembered.fields == fields) return &remembered;
    return nullptr;
}

// Where a visible sample without near blocks is remembered: only one met
// twice in a row among those (so that rare colours do not push out common
// ones), in place of one not in use or the least lately searched.
inline RememberedSample* placeToRemember(BlockBounds& bounds, const std::array<double, 4>& fields) {
    if (bounds.lastUnremembered != fields) {
        bounds.lastUnremembered = fields;
        return nullptr;
    }
    RememberedSample* oldest = &bounds.remembered[0];
    for (RememberedSample& remembered : bounds.remembered) {
        if (!remembered.inUse) return &remembered;
        if (remembered.lastSearch < oldest->lastSearch) oldest = &remembered;
    }
    return oldest;
}

template <class L, Opacity kOpacity>
KOLVAR_VECTOR_TARGET int searchAllTrainingBlocks(QuantiserState& state, const NeuronFields& neurons,
                                                 const SampleLanes<L>& sample, RememberedSample* remembered);

// searchWinner for the training, which keeps the block bounds: only the
// blocks that may win are measured, the others only take the frequency
// update. Where the biased rule cannot be entered at the first position of
// the smallest d - beta, the whole search runs.
template <class L, Opacity kOpacity>
KOLVAR_VECTOR_TARGET int searchTrainingWinner(QuantiserState& state, const SampleLanes<L>& sample,
                                              const std::array<double, 4>& fields) {
    BlockBounds& bounds = state.blockBounds;
    if constexpr (kOpacity == Opacity::Transparent) {
        if (bounds.lapsed || bounds.transparentRun == L::kTransparentRunKept) {
            // Remembered near blocks are not kept up while the bounds lapse.
            for (RememberedSample& remembered : bounds.remembered) remembered.inUse = false;
            bounds.lapsed = true;
            return searchWinner<L, kOpacity>(state, sample);
        }
        ++bounds.transparentRun;
    } else {
        bounds.transparentRun = 0;
        if (bounds.lapsed) {
            bounds.lapsed = false;
            bounds.widened = ~std::uint32_t{0};
            bounds.untilRenewal = 0;
        }
    }
    if (bounds.untilRenewal == 0) renewBlockBounds<L>(state);
    const NeuronFields neurons{column(state.neurons.alpha), column(state.neurons.blue), column(state.neurons.green),
                               column(state.neurons.red)};
    if constexpr (kOpacity == Opacity::Transparent) {
        const int biasedWinner = searchNearBlocks<L, kOpacity>(state, neurons, sample, bounds.transparentNear);
        if (biasedWinner >= 0) return biasedWinner;
        // The near blocks have drifted: they are chosen afresh next time.
        const int winner = searchAllTrainingBlocks<L, kOpacity>(state, neurons, sample, nullptr);
        bounds.untilRenewal = 0;
        return winner;
    } else {
        RememberedSample* remembered = rememberedSample(bounds, fields);
        if (remembered != nullptr) {
            remembered->lastSearch = ++bounds.searches;
            const int biasedWinner = searchNearBlocks<L, kOpacity>(state, neurons, sample, remembered->blocks);
            if (biasedWinner >= 0) return biasedWinner;
        } else {
            remembered = placeToRemember(bounds, fields);
            if (remembered != nullptr) {
                remembered->fields = fields;
                remembered->lastSearch = ++bounds.searches;
            }
        }
        // Near blocks that drifted are chosen afresh by the whole search.
        return searchAllTrainingBlocks<L, kOpacity>(state, neurons, sample, remembered);
    }
}

// The training search over the blocks that may win for this sample; it
// chooses the near blocks of the sample to remember, if any.
template <class L, Opacity kOpacity>
KOLVAR_VECTOR_TARGET int searchAllTrainingBlocks(QuantiserState& state, const NeuronFields& neurons,
                                                 const SampleLanes<L>& sample, RememberedSample* remembered) {
    MayWin candidates;
    blocksThatMayWin<L, kOpacity>(state, neurons, sample, candidates);
    MeasuredBlocks<L, kOpacity> m;
    m.blocks = candidates.blocks;
    measureBlocks<L>(neurons, state.winBias.data(), sample, m);
    if (remembered != nullptr) {
        chooseNearBlocks<L>(remembered->blocks, candidates.distanceBound, candidates.biasedBound, m.bestDistance,
                            m.bestBiased);
        remembered->inUse = true;
    }
    const double slack = candidates.slack;
    const double* biasedBound = candidates.biasedBound;
    const int biasedWinner =
        finishTrainingSearch<L>(state, m, [=](int block) { return biasedBound[block] - slack; });
    if (biasedWinner >= 0) return biasedWinner;
    // The whole search does not follow its update in the bounds: they are
    // made exact again before the next search, and near blocks of visible
    // samples are chosen afresh.
    state.blockBounds.untilRenewal = 0;
    for (RememberedSample& forgotten : state.blockBounds.remembered) forgotten.inUse = false;
    return searchWinner<L, kOpacity>(state, sample);
}

// A winner search (searchWinner or searchTrainingWinner) chosen by the
// sample's opacity.
template <class L, template <class, Opacity> class Search>
KOLVAR_VECTOR_TARGET int searchByOpacity(QuantiserState& state, double a, double b, double g, double r) {
    const double w = opacityWeight(a);
    const SampleLanes<L> sample{L::broadcast(a), L::broadcast(b), L::broadcast(g), L::broadcast(r),
                                L::broadcast(w)};
    const std::array<double, 4> fields{a, b, g, r};
    if (a == 0) return Search<L, Opacity::Transparent>::run(state, sample, fields);
    if (w == 1) return Search<L, Opacity::Opaque>::run(state, sample, fields);
    return Search<L, Opacity::Partial>::run(state, sample, fields);
}

template <class L, Opacity kOpacity>
struct PlainSearch {
    KOLVAR_VECTOR_TARGET static int run(QuantiserState& state, const SampleLanes<L>& sample,
                                        const std::array<double, 4>&) {
        return searchWinner<L, kOpacity>(state, sample);
    }
};

template <class L, Opacity kOpacity>
struct TrainingSearch {
    KOLVAR_VECTOR_TARGET static int run(QuantiserState& state, const SampleLanes<L>& sample,
                                        const std::array<double, 4>& fields) {
        return searchTrainingWinner<L, kOpacity>(state, sample, fields);
    }
};

template <class L>
KOLVAR_VECTOR_TARGET int findTrainingWinner(QuantiserState& state, double a, double b, double g, double r) {
    return searchByOpacity<L, TrainingSearch>(state, a, b, g, r);
}

template <class L>
KOLVAR_VECTOR_TARGET int findWinner(QuantiserState& state, double a, double b, double g, double r) {
    return searchByOpacity<L, PlainSearch>(state, a, b, g, r);
}

// field * f for fields moved towards 0, f >= 0, lane by lane as the scalar
// productTowardsZero does (docs/quantiser.md, "Products towards zero"):
// lanes with a tie made by the first rounding, and fields above 2^-1000,
// take the plain multiplication.
template <class L>
KOLVAR_VECTOR_TARGET inline typename L::Vec productTowardsZero(typename L::Vec field, typename L::Vec f) {
    const auto bits = L::toBits(field);
    const auto small = L::bitsBelow(bits, L::broadcastBits(kSmallFieldBits));
    if (!L::any(small)) return L::mul(field, f);
    const auto twoPow52 = L::broadcast(kTwoPow52);
    const auto twoPow52Bits = L::broadcastBits(kTwoPow52Bits);
    // The field in units: a subnormal's pattern is its count of units; a
    // normal one is scaled by 2^1074 through its exponent.
    const auto units = L::select(L::bitsBelow(bits, L::broadcastBits(kSmallestNormalBits)),
                                 L::sub(L::fromBits(L::orBits(bits, twoPow52Bits)), twoPow52),
                                 L::fromBits(L::addBits(bits, L::broadcastBits(kUnitExponentBits))));
    const auto scaled = L::mul(L::select(small, units, L::broadcast(0.0)), f);
    const auto whole = L::sub(L::add(scaled, twoPow52), twoPow52);
    const auto subnormalProduct = L::maskAnd(small, L::less(scaled, twoPow52));
    const auto tie = L::equal(L::abs(L::sub(scaled, whole)), L::broadcast(0.5));
    const auto exact = L::maskAndNot(subnormalProduct, tie);
    // whole <= 2^52, so whole + 2^52 is exact and its pattern counts it.
    const auto product = L::fromBits(L::subBits(L::toBits(L::add(whole, twoPow52)), twoPow52Bits));
    return L::select(exact, product, L::mul(L::select(exact, L::broadcast(0.0), field), f));
}

// Whether a move of these fields towards a sample of 0 leaves every lane in
// use as it is: all below their stuck limits.
template <class L>
KOLVAR_VECTOR_TARGET inline bool stuckTowardsZero(typename L::Vec v, typename L::Mask lanes,
                                                  typename L::Vec stuckLimit) {
    return L::covers(L::bitsBelow(L::toBits(v), L::toBits(stuckLimit)), lanes);
}

// field - (field - s) * f. Samples are whole numbers, and a double differs
// from a whole number of 1 or more by 0 or by at least 2^-53: towards such a
// sample nothing comes near the subnormal range. Towards a sample of 0
// (where field - 0 is the field) the product is productTowardsZero.
template <class L>
KOLVAR_VECTOR_TARGET inline typename L::Vec movedFields(typename L::Vec v, typename L::Vec s, typename L::Vec f,
                                                        bool sampleIsZero) {
    return sampleIsZero ? L::sub(v, productTowardsZero<L>(v, f)) : L::sub(v, L::mul(L::sub(v, s), f));
}

// The move of the masked lanes, stored back only in them; a register stuck
// towards 0 is left alone.
template <class L>
KOLVAR_VECTOR_TARGET inline void moveLanes(double* field, typename L::Mask lanes, typename L::Vec s,
                                           typename L::Vec f, bool sampleIsZero, typename L::Vec stuckLimit) {
    const auto v = L::loadMasked(field, lanes);
    if (sampleIsZero && stuckTowardsZero<L>(v, lanes, stuckLimit)) return;
    L::storeMasked(field, lanes, movedFields<L>(v, s, f, sampleIsZero));
}

// Makes the stuck limits for the current neighbour weights where they were
// made for others (the weights change only when the training decays).
template <class L>
KOLVAR_VECTOR_TARGET inline void refreshStuckLimits(QuantiserState& state) {
    bool same = true;
    for (int d = 0; d < kMaxNeighbourReach; d += L::kWidth)
        same = same && !L::any(L::notEqual(L::load(state.neighbourWeights.data() + d),
                                           L::load(state.stuckLimitWeights.data() + d)));
    if (same) return;
    state.stuckLimitWeights = state.neighbourWeights;
    for (std::size_t d = 0; d < state.neighbourWeights.size(); ++d)
        state.stuckFieldLimits[d] = stuckFieldLimit(state.neighbourWeights[d]);
}

template <class L>
KOLVAR_VECTOR_TARGET void moveNeighbours(QuantiserState& state, int winner, int reach, double a, double b, double g,
                                         double r) {
    constexpr int kWidth = L::kWidth;
    const double values[4] = {a, b, g, r};
    const typename L::Vec samples[4] = {L::broadcast(a), L::broadcast(b), L::broadcast(g), L::broadcast(r)};
    double* fields[4] = {column(state.neurons.alpha), column(state.neurons.blue), column(state.neurons.green),
                         column(state.neurons.red)};
    refreshStuckLimits<L>(state);
    const double* weights = state.neighbourWeights.data();
    const double* limits = state.stuckFieldLimits.data();
    const auto scale = L::broadcast(kNeighbourScale);

    // Upward: neurons winner + d for d = 1 .. upCount, lane j at distance d + j.
    const int upCount = reach - 1 < kNeuronCount - 1 - winner ? reach - 1 : kNeuronCount - 1 - winner;
    for (int d = 1; d <= upCount; d += kWidth) {
        const auto lanes = L::firstLanes(upCount - d + 1);
        const auto f = L::mul(L::loadMasked(weights + d, lanes), scale);
        const auto limit = L::loadMasked(limits + d, lanes);
        for (int c = 0; c < 4; ++c)
            moveLanes<L>(fields[c] + winner + d, lanes, samples[c], f, values[c] == 0, limit);
    }
    // Downward: neurons winner - d for d = 1 .. downCount. The register's
    // slots end at winner - d, so lane j is at distance d + kWidth - 1 - j:
    // the weights are loaded in distance order and reversed, and the lanes in
    // use are the top ones.
    const int downCount = reach - 1 < winner ? reach - 1 : winner;
    for (int d = 1; d <= downCount; d += kWidth) {
        const int count = downCount - d + 1;
        const auto f = L::reversed(L::mul(L::loadMasked(weights + d, L::firstLanes(count)), scale));
        const auto limit = L::reversed(L::loadMasked(limits + d, L::firstLanes(count)));
        const auto lanes = L::lastLanes(count);
        for (int c = 0; c < 4; ++c)
            moveLanes<L>(fields[c] + winner - d - (kWidth - 1), lanes, samples[c], f, values[c] == 0, limit);
    }
}

// moveLanes on a whole aligned register, stored back whole: the lanes not
// in use keep their bits.
template <class L>
KOLVAR_VECTOR_TARGET inline void moveAlignedLanes(double* field, typename L::Mask lanes, typename L::Vec s,
                                                  typename L::Vec f, bool sampleIsZero, typename L::Vec stuckLimit) {
    const auto v = L::load(field);
    if (sampleIsZero && stuckTowardsZero<L>(v, lanes, stuckLimit)) return;
    L::store(field, L::select(lanes, movedFields<L>(v, s, f, sampleIsZero), v));
}

// The training's moves (see moveTrainingNeuronsAvx2), register by aligned
// register. Lanes outside first .. last have a fraction of 0, whose products
// are 0 and never subnormal. A transparent sample (every field 0, most of a
// full frame) takes its own copy of the loop, without a test per field.
template <class L, bool kTransparent>
KOLVAR_VECTOR_TARGET inline void moveSpan(QuantiserState& state, const TrainingMoveTable& table, int winner,
                                          int first, int last, const double values[4]) {
    constexpr int kWidth = L::kWidth;
    const typename L::Vec samples[4] = {L::broadcast(values[0]), L::broadcast(values[1]), L::broadcast(values[2]),
                                        L::broadcast(values[3])};
    double* fields[4] = {column(state.neurons.alpha), column(state.neurons.blue), column(state.neurons.green),
                         column(state.neurons.red)};
    for (int base = first & ~(kWidth - 1); base <= last; base += kWidth) {
        const int low = first > base ? first - base : 0;
        const int high = last < base + kWidth - 1 ? last - base : kWidth - 1;
        const auto lanes = L::lanesOf((2u << high) - (1u << low));
        const int at = kMoveTableCentre + base - winner;
        const auto every = L::firstLanes(kWidth);
        const auto f = L::loadMasked(table.fraction.data() + at, every);
        const auto limit = L::loadMasked(table.stuckLimit.data() + at, every);
        for (int c = 0; c < 4; ++c)
            moveAlignedLanes<L>(fields[c] + base, lanes, samples[c], f, kTransparent || values[c] == 0, limit);
    }
}

template <class L>
KOLVAR_VECTOR_TARGET void moveTrainingNeurons(QuantiserState& state, const TrainingMoveTable& table, int winner,
                                              int first, int last, double a, double b, double g, double r) {
    const double values[4] = {a, b, g, r};
    if (a == 0 && b == 0 && g == 0 && r == 0)
        moveSpan<L, true>(state, table, winner, first, last, values);
    else
        moveSpan<L, false>(state, table, winner, first, last, values);
}

// The training loop itself on a vector path: each sample's search, moves
// and bound widening in one function of the path's instruction set, with
// no call between them.
template <class L>
KOLVAR_VECTOR_TARGET void trainOnEverySample(QuantiserState& state, TrainingSchedule& schedule) {
    const std::uint32_t byteLength = state.sampleBytes;
    const std::uint32_t pixelCount = byteLength / kBytesPerSample;
    std::uint32_t position = 0;
    std::uint32_t ahead = 0;
    for (int i = 0; i < kSamplePrefetchDistance && byteLength != 0; ++i)
        ahead = nextSamplePosition(ahead, schedule.sampleStep, byteLength);
    std::uint32_t untilDecay = schedule.decayInterval;
    TrainingMoveTable moveTable;
    fillTrainingMoveTable(moveTable, state, schedule.learningRate, schedule.neighbourReach);
    for (std::uint32_t count = 0; count < pixelCount; ++count) {
        __builtin_prefetch(state.samplePixels + ahead);
        ahead = nextSamplePosition(ahead, schedule.sampleStep, byteLength);

        const TrainingSample s = trainingSampleAt(state, state.samplePixels + position);
        const int k = findTrainingWinner<L>(state, s.a, s.b, s.g, s.r);
        // The winner and its neighbours within reach, as one span.
        const int reach = schedule.neighbourReach < kMaxNeighbourReach ? schedule.neighbourReach : kMaxNeighbourReach;
        const int spread = reach > 1 ? reach - 1 : 0;
        const int first = k - spread < 0 ? 0 : k - spread;
        const int last = k + spread > kNeuronCount - 1 ? kNeuronCount - 1 : k + spread;
        moveTrainingNeurons<L>(state, moveTable, k, first, last, s.a, s.b, s.g, s.r);
        if (!state.blockBounds.lapsed) {
            const double sample[4] = {s.a, s.b, s.g, s.r};
            widenBlockBounds<L>(state.blockBounds, first, last, sample);
        }
        position = nextSamplePosition(position, schedule.sampleStep, byteLength);
        if (--untilDecay == 0) {
            decayTraining(schedule, state);
            fillTrainingMoveTable(moveTable, state, schedule.learningRate, schedule.neighbourReach);
            untilDecay = schedule.decayInterval;
        }
    }
}

}  // namespace kolvar::quantiser_kernels::vector
