// The small pieces of arithmetic every path shares, and the paths' entry
// points. Internal to the quantiser; the invariants they rely on are in
// docs/quantiser.md.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "image/quantiser/network_state.h"
#include "image/quantiser/steps.h"

namespace kolvar::quantiser_kernels {

// Colour channels are learned as level^(1/1.8), which spaces dark levels
// further apart, closer to how the eye tells them apart; alpha stays linear.
inline constexpr double kGammaExponent = 1.8;
// The doubles nearest to 1/255 (a byte level as a fraction), 1/1.8 (the
// gamma exponent's inverse), 256/255 (so that 255 maps to just under 256 and
// floors to 255) and 1/30 (the radius's share lost at each decay).
inline constexpr double kInverse255 = 0.00392156862745098;
inline constexpr double kInverseGamma = 0.5555555555555556;
inline constexpr double k256Over255 = 1.003921568627451;
inline constexpr double kOneThirtieth = 0.03333333333333333;
// Farther than any two colours can be: the starting best distance.
inline constexpr double kFarAway = 1073741824.0;  // 2^30
// A learning rate as a fraction (see kInitialLearningRate).
inline constexpr double kRateScale = 0.0009765625;  // 2^-10
// Each decay takes 1/30 of the rate away; 100 decays spread over a training.
inline constexpr double kRateDecay = 30.0;
inline constexpr std::uint32_t kDecaysPerTraining = 100;
// Neighbour weights are a rate times up to 256 (the share left at distance
// d), so 2^-10 * 2^-8 turns one into a fraction.
inline constexpr double kNeighbourScale = 3.814697265625e-6;  // 2^-18
inline constexpr std::uint32_t kNeighbourWeightSteps = 256;
// A win frequency starts at 1/256, every neuron equally likely to win; each
// sample it hands this share of itself over to the bias, and a win adds it
// back. The bias rewards neurons that win less often than their share.
inline constexpr double kInitialWinFrequency = 1.0 / kNeuronCount;
inline constexpr double kWinShare = 0.0009765625;   // 2^-10
inline constexpr double kFrequencyKept = 1 - kWinShare;  // what a share leaves, exact
inline constexpr double kWinShareInverse = 1024.0;  // 2^10, share * 2^10 is the frequency again
// What one win costs in bias.
inline constexpr double kWinBiasCost = 1.0;
// The first 16 neurons start partly transparent (alpha 0, 16, ..., 240), so
// that transparent and half-transparent colours have neurons from the start.
inline constexpr int kTranslucentSeeds = 16;
inline constexpr double kTranslucentSeedStep = 16.0;
inline constexpr double kOpaqueAlpha = 255.0;
// Primes near 500 (times 4 bytes per pixel): a step of about 500 pixels
// scatters consecutive samples across the picture, and of four primes one
// never divides the pixel count, so the samples visit every pixel once.
inline constexpr std::uint32_t kSampleStepPrimes[] = {499, 491, 487, 503};
inline constexpr std::uint32_t kBytesPerPixel = 4;

// Subnormal doubles make the CPU's multiplications very slow (a microcode
// assist per instruction), and the training produces many: win frequencies
// of neurons that rarely win, and neuron fields pulled towards 0 by
// transparent samples. The vector paths keep them out of multiplications
// with exact integer work on the bit patterns; these are the limits they use.
// A non-negative double below 2^-1021 is an exact multiple of the unit
// 2^-1074, and its bit pattern read as an integer is that multiple.
//
// The largest win frequency (512 units) whose 1/1024 share rounds to zero:
// it no longer changes.
inline constexpr long long kStuckFrequencyBits = 512;
// Bit pattern of 2^-1012: below it the share of a frequency is subnormal.
inline constexpr long long kLowFrequencyBits = 11LL << 52;
// Bit pattern of 2^-1022, the smallest normal double.
inline constexpr long long kSmallestNormalBits = 1LL << 52;
// Bit pattern of 2^-900: colour differences below it are negligible beside
// any alpha difference that is not 0 (see clearNegligibleColour).
inline constexpr long long kNegligibleColourBits = (1023LL - 900) << 52;
// Bit pattern of 2^-1000: a field below it is moved towards 0 in whole
// units (see productTowardsZero); 2^-1000 * 2^1074 stays far from overflow.
inline constexpr long long kSmallFieldBits = (1023LL - 1000) << 52;
// A frequency of at least 2^-1002 stays above 2^-1012 for the next
// kPlainFrequencyRun samples, so its shares are exact and normal
// (docs/quantiser.md, "Plain frequencies").
inline constexpr double kPlainFrequencyFloor = 0x1p-1002;
inline constexpr std::uint32_t kPlainFrequencyRun = 7000;
// 2^52 and its bit pattern: adding it to a whole number below 2^52 puts that
// number in the low bits of the pattern.
inline constexpr double kTwoPow52 = 4503599627370496.0;
inline constexpr long long kTwoPow52Bits = 0x4330000000000000LL;
// Subtracted from the pattern of a double of at least 2^52 it divides the
// value by 2^1074; added, it multiplies.
inline constexpr long long kUnitExponentBits = 1074LL << 52;
inline constexpr long long kSignBit = static_cast<long long>(0x8000000000000000ULL);

// How much the colour channels of a sample or pixel with alpha a count:
// 0 for transparent, exactly 1 for opaque.
inline double opacityWeight(double a) {
    const double t = 1 - a * kInverse255;
    return 1 - t * t;
}

// The running result of one winner search.
struct WinnerSearch {
    double bestDistance = kFarAway;
    double bestBiasedDistance = kFarAway;
    int winner = 0;
    int biasedWinner = 0;
};

// The exact sequential rule for neuron i at the given distance and bias.
// Neither best ever rises (docs/quantiser.md, "The biased rule").
inline void considerNeuron(WinnerSearch& search, int i, double distance, double beta) {
    const double threshold = beta + search.bestBiasedDistance;
    if (distance < search.bestDistance) {
        search.bestDistance = distance;
        search.winner = i;
    }
    if (distance < threshold) {
        search.bestBiasedDistance = distance - beta;
        search.biasedWinner = i;
    }
}

// The biased half of the rule alone.
inline void considerBiased(WinnerSearch& search, int i, double distance, double beta) {
    if (distance < beta + search.bestBiasedDistance) {
        search.bestBiasedDistance = distance - beta;
        search.biasedWinner = i;
    }
}

// The next double above a finite x.
inline double nextDoubleUp(double x) {
    if (x == 0) return std::bit_cast<double>(std::uint64_t{1});
    const auto bits = std::bit_cast<std::uint64_t>(x);
    return std::bit_cast<double>(x > 0 ? bits + 1 : bits - 1);
}

// The plain winner wins a little more often from now on and loses some bias.
inline int finishWinnerSearch(QuantiserState& state, const WinnerSearch& search) {
    state.winFrequency[static_cast<std::size_t>(search.winner)] += kWinShare;
    state.winBias[static_cast<std::size_t>(search.winner)] -= kWinBiasCost;
    return search.biasedWinner;
}

// field * f for a field moved towards 0, f >= 0, without the very slow
// multiplication a subnormal field or product would take: below 2^-1000, in
// whole units of 2^-1074, with the correctly rounded result
// (docs/quantiser.md, "Products towards zero"). Larger fields, negative
// ones and ties made by the first rounding take the plain multiplication.
inline double productTowardsZero(double field, double f) {
    const auto bits = std::bit_cast<std::uint64_t>(field);
    if (bits >= static_cast<std::uint64_t>(kSmallFieldBits)) return field * f;
    const double units = bits < static_cast<std::uint64_t>(kSmallestNormalBits)
                             ? std::bit_cast<double>(bits | static_cast<std::uint64_t>(kTwoPow52Bits)) - kTwoPow52
                             : std::bit_cast<double>(bits + static_cast<std::uint64_t>(kUnitExponentBits));
    const double scaled = units * f;
    if (!(scaled < kTwoPow52)) return field * f;
    const double whole = (scaled + kTwoPow52) - kTwoPow52;
    if (std::fabs(scaled - whole) == 0.5) return field * f;
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(whole + kTwoPow52) -
                                 static_cast<std::uint64_t>(kTwoPow52Bits));
}

