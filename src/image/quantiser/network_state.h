// The quantiser's working state: the network of neurons in columns, the
// win frequencies and biases, the tables of the current training, and the
// block bounds the vector paths' winner search keeps. Internal to the
// quantiser (see docs/quantiser.md).
#pragma once

#include <array>
#include <cstdint>

#include "image/quantiser/quantiser.h"

namespace kolvar {

// One neuron per entry of a PGS palette.
inline constexpr int kNeuronCount = 256;
// Unused slots before and after the neurons in each column, so that vector
// loads and stores next to either end of the network stay inside the array.
inline constexpr int kNeuronPad = 8;
// Learning rates are kept as multiples of 2^-10: the starting rate moves a
// winner the whole way to its sample.
inline constexpr double kInitialLearningRate = 1024.0;

// One neuron: colour channels as gamma-space levels, alpha as a linear
// level, all on a 0-255 scale.
struct Neuron {
    double alpha = 0;
    double blue = 0;
    double green = 0;
    double red = 0;
};

// Four bytes in the order R, G, B, A.
using ColourBytes = std::array<std::uint8_t, 4>;
using ColourTable = std::array<ColourBytes, kNeuronCount>;

// The network stored one field per array, so that a vector register holds
// the same field of consecutive neurons. Neuron i is at index kNeuronPad + i.
struct NeuronColumns {
    using Column = std::array<double, kNeuronPad + kNeuronCount + kNeuronPad>;
    alignas(64) Column alpha{};
    alignas(64) Column blue{};
    alignas(64) Column green{};
    alignas(64) Column red{};
};

// The training's winner search looks at blocks of 8 neurons, and skips a
// block where bounds prove that none of its neurons can win.
inline constexpr int kNeuronBlock = 8;
inline constexpr int kBlockCount = kNeuronCount / kNeuronBlock;

// The blocks a search for one sample measures, and bounds for all others:
// below their biased bounds (distance bound - bias bound) and their
// distance bounds, with the first block whose distance bound is the latter.
struct NearBlocks {
    std::uint32_t near = 0;  // one bit per block
    double restBiasedBelow = 0;
    double restDistanceBelow = 0;
    int restDistanceFirst = 0;
};

// A visible sample the training meets often (pictures repeat a few colours:
// the fill and the outline of a text) and its near blocks.
inline constexpr int kRememberedSamples = 2;
struct RememberedSample {
    std::array<double, 4> fields{};  // alpha, blue, green, red
    bool inUse = false;
    NearBlocks blocks;
    std::uint32_t lastSearch = 0;
};

// Bounds that hold for every neuron of a block: its fields lie between
// `low` and `high` (per field in the order alpha, blue, green, red), its
// bias is at most `biasAbove`. Only the training keeps them, and only on
// the vector paths: moves widen the field bounds, each sample's frequency
// update raises the bias bounds, and every kBoundsRenewal samples they are
// made exact again (the field bounds of the widened blocks only).
struct BlockBounds {
    using PerBlock = std::array<double, kBlockCount>;
    alignas(64) std::array<PerBlock, 4> low{};
    alignas(64) std::array<PerBlock, 4> high{};
    alignas(64) PerBlock biasAbove{};
    double frequencyAbove = 0;      // at least every |win frequency|
    double biasMagnitudeAbove = 0;  // at least every |bias| and |biasAbove|
    std::uint32_t widened = ~std::uint32_t{0};  // blocks whose field bounds moves widened
    // The blocks a transparent sample measures (chosen at each renewal),
    // and those of a few visible samples met more than once (chosen by
    // their searches over all blocks).
    NearBlocks transparentNear;
    std::array<RememberedSample, kRememberedSamples> remembered{};
    std::array<double, 4> lastUnremembered{};  // the last visible sample without near blocks
    std::uint32_t searches = 0;                 // the clock of RememberedSample::lastSearch
    std::uint32_t untilRenewal = 0;
    // Where a vector path finds it cheaper, long runs of transparent samples
    // (the empty part of a full frame) are searched whole, and the bounds
    // lapse until the next visible sample, which renews them.
    std::uint32_t transparentRun = 0;
    bool lapsed = false;
};

// The whole working state of one quantisation. seedNeurons sets every field
// that a later step reads; nothing carries over between pictures.
struct QuantiserState {
    NeuronColumns neurons;
    alignas(64) std::array<double, kNeuronCount> winFrequency{};
    alignas(64) std::array<double, kNeuronCount> winBias{};
    std::array<double, 256> gammaTable{};
    alignas(64) std::array<double, kMaxNeighbourReach> neighbourWeights{};
    // For the vector paths: per distance, the limit below which a field
    // moved towards 0 no longer changes (a subnormal double whose bit pattern
    // counts units of 2^-1074), and the weights the limits were made for.
    alignas(64) std::array<double, kMaxNeighbourReach> stuckFieldLimits{};
    alignas(64) std::array<double, kMaxNeighbourReach> stuckLimitWeights{};
    ColourTable searchColours{};  // ordered by G once the search map is built
    std::array<std::int32_t, 256> greenIndex{};
    double gammaExponent = 0;
    double rateDecay = 0;
    const std::uint8_t* samplePixels = nullptr;
    std::uint32_t sampleBytes = 0;
    // The vector paths' proof that win frequencies stay plain (normal, with
    // an exact share): one bit per register of neurons where it holds, and
    // the samples until it is renewed.
    std::uint64_t plainFrequencyRegisters = 0;
    std::uint32_t frequencyCheckCountdown = 0;
    // For the training's winner search on the vector paths (see BlockBounds).
    BlockBounds blockBounds;
    // The vector path findWinner and moveNeighbours use; the CPU must have it.
    QuantiserPath path = QuantiserPath::Portable;
};

// The learning schedule while the network trains.
struct TrainingSchedule {
    double learningRate = kInitialLearningRate;
    double neighbourRadius = kMaxNeighbourReach;
    int neighbourReach = kMaxNeighbourReach;
    std::uint32_t sampleStep = 0;  // chosen for the picture (chooseSampleStep)
    std::uint32_t decayInterval = 1;
    std::uint32_t decayCount = 0;
};

Neuron neuronAt(const QuantiserState& state, int position);
void setNeuron(QuantiserState& state, int position, const Neuron& neuron);

}  // namespace kolvar
