// Colour reduction of a picture to at most 256 colours.
//
// A one-dimensional self-organising map of 256 neurons is trained on the
// picture's own pixels; its neurons then become the colours, and every pixel
// is replaced by its nearest one. The colour channels are learned in a gamma
// space (exponent 1.8), alpha stays linear, and colour differences are
// weighted by opacity, so transparent pixels compete on alpha alone.
//
// Every step is defined in double precision in a fixed operation order, and
// the result must not depend on the compiler or the CPU: the vector paths
// below give the same bits as the portable one.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "image/image.h"

namespace kolvar {

// One neuron per entry of a PGS palette.
inline constexpr int kNeuronCount = 256;
// Unused slots before and after the neurons in each column, so that vector
// loads and stores next to either end of the network stay inside the array.
inline constexpr int kNeuronPad = 8;
// The neighbourhood radius training starts with, an eighth of the network:
// wide enough that early samples pull the whole grey ramp of the seed along.
// Decays only shrink it.
inline constexpr int kMaxNeighbourReach = 32;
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

// The vector instructions the training's hot loops use. Every path gives
// the same bits; the portable one runs anywhere.
enum class QuantiserPath { Portable, Avx2, Avx512 };

// The x86 kernels are built for x86-64 alone (the build adds their sources
// there only); elsewhere their paths are never supported.
#if defined(__x86_64__)
#define KOLVAR_QUANTISER_X86 1
#else
#define KOLVAR_QUANTISER_X86 0
#endif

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

bool quantiserPathSupported(QuantiserPath path);
// The widest path this CPU runs.
QuantiserPath widestQuantiserPath();
// Every path this CPU can run, narrowest first.
std::vector<QuantiserPath> supportedQuantiserPaths();
const char* quantiserPathName(QuantiserPath path);

// Gamma-space level (a whole number) of each byte value.
void fillGammaTable(std::array<double, 256>& table);

// Sets up the state for training on byteLength bytes of RGBA pixels: a grey
// ramp of neurons, the first 16 of them partly transparent. The vector path
// is left as it is.
void seedNeurons(QuantiserState& state, const std::uint8_t* pixels, std::uint32_t byteLength);

// Bytes between consecutive samples: four times a prime that does not divide
// the pixel count, so the samples visit every pixel once.
std::uint32_t chooseSampleStep(std::uint32_t byteLength);
// The byte offset of the sample after the one at position (32-bit
// arithmetic, wrapping round the pixel block). The step may exceed a small
// picture many times; on a large one this subtracts at most once, which is
// much cheaper than a division.
inline std::uint32_t nextSamplePosition(std::uint32_t position, std::uint32_t step, std::uint32_t byteLength) {
    position = position + step;
    while (position >= byteLength) position = position - byteLength;
    return position;
}

// Neighbour move strengths for distances 0 .. reach-1 at the given rate.
void fillNeighbourWeights(std::array<double, kMaxNeighbourReach>& weights, int reach, double rate);

// One decay of the learning rate and the neighbourhood, with new weights.
void decayTraining(TrainingSchedule& schedule, QuantiserState& state);

// The learning rate as a fraction, in single precision, for the progress line.
float learningFraction(double learningRate);

// Trains the network on every pixel once.
TrainingSchedule trainNeurons(QuantiserState& state);

// The biased winner for a sample (alpha, blue, green, red); also updates the
// win frequencies and biases.
int findWinner(QuantiserState& state, double a, double b, double g, double r);

// The same winner and updates as findWinner, for the training: on the vector
// paths it reads and keeps the block bounds, which only the training's own
// steps may change in between (seedNeurons resets them).
int findTrainingWinner(QuantiserState& state, double a, double b, double g, double r);

// Moves the neurons within reach of the winner towards the sample.
void moveNeighbours(QuantiserState& state, int winner, int reach, double a, double b, double g, double r);

// Neuron field to byte: a gamma-space level to a linear one, and alpha.
std::uint8_t toLinearLevel(double v, double gammaExponent);
std::uint8_t toAlphaLevel(double v);

// Fills the search colours, sorts them and the neurons by G, and fills the
// green index.
void buildSearchMap(QuantiserState& state);

// The neurons as linear-level colours, in search order.
void exportColours(const QuantiserState& state, ColourTable& out);

// Position in the search colours of the colour nearest to a pixel.
int findNearestColour(const QuantiserState& state, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

// Replaces every pixel by the output colour of its nearest search colour.
void remapPixels(const QuantiserState& state, const ColourTable& outputColours, RgbaImage& image);

// What a colour reduction reports for its two progress lines: the
// neighbourhood radius training began with and the final learning rate as a
// fraction (in single precision, as the line shows it).
struct QuantiserReport {
    int initialRadius = kMaxNeighbourReach;
    float finalAlpha = 1.0f;
};

// Rewrites every pixel of the picture in place so that it holds at most 256
// distinct colours. Prints nothing; the caller reports the result.
QuantiserReport quantizeImage(RgbaImage& image);
// The same on a chosen vector path, which must be supported.
QuantiserReport quantizeImage(RgbaImage& image, QuantiserPath path);

}  // namespace kolvar