// (field - s) * f. Samples are whole numbers, and a double differs from a
// whole number of 1 or more by 0 or by at least 2^-53; towards 0 the
// difference is the field itself.
inline double scaledDifference(double field, double s, double f) {
    return s == 0 ? productTowardsZero(field, f) : (field - s) * f;
}

// Neuron fields are never negative (nor -0; docs/quantiser.md, "Moves stay
// between the field and the sample"). Moved towards 0 with a neighbour
// weight, a subnormal field whose product rounds to 0 stays as it is. The
// limit: a double whose bit pattern is the count of units (of 2^-1074)
// below which that holds; exactly 2^17 div w + 1 for a whole weight w, a
// bound a little below 0.5 / f for others (docs/quantiser.md, "Stuck
// limits").
inline double stuckFieldLimit(double weight) {
    constexpr double kMostUnits = 0x1p51;  // below every normal pattern (2^52 and up)
    constexpr double kWholeWeightForOne = 0x1p18;  // w with f = 1
    constexpr std::uint64_t kHalfUnitTimesScale = std::uint64_t{1} << 17;  // 0.5 / 2^-18
    if (weight >= 1 && weight <= kWholeWeightForOne && weight == std::floor(weight))
        return std::bit_cast<double>(kHalfUnitTimesScale / static_cast<std::uint64_t>(weight) + 1);
    constexpr double kRoundingMargin = 1 - 0x1p-40;
    const double f = weight * kNeighbourScale;
    double units = f > 0 ? 0.5 / f * kRoundingMargin - 1 : kMostUnits;
    if (!(units < kMostUnits)) units = kMostUnits;
    if (units < 0) units = 0;
    return std::bit_cast<double>(static_cast<std::uint64_t>(units));
}

// The same limit for any fraction f of 0 to 1, such as the winner's: the
// least count of units u whose product u * f does not round to 0, found with
// the plain multiplication itself from 0.5 / f. Made once per learning rate,
// so its few slow subnormal products do not matter. Other fractions claim no
// field.
inline double stuckLimitOfFraction(double f) {
    constexpr std::uint64_t kMostUnits = std::uint64_t{1} << 51;  // as in stuckFieldLimit
    if (!(f >= 0 && f <= 1)) return 0.0;
    const auto stays = [f](std::uint64_t units) { return std::bit_cast<double>(units) * f == 0; };
    std::uint64_t units = f > 0 && 0.5 / f < 0x1p51 ? static_cast<std::uint64_t>(0.5 / f) : kMostUnits - 1;
    while (units > 0 && !stays(units)) --units;
    while (units < kMostUnits - 1 && stays(units + 1)) ++units;
    return std::bit_cast<double>(units + 1);
}

// The training's moves by a neuron's offset e = i - winner from the winner:
// fraction[kMoveTableCentre + e] and stuckLimit[kMoveTableCentre + e] are
// the winner's at e = 0, its neighbours' for 0 < |e| < reach, and 0 beyond.
// A register of neurons aligned like the winner search's takes its lanes'
// fractions in one load, so that moves write whole aligned registers, which
// the next search's loads then take straight from the stores (a narrower or
// masked store in their way would hold them up until it reached the cache).
// The centre leaves room for the lanes of a register of up to 8 neurons
// whose first or last lane is at distance kMaxNeighbourReach - 1.
inline constexpr int kMoveTableCentre = kMaxNeighbourReach + 8;
struct TrainingMoveTable {
    alignas(64) std::array<double, 2 * kMoveTableCentre> fraction{};
    alignas(64) std::array<double, 2 * kMoveTableCentre> stuckLimit{};
};

// The table for the current learning rate, reach and neighbour weights.
inline void fillTrainingMoveTable(TrainingMoveTable& table, const QuantiserState& state, double learningRate,
                                  int reach) {
    table = TrainingMoveTable{};
    const double winnerFraction = learningRate * kRateScale;
    table.fraction[kMoveTableCentre] = winnerFraction;
    table.stuckLimit[kMoveTableCentre] = stuckLimitOfFraction(winnerFraction);
    for (int d = 1; d < reach && d < kMaxNeighbourReach; ++d) {
        const double weight = state.neighbourWeights[static_cast<std::size_t>(d)];
        for (const int at : {kMoveTableCentre + d, kMoveTableCentre - d}) {
            table.fraction[static_cast<std::size_t>(at)] = weight * kNeighbourScale;
            table.stuckLimit[static_cast<std::size_t>(at)] = stuckFieldLimit(weight);
        }
    }
}

inline double* column(NeuronColumns::Column& c) { return c.data() + kNeuronPad; }
inline const double* column(const NeuronColumns::Column& c) { return c.data() + kNeuronPad; }

// A training sample: alpha linear, colour channels in gamma space. A
// transparent pixel trains as transparent black. The levels are defined to
// pass through an integer on the way; the table's entries are whole numbers
// from 0 to 255 (fillGammaTable rounds them), which that leaves as they are.
struct TrainingSample {
    double a = 0, b = 0, g = 0, r = 0;
};
inline constexpr std::uint32_t kBytesPerSample = 4;  // R, G, B, A
inline TrainingSample trainingSampleAt(const QuantiserState& state, const std::uint8_t* pixel) {
    enum : std::size_t { kRed, kGreen, kBlue, kAlpha };
    TrainingSample s;
    if (pixel[kAlpha] != 0) {
        s.a = pixel[kAlpha];
        s.b = state.gammaTable[pixel[kBlue]];
        s.g = state.gammaTable[pixel[kGreen]];
        s.r = state.gammaTable[pixel[kRed]];
    }
    return s;
}
// Samples ahead of the current one whose pixel is fetched early: the
// scattered order defeats the hardware prefetcher on large pictures.
inline constexpr int kSamplePrefetchDistance = 16;

// Moves neuron i towards the sample (a, b, g, r): field - (field - s) * f,
// in the order alpha, blue, green, red. With 0 <= f <= 1 the result lies
// between the field and the sample (docs/quantiser.md, "Moves stay between
// the field and the sample").
inline void moveNeuron(QuantiserState& state, int i, double f, double a, double b, double g, double r) {
    double& alpha = column(state.neurons.alpha)[i];
    double& blue = column(state.neurons.blue)[i];
    double& green = column(state.neurons.green)[i];
    double& red = column(state.neurons.red)[i];
    alpha = alpha - scaledDifference(alpha, a, f);
    blue = blue - scaledDifference(blue, b, f);
    green = green - scaledDifference(green, g, f);
    red = red - scaledDifference(red, r, f);
}

// Block bounds (see BlockBounds). They are made exact again every
// kBoundsRenewal samples: moves only widen the field bounds and the bias
// bounds rise by the largest frequency every sample, so they loosen.
inline constexpr std::uint32_t kBoundsRenewal = 32;
// A block is skipped only where its biased bound exceeds the best d - beta
// by this share of the magnitudes involved: more than all the rounding
// between (docs/quantiser.md, "Block bounds").
inline constexpr double kBoundSlack = 0x1p-36;
// Beside any bias magnitude: the largest distance of four fields of 0-255.
inline constexpr double kLargestDistance = 1020.0;
// Transparent samples measure the blocks whose alpha less bias bound is
// within this of the smallest alpha - bias of any neuron at the last
// renewal: beyond it, the bias bounds' rise until the next renewal rarely
// closes the gap.
inline constexpr double kNearAlphaWindow = 16.0;

// A visible sample's search measures the blocks whose bounds were within
// this of the best distance or best d - beta when its near blocks were
// chosen: beyond it, the bias bounds' rise rarely closes the gap.
inline constexpr double kNearWindow = 16.0;

// The entry points of the paths. The portable ones serve the portable
// path's training loop; a vector path's loop runs whole in its own
// instruction set.
int findWinnerPortable(QuantiserState& state, double a, double b, double g, double r);
void moveNeighboursPortable(QuantiserState& state, int winner, int reach, double a, double b, double g, double r);
void trainOnEverySampleAvx2(QuantiserState& state, TrainingSchedule& schedule);
void trainOnEverySampleAvx512(QuantiserState& state, TrainingSchedule& schedule);

}  // namespace kolvar::quantiser_kernels
