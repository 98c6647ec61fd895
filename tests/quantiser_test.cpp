// The quantiser's operations one by one: the defined values of its tables,
// conversions and schedule, the winner search and neighbour move on every
// vector path, the search map and the nearest-colour order.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "image/quantiser/kernels.h"
#include "image/quantiser/network_state.h"
#include "image/quantiser/quantiser.h"
#include "image/quantiser/steps.h"
#include "platform/console.h"
#include "support/lcg.h"
#include "support/quantiser_paths.h"
#include "support/synthetic_pictures.h"

namespace kolvar {
namespace {

// Doubles are compared through their bits so that -0 differs from 0 and subnormal results must
// match exactly; fromBits(n) for a small n is n units of the smallest subnormal.
std::uint64_t bitsOf(double v) { return std::bit_cast<std::uint64_t>(v); }
double fromBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

using test::Lcg;
// Single steps on the state's path (the library runs the vector paths' loop whole).
using test::findTrainingWinner;
using test::findWinner;
using test::moveNeighbours;

// Seeds the network with no pixels, then sets the kernel path that later single steps run on; the
// default is the portable path.
QuantiserState seededState(QuantiserPath path = QuantiserPath::Portable) {
    QuantiserState state;
    seedNeurons(state, nullptr, 0);
    state.path = path;
    return state;
}

// ---- Tables, conversions and the schedule ----

TEST(QuantiserGammaTable, HoldsTheDefinedLevels) {
    std::array<double, 256> table{};
    // The table holds the gamma-space level of each byte: whole numbers that never fall, fixed at
    // 0 and 255.
    fillGammaTable(table);
    const std::pair<int, double> entries[] = {{0, 0},     {1, 12},    {2, 17},    {3, 22},    {16, 55},
                                              {64, 118},  {128, 174}, {200, 223}, {254, 254}, {255, 255}};
    for (const auto& [index, level] : entries) EXPECT_EQ(table[static_cast<std::size_t>(index)], level) << index;
    for (std::size_t i = 1; i < table.size(); ++i) {
        EXPECT_EQ(table[i], std::floor(table[i])) << i;
        EXPECT_GE(table[i], table[i - 1]) << i;
    }
}

// Each weight is floor(rate × ((reach² − d²) × 256 div reach²)), the division on integers before
// the rate scales it.
TEST(QuantiserNeighbourWeights, FollowTheFormulaWithIntegerDivisionAndFloor) {
    std::array<double, kMaxNeighbourReach> weights{};
    fillNeighbourWeights(weights, 32, 1024.0);
    // With reach 32 and rate 1024: d = 1 gives 1023 × 256 div 1024 = 255, d = 31 gives 63 × 256
    // div 1024 = 15, each times 1024.
    EXPECT_EQ(weights[0], 256 * 1024);
    EXPECT_EQ(weights[1], 255 * 1024);
    EXPECT_EQ(weights[2], 255 * 1024);
    EXPECT_EQ(weights[3], 253 * 1024);
    EXPECT_EQ(weights[30], 31 * 1024);
    EXPECT_EQ(weights[31], 15 * 1024);

    // Reach 3: q = 256, 2048 div 9 = 227, 1280 div 9 = 142; then floor(10.5 q).
    weights.fill(-1);
    fillNeighbourWeights(weights, 3, 10.5);
    EXPECT_EQ(weights[0], 2688);
    EXPECT_EQ(weights[1], 2383);
    EXPECT_EQ(weights[2], 1491);
    EXPECT_EQ(weights[3], -1);  // beyond the reach: untouched
}

TEST(QuantiserLevels, ConvertNeuronFieldsToBytes) {
    const std::pair<double, int> linear[] = {{0, 0},      {12, 1},     {100, 47},  {128, 74}, {175, 129},
                                             {254, 254},  {254.9, 255}, {255, 255}, {-0.5, 0}};
    // A field maps back from gamma space with exponent 1.8 and rounds to nearest: 100 gives 255 ×
    // (100 / 255)^1.8 ≈ 47.3, so 47, while negative fields clamp to 0.
    for (const auto& [v, level] : linear) EXPECT_EQ(toLinearLevel(v, 1.8), level) << v;
    const std::pair<double, int> alpha[] = {{0, 0},     {0.99, 0},  {1, 1},   {127.5, 128},
                                            {254, 254}, {254.5, 255}, {255, 255}, {-3, 0}};
    // Alpha needs no gamma: fields below 1 give 0, halves round up (127.5 gives 128) and values
    // outside 0 to 255 clamp.
    for (const auto& [v, level] : alpha) EXPECT_EQ(toAlphaLevel(v), level) << v;
}

TEST(QuantiserSchedule, ReachShrinksAsDefinedAfterEachDecay) {
    QuantiserState state = seededState();
    // With a decay of 30 each step takes 1/30 of the radius away, so the reach falls slowly at
    // first.
    state.rateDecay = 30.0;
    TrainingSchedule schedule;
    std::vector<int> reach{schedule.neighbourReach};
    std::vector<double> radius{schedule.neighbourRadius};
    for (int decay = 1; decay <= 120; ++decay) {
        decayTraining(schedule, state);
        reach.push_back(schedule.neighbourReach);
        radius.push_back(schedule.neighbourRadius);
    }
    // The reach is the whole part of the radius: 32 × 29/30 ≈ 30.93 gives 30, and after five
    // decays 32 × (29/30)^5 ≈ 27.01 still gives 27.
    EXPECT_EQ(reach[1], 30);
    EXPECT_EQ(reach[2], 29);
    EXPECT_EQ(reach[3], 28);
    EXPECT_EQ(reach[4], 27);
    EXPECT_EQ(reach[5], 27);
    EXPECT_GT(reach[69], 2);
    for (int decay = 70; decay <= 81; ++decay) EXPECT_EQ(reach[static_cast<std::size_t>(decay)], 2) << decay;
    // A whole part of 1 counts as no reach at all: at decay 82 the radius is 1.985 but the reach
    // is 0, and it stays 0.
    for (int decay = 82; decay <= 120; ++decay) EXPECT_EQ(reach[static_cast<std::size_t>(decay)], 0) << decay;
    EXPECT_GE(radius[82], 1.985);
    EXPECT_LT(radius[82], 1.986);
    EXPECT_EQ(schedule.decayCount, 120u);
}

TEST(QuantiserSchedule, DecayRenewsRateAndWeights) {
    QuantiserState state = seededState();
    state.rateDecay = 30.0;
    TrainingSchedule schedule;
    decayTraining(schedule, state);
    // The rate loses 1/30 of itself, about 989.87, and the radius shrinks by the same fraction.
    EXPECT_EQ(schedule.learningRate, 1024.0 - 1024.0 / 30.0);
    EXPECT_EQ(schedule.neighbourRadius, 32.0 - 32.0 * 0.03333333333333333);
    // Weights are renewed with the new rate and reach 30: for d = 0 the factor is 256.
    EXPECT_EQ(state.neighbourWeights[0], 253405);  // floor(989.866... * 256)
    // For d = 29 with reach 30 the integer part is (900 − 841) × 256 div 900 = 16.
    EXPECT_EQ(state.neighbourWeights[29], std::floor(schedule.learningRate * ((900 - 841) * 256 / 900)));
}

// The step is four bytes times the first of 499, 491 and 487 that does not divide the pixel count,
// or times 503 when all three do; 4 × 499 × 491 bytes hold 499 × 491 pixels, so 487 is chosen.
TEST(QuantiserSampleStep, PicksAPrimeThatDoesNotDivideThePixelCount) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {4, 1996},
        {4 * 491, 1996},
        {4 * 499, 1964},
        {4 * 499 * 2, 1964},
        {4 * 499 * 491, 1948},
        {4u * 499 * 491 * 487, 2012},
        {4u * 499 * 487, 1964},
    };
    for (const auto& [bytes, step] : cases) EXPECT_EQ(chooseSampleStep(bytes), step) << bytes;
}

// Each next position adds the step and wraps within the byte count.
TEST(QuantiserSampleStep, SamplesVisitEveryPixelOnceStartingWithTheFirst) {
    // Three pixels: the step wraps many times, and the order is 0, 1, 2.
    std::uint32_t position = 0;
    std::vector<std::uint32_t> order{position};
    for (int i = 0; i < 3; ++i) order.push_back(position = nextSamplePosition(position, 1996, 12));
    // With 12 bytes, 0 + 1996 leaves 4 after wrapping, then 8, then 12 wraps to 0.
    EXPECT_EQ(order, (std::vector<std::uint32_t>{0, 4, 8, 0}));

    // Since the step's prime never divides the pixel count, the walk meets every pixel once;
    // 245009 pixels are 499 × 491, so the walk uses 487.
    for (std::uint32_t pixels : {499u, 1000u, 245009u}) {
        const std::uint32_t bytes = pixels * 4;
        const std::uint32_t step = chooseSampleStep(bytes);
        std::vector<bool> seen(pixels, false);
        position = 0;
        for (std::uint32_t i = 0; i < pixels; ++i) {
            // Dividing a byte position by 4 gives its pixel, which must not have been seen before.
            ASSERT_FALSE(seen[position / 4]) << pixels << " pixels, sample " << i;
            seen[position / 4] = true;
            position = nextSamplePosition(position, step, bytes);
        }
        // After exactly one pass over all pixels the walk is back at the first.
        EXPECT_EQ(position, 0u);
    }
}

// ---- Training with its progress lines ----

struct TrainingCase {
    // Picture size, the final learning fraction as printed with %f, the number of decays and the
    // sample step the training must report.
    std::int32_t width, height;
    const char* finalAlpha;
    std::uint32_t decays;
    std::uint32_t sampleStep;
};

TEST(QuantiserTraining, WritesTheProgressLinesWithTheFinalRate) {
    const TrainingCase cases[] = {
        {0, 0, "1.000000", 0, 2012},   {1, 1, "0.966667", 1, 1996},    {257, 1, "0.013044", 128, 1996},
        {199, 1, "0.001175", 199, 1996}, {200, 1, "0.033703", 100, 1996}, {499, 1, "0.014939", 124, 1964},
        {100, 100, "0.033703", 100, 1996}, {250, 120, "0.033703", 100, 1996},
    };
    for (const TrainingCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // The picture is at least 1 by 1 so there is a buffer, but seeding is given the true byte
        // count, so the 0 by 0 case trains on no pixels at all.
        const RgbaImage image = test::makeTextLine(std::max(c.width, 1), std::max(c.height, 1),
                                                   test::TextStyle::Outlined);
        QuantiserState state;
        seedNeurons(state, image.pixels.data(), static_cast<std::uint32_t>(c.width * c.height * 4));
        const TrainingSchedule schedule = trainNeurons(state);
        // The final rate is shown as a fraction of 1024 with six decimals, as the progress line
        // prints it; with no pixels it stays 1.000000 after zero decays.
        EXPECT_EQ(formatText("%f", static_cast<double>(learningFraction(schedule.learningRate))), c.finalAlpha);
        EXPECT_EQ(schedule.decayCount, c.decays);
        EXPECT_EQ(schedule.sampleStep, c.sampleStep);
    }
}

TEST(QuantiserTraining, FinalRateIsComputedInSinglePrecision) {
    EXPECT_EQ(learningFraction(1024.0), 1.0f);
    const double rate = 1024.0 * 0.7;
    // The rate is first narrowed to float and then scaled by 1/1024 in float, so the printed value
    // carries float rounding.
    EXPECT_EQ(learningFraction(rate), static_cast<float>(rate) * 0.0009765625f);
}

TEST(QuantiserPicture, WithoutPixelsReportsTheUntouchedSchedule) {
    for (QuantiserPath path : supportedQuantiserPaths()) {
        // Width 0 leaves no pixels although the height is 5; the report must be the schedule's
        // starting radius and rate, and the picture's shape must be kept.
        RgbaImage image = test::makeBlankImage(0, 5);
        const QuantiserReport report = quantizeImage(image, path);
        EXPECT_EQ(report.initialRadius, 32);
        EXPECT_EQ(report.finalAlpha, 1.0f);
        EXPECT_TRUE(image.pixels.empty());
        EXPECT_EQ(image.height, 5);
    }
}

TEST(QuantiserPicture, EndsWithAtMost256ColoursAndOneColourForTransparency) {
    const RgbaImage original = test::makeTextLine(600, 60, test::TextStyle::Outlined, 9);
    RgbaImage image = original;
    quantizeImage(image);
    std::set<std::uint32_t> colours;
    std::set<std::uint32_t> transparentBecame;
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        // Packs the four bytes of a pixel into one key, so that distinct colours can be counted.
        const std::uint32_t colour = image.pixels[i] | image.pixels[i + 1] << 8 | image.pixels[i + 2] << 16 |
                                     static_cast<std::uint32_t>(image.pixels[i + 3]) << 24;
        colours.insert(colour);
        if (original.pixels[i + 3] == 0) transparentBecame.insert(colour);
    }
    EXPECT_LE(colours.size(), 256u);
    // More than 16 colours shows that the palette is really used for a varied text line, not
    // collapsed.
    EXPECT_GT(colours.size(), 16u);
    // Every pixel that was fully transparent must end as the same single colour.
    EXPECT_EQ(transparentBecame.size(), 1u);
}

// ---- Winner search ----

void expectSameFrequenciesAndBiases(const QuantiserState& actual, const QuantiserState& expected) {
    for (std::size_t i = 0; i < 256; ++i) {
        // Stops at the first difference so that one broken neuron does not flood the output.
        ASSERT_EQ(bitsOf(actual.winFrequency[i]), bitsOf(expected.winFrequency[i])) << "frequency " << i;
        ASSERT_EQ(bitsOf(actual.winBias[i]), bitsOf(expected.winBias[i])) << "bias " << i;
    }
}

TEST(QuantiserWinner, TransparentSampleWinsTheTransparentNeuronAndSharesFrequencies) {
    for (QuantiserPath path : supportedQuantiserPaths()) {
        SCOPED_TRACE(quantiserPathName(path));
        QuantiserState state = seededState(path);
        // An all-zero sample must win neuron 0 of the seeded network.
        EXPECT_EQ(findWinner(state, 0, 0, 0, 0), 0);
        // Each frequency starts at 1/256 and loses 1/1024 of itself, and only the winner gains
        // 1/1024 on top.
        const double share = 1.0 / 256 / 1024;
        EXPECT_EQ(state.winFrequency[0], 1.0 / 256 - share + 1.0 / 1024);
        EXPECT_EQ(state.winBias[0], 1.0 / 256 - 1.0);
        for (std::size_t i = 1; i < 256; ++i) {
            EXPECT_EQ(state.winFrequency[i], 1.0 / 256 - share);
            EXPECT_EQ(state.winBias[i], 1.0 / 256);
        }
    }
}

// The biased winner at the end of a register of 4 or 8 neurons, inside
// one, and last of all, where no neuron is left after it.
TEST(QuantiserWinner, BiasPicksTheMovedNeuronButThePlainWinnerGetsTheFrequency) {
    for (QuantiserPath path : supportedQuantiserPaths()) {
        for (int biased : {3, 5, 7, 200, 255}) {
            SCOPED_TRACE(std::string(quantiserPathName(path)) + " biased neuron " + std::to_string(biased));
            QuantiserState state = seededState(path);
            state.winBias[static_cast<std::size_t>(biased)] = 1000;
            // A grey at gamma level 20, which neuron 20 of the seeded network matches best, so
            // neuron 20 must take the plain winner's frequency and bias.
            const double grey = state.gammaTable[20];
            // A bias of 1000 lets the chosen neuron win the biased rule although it is farther
            // away.
            EXPECT_EQ(findWinner(state, 255, grey, grey, grey), biased);
            EXPECT_EQ(state.winFrequency[20], 1.0 / 256 - 1.0 / 256 / 1024 + 1.0 / 1024);
            EXPECT_EQ(state.winBias[20], 1.0 / 256 - 1.0);
            // The biased winner only gets the rise that every neuron but the plain winner gets.
            EXPECT_EQ(state.winBias[static_cast<std::size_t>(biased)], 1000 + 1.0 / 256);
        }
    }
}

TEST(QuantiserWinner, OfEqualDistancesTheLowestPositionWins) {
    for (QuantiserPath path : supportedQuantiserPaths()) {
        SCOPED_TRACE(quantiserPathName(path));
        QuantiserState state = seededState(path);
        // All neurons equal: every distance ties, and position 0 must win and take the winner's
        // bias.
        for (int i = 0; i < 256; ++i) setNeuron(state, i, Neuron{128, 100, 100, 100});
        EXPECT_EQ(findWinner(state, 200, 50, 60, 70), 0);
        EXPECT_EQ(state.winBias[0], 1.0 / 256 - 1.0);
        // Better neurons from position 37 on, all equal.
        state = seededState(path);
        for (int i = 0; i < 256; ++i) setNeuron(state, i, Neuron{128, 100, 100, 100});
        // Neurons from 37 on differ from the sample by 1 in red only and are all equal, so the
        // first of them, 37, must win.
        for (int i = 37; i < 256; ++i) setNeuron(state, i, Neuron{200, 50, 60, 71});
        EXPECT_EQ(findWinner(state, 200, 50, 60, 70), 37);
        EXPECT_EQ(state.winBias[37], 1.0 / 256 - 1.0);
    }
}

// A state with everything the fast paths treat specially: frequencies that
// are stuck, sinking through the subnormal range, zero or negative; neuron
// fields that are subnormal or equal; biases that are tiny, huge or -0. Every
// third seed puts the biases near -2^30, where neurons barely pass or fail
// the biased rule against its starting best of 2^30.
QuantiserState awkwardState(std::uint32_t seed) {
    Lcg random(seed);
    QuantiserState state = seededState();
    const double frequencies[] = {0.0,
                                  -0.0,
                                  fromBits(1),
                                  fromBits(511),
                                  fromBits(512),
                                  fromBits(513),
                                  fromBits(1024 + 512),
                                  fromBits(1536 + 1),
                                  fromBits(123456789),
                                  fromBits((1ULL << 52) - 1),
                                  0x1p-1022,
                                  0x1.8p-1020,
                                  0x1.fffffffffffffp-1013,
                                  0x1p-1012,
                                  0x1.0000000000001p-1012,
                                  1e-200,
                                  1.0 / 256,
                                  0.5,
                                  -fromBits(700),
                                  -0x1p-1015,
                                  -0.25};
    const double biases[] = {0.0, -0.0, 1e-310, -1e-310, 3.5, -2.25, 1e12, -1e12, 0x1p-1060, 0.0078125};
    const double fields[] = {0.0,           fromBits(3), fromBits(40000), 1e-310, 0x1p-1020, 0x1.8p-1015,
                             0x1.fffffffffffffp-1001, 1e-300, 12.0, 128.0, 254.5, 255.0};
    for (int i = 0; i < 256; ++i) {
        const auto u = static_cast<std::size_t>(i);
        // Frequencies are drawn from the table above, so several neurons share stuck, subnormal,
        // zero or negative values.
        state.winFrequency[u] = frequencies[random.below(std::size(frequencies))];
        // One bias in four comes from the special list; the rest are multiples of 1/256 between
        // −1000/256 and 999/256.
        state.winBias[u] = random.below(4) == 0 ? biases[random.below(std::size(biases))]
                                                : (static_cast<double>(random.below(2000)) - 1000) / 256;
        Neuron n;
        // One field in three comes from the special list, the rest are whole levels from 0 to 255.
        n.alpha = random.below(3) == 0 ? fields[random.below(std::size(fields))] : random.below(256);
        n.blue = random.below(3) == 0 ? fields[random.below(std::size(fields))] : random.below(256);
        n.green = random.below(3) == 0 ? fields[random.below(std::size(fields))] : random.below(256);
        n.red = random.below(3) == 0 ? fields[random.below(std::size(fields))] : random.below(256);
        // The twin copies all four fields of the neuron before it, so the two always measure the
        // same distance from any sample.
        if (i % 17 == 5) n = neuronAt(state, i - 1);  // an exact twin of its predecessor
        setNeuron(state, i, n);
        // Offsets of −4 to 4 units of 2^-22 keep these biases within 2^-20 of −2^30.
        if (seed % 3 == 0) state.winBias[u] = -0x1p30 + (static_cast<double>(random.below(9)) - 4) * 0x1p-22;
    }
    return state;
}

// The training's search keeps bounds across samples (renewed every few
// dozen), so each state runs long enough to renew them several times; some
// samples come back and take the shortcut of remembered near blocks.
TEST(QuantiserWinner, EveryPathMatchesThePortableSearchOnAwkwardStates) {
    // 4.9e-324 is the smallest subnormal, an alpha just above transparent.
    const double alphas[] = {0, 255, 128, 1, 254, 4.9e-324};
    for (QuantiserPath path : supportedQuantiserPaths()) {
        if (path == QuantiserPath::Portable) continue;
        SCOPED_TRACE(quantiserPathName(path));
        for (std::uint32_t seed = 1; seed <= 20; ++seed) {
            QuantiserState expected = awkwardState(seed);
            // actual runs single searches on the path under test and training runs the search that
            // keeps its bounds across samples; each must stay equal to the portable result after
            // every sample.
            QuantiserState actual = expected;
            actual.path = path;
            QuantiserState training = actual;
            Lcg random(seed * 7919);
            for (int sample = 0; sample < 150; ++sample) {
                double a = alphas[random.below(std::size(alphas))];
                // A transparent sample has all four fields 0.
                double b = a == 0 ? 0 : random.below(256);
                double g = a == 0 ? 0 : random.below(256);
                double r = a == 0 ? 0 : random.below(256);
                // Colours that come back, as a text's fill and outline do.
                const std::array<double, 4> repeated[] = {{255, 30, 200, 90}, {128, 0, 0, 0}, {255, 0, 0, 0}};
                // Half of the samples are one of three fixed colours, so remembered samples are
                // met again.
                if (random.below(2) == 0) {
                    const auto& colour = repeated[random.below(std::size(repeated))];
                    a = colour[0];
                    b = colour[1];
                    g = colour[2];
                    r = colour[3];
                }
                const int expectedWinner = findWinner(expected, a, b, g, r);
                ASSERT_EQ(findWinner(actual, a, b, g, r), expectedWinner) << "seed " << seed << " sample " << sample;
                expectSameFrequenciesAndBiases(actual, expected);
                ASSERT_EQ(findTrainingWinner(training, a, b, g, r), expectedWinner)
                    << "training, seed " << seed << " sample " << sample;
                expectSameFrequenciesAndBiases(training, expected);
                // Stops this test at the first fatal mismatch, so later samples built on a
                // diverged state do not pile up failures.
                if (HasFatalFailure()) return;
            }
        }
    }
}

// The bounds the training's search keeps must hold for the network as
// training leaves it: every field within its block's field bounds, every
// bias below its block's bias bound and every frequency and bias within the
// magnitude bounds (both up to the rounding the search allows for), and the
// blocks outside those transparent samples measure above the bounds kept
// for them.
void expectBlockBoundsHold(const QuantiserState& state) {
    const BlockBounds& bounds = state.blockBounds;
    // The slack the search allows for rounding, scaled by the largest distance plus twice the
    // largest bias.
    const double rounding =
        quantiser_kernels::kBoundSlack * (quantiser_kernels::kLargestDistance + 2 * bounds.biasMagnitudeAbove);
    const double* fields[4] = {state.neurons.alpha.data(), state.neurons.blue.data(), state.neurons.green.data(),
                               state.neurons.red.data()};
    for (int i = 0; i < 256; ++i) {
        const auto u = static_cast<std::size_t>(i);
        // Bounds are kept per block of kNeuronBlock neurons, and fields are stored kNeuronPad
        // entries into their arrays.
        const auto block = static_cast<std::size_t>(i / kNeuronBlock);
        for (std::size_t c = 0; c < 4; ++c) {
            const double field = fields[c][kNeuronPad + u];
            ASSERT_GE(field, bounds.low[c][block]) << "field " << c << " of " << i;
            ASSERT_LE(field, bounds.high[c][block]) << "field " << c << " of " << i;
        }
        ASSERT_LE(state.winBias[u], bounds.biasAbove[block] + rounding) << "bias of " << i;
        ASSERT_LE(std::fabs(state.winBias[u]), bounds.biasMagnitudeAbove) << "bias of " << i;
        ASSERT_LE(std::fabs(state.winFrequency[u]), bounds.frequencyAbove) << "frequency of " << i;
    }
    // Every neuron outside the blocks a remembered sample measures is as far
    // from it as their bounds say (transparent samples weigh alpha alone).
    const auto expectFarOutside = [&](const NearBlocks& chosen, const std::array<double, 4>& sample) {
        // The sample's opacity weights the colour differences; the alpha difference counts
        // unweighted.
        const double w = quantiser_kernels::opacityWeight(sample[0]);
        for (int i = 0; i < 256; ++i) {
            // Each bit of the near mask marks a block the search measures anyway, so only the
            // other blocks must keep their bounds.
            if (chosen.near >> (i / kNeuronBlock) & 1) continue;
            const Neuron n = neuronAt(state, i);
            const double distance = ((std::fabs(n.blue - sample[1]) * w + std::fabs(n.red - sample[3]) * w) +
                                     std::fabs(n.green - sample[2]) * w) +
                                    std::fabs(n.alpha - sample[0]);
            // Both the plain distance and the distance less the bias must reach the bounds kept
            // for the remaining blocks.
            EXPECT_GE(distance, chosen.restDistanceBelow) << "neuron " << i;
            EXPECT_GE(distance - state.winBias[static_cast<std::size_t>(i)], chosen.restBiasedBelow - rounding)
                << "neuron " << i;
        }
    };
    // The bounds kept for transparent samples are checked against the all-zero sample.
    expectFarOutside(bounds.transparentNear, {0, 0, 0, 0});
    for (const RememberedSample& remembered : bounds.remembered)
        if (remembered.inUse) expectFarOutside(remembered.blocks, remembered.fields);
}

// Opaque colours along a diagonal: bounds that never lapse.
RgbaImage makeOpaqueGradient(std::int32_t width, std::int32_t height) {
    RgbaImage image = test::makeBlankImage(width, height);
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        // The pixel index drives all three colours, wrapping through the bytes, so colours change
        // from each pixel to the next.
        const auto p = static_cast<std::uint32_t>(i / 4);
        image.pixels[i] = static_cast<std::uint8_t>(p * 7);
        image.pixels[i + 1] = static_cast<std::uint8_t>(p * 3 + 40);
        image.pixels[i + 2] = static_cast<std::uint8_t>(255 - p * 5);
        image.pixels[i + 3] = 255;
    }
    return image;
}

TEST(QuantiserTraining, BlockBoundsHoldOnTheVectorPaths) {
    // An opaque gradient, two text pictures, a fully transparent picture and a tiny one, so bounds
    // are checked after varied trainings.
    const RgbaImage pictures[] = {makeOpaqueGradient(50, 40),
                                  test::makeTextLine(300, 40, test::TextStyle::Outlined, 5),
                                  test::makeFullFrame(320, 180, 240, 24, test::TextStyle::Shadowed),
                                  test::makeBlankImage(64, 48), test::makeTextLine(37, 3, test::TextStyle::Plain)};
    for (QuantiserPath path : supportedQuantiserPaths()) {
        if (path == QuantiserPath::Portable) continue;
        SCOPED_TRACE(quantiserPathName(path));
        int checked = 0;
        for (const RgbaImage& picture : pictures) {
            SCOPED_TRACE(std::to_string(picture.width) + "x" + std::to_string(picture.height));
            QuantiserState state;
            state.path = path;
            seedNeurons(state, picture.pixels.data(), static_cast<std::uint32_t>(picture.pixels.size()));
            trainNeurons(state);
            // Bounds that lapsed in a run of transparent samples are renewed
            // before they are read again.
            if (state.blockBounds.lapsed) continue;
            expectBlockBoundsHold(state);
            if (HasFatalFailure()) return;
            ++checked;
        }
        // At least two pictures per path must have bounds that had not lapsed, so the check does
        // not pass by skipping every picture.
        EXPECT_GE(checked, 2);
    }
}

// ---- Neighbour move ----

// field - (field - s) * f on plain doubles: what every path must give.
void moveByHand(QuantiserState& state, int i, double f, double a, double b, double g, double r) {
    Neuron n = neuronAt(state, i);
    // Each field moves by f of its distance to the sample, computed as field − (field − sample) ×
    // f.
    n.alpha = n.alpha - (n.alpha - a) * f;
    n.blue = n.blue - (n.blue - b) * f;
    n.green = n.green - (n.green - g) * f;
    n.red = n.red - (n.red - r) * f;
    setNeuron(state, i, n);
}

void expectSameNeurons(const QuantiserState& actual, const QuantiserState& expected) {
    for (int i = 0; i < 256; ++i) {
        const Neuron x = neuronAt(actual, i);
        const Neuron y = neuronAt(expected, i);
        ASSERT_EQ(bitsOf(x.alpha), bitsOf(y.alpha)) << "alpha of " << i;
        ASSERT_EQ(bitsOf(x.blue), bitsOf(y.blue)) << "blue of " << i;
        ASSERT_EQ(bitsOf(x.green), bitsOf(y.green)) << "green of " << i;
        ASSERT_EQ(bitsOf(x.red), bitsOf(y.red)) << "red of " << i;
    }
}

TEST(QuantiserNeighbours, MoveOnlyTheNeuronsWithinReach) {
    struct MoveCase {
        int winner, reach, first, last;
    };
    // Neighbours within reach − 1 of the winner move, clipped at 0 and 255: winner 10 with reach
    // 32 moves 0 to 41, reach 2 moves only the two adjacent neurons.
    const MoveCase cases[] = {{10, 32, 0, 41}, {0, 32, 0, 31}, {255, 32, 224, 255}, {128, 2, 127, 129}, {3, 9, 0, 11}};
    for (QuantiserPath path : supportedQuantiserPaths()) {
        for (const MoveCase& c : cases) {
            SCOPED_TRACE(std::string(quantiserPathName(path)) + " winner " + std::to_string(c.winner));
            QuantiserState state = seededState(path);
            fillNeighbourWeights(state.neighbourWeights, c.reach, 1000.0);
            const QuantiserState before = state;
            // The winner itself must not move here; only its neighbours do.
            moveNeighbours(state, c.winner, c.reach, 255, 40, 200, 90.5);
            for (int i = 0; i < 256; ++i) {
                const bool moved = i >= c.first && i <= c.last && i != c.winner;
                EXPECT_EQ(neuronAt(state, i).red != neuronAt(before, i).red, moved) << i;
            }
        }
    }
}

TEST(QuantiserNeighbours, EveryPathGivesThePlainArithmeticIncludingSubnormalFields) {
    for (QuantiserPath path : supportedQuantiserPaths()) {
        SCOPED_TRACE(quantiserPathName(path));
        for (std::uint32_t seed = 1; seed <= 12; ++seed) {
            QuantiserState actual = awkwardState(seed);
            actual.path = path;
            Lcg random(seed * 104729);
            for (int move = 0; move < 40; ++move) {
                // Reaches 0 and 1 move nothing; a reach of 0 keeps the weights of an earlier move,
                // which the expected loop below never reads.
                const int reach = static_cast<int>(random.below(33));
                // The rate is either the full 1024 or a fraction of it that rarely gives round
                // weights.
                const double rate = random.below(2) ? 1024.0 : 1024.0 * random.below(1000) / 997.0;
                if (reach > 0) fillNeighbourWeights(actual.neighbourWeights, reach, rate);
                const int winner = static_cast<int>(random.below(256));
                // Two samples in three are transparent, pulling fields towards 0 and into the
                // subnormal range.
                const bool transparent = random.below(3) != 0;
                const double a = transparent ? 0 : random.below(256);
                const double b = transparent ? 0 : random.below(256);
                const double g = transparent ? 0 : random.below(256);
                const double r = transparent ? 0 : random.below(256);
                QuantiserState expected = actual;
                for (int d = 1; d < reach; ++d) {
                    // A weight times 2^-18 is the fraction moved: 256 × 1024 = 2^18 gives 1.
                    const double f = expected.neighbourWeights[static_cast<std::size_t>(d)] * 0x1p-18;
                    if (winner + d <= 255) moveByHand(expected, winner + d, f, a, b, g, r);
                    if (winner - d >= 0) moveByHand(expected, winner - d, f, a, b, g, r);
                }
                moveNeighbours(actual, winner, reach, a, b, g, r);
                expectSameNeurons(actual, expected);
                if (HasFatalFailure()) return;
            }
        }
    }
}

#if KOLVAR_QUANTISER_X86  // the vector paths exist on x86-64 alone
// The training moves the winner and its neighbours in one walk over aligned
// registers on the vector paths; it must give the plain arithmetic for
// winners at and near either end, every reach, rates between decays and
// fields sinking towards (or sitting at) their subnormal fixed points, where
// one transparent sample follows another at the same winner.
TEST(QuantiserTraining, VectorMovesOfWinnerAndNeighboursGiveThePlainArithmetic) {
    // Winners at both ends and around multiples of 8, where a walk over registers of four or eight
    // neurons starts or ends.
    const int winners[] = {0, 1, 6, 7, 8, 9, 31, 32, 127, 224, 247, 248, 249, 254, 255};
    for (QuantiserPath path : supportedQuantiserPaths()) {
        if (path == QuantiserPath::Portable) continue;
        SCOPED_TRACE(quantiserPathName(path));
        for (std::uint32_t seed = 1; seed <= 12; ++seed) {
            QuantiserState actual = awkwardState(seed);
            Lcg random(seed * 7741);
            int winner = 0;
            for (int move = 0; move < 60; ++move) {
                const int reach = static_cast<int>(random.below(33));
                // Either the full rate or one between 34 and 1024, as rates run between decays.
                const double rate = random.below(3) == 0 ? 1024.0 : 34.0 + 990.0 * random.below(1000) / 997.0;
                if (reach > 0) fillNeighbourWeights(actual.neighbourWeights, reach, rate);
                quantiser_kernels::TrainingMoveTable table;
                // The move table depends on the rate and reach, so it is built again for each move
                // before the walk.
                quantiser_kernels::fillTrainingMoveTable(table, actual, rate, reach);
                // One move in three keeps the previous winner, so one transparent sample can
                // follow another at the same neuron.
                if (random.below(3) != 0)
                    winner = random.below(2) ? winners[random.below(std::size(winners))]
                                             : static_cast<int>(random.below(256));
                const bool transparent = random.below(3) != 0;
                // Opaque samples have alpha 1 to 255, never 0.
                const double a = transparent ? 0 : 1 + random.below(255);
                const double b = transparent ? 0 : random.below(256);
                const double g = transparent ? 0 : random.below(256);
                const double r = transparent ? 0 : random.below(256);
                QuantiserState expected = actual;
                // The winner moves by rate × 2^-10 of its distance: the full rate 1024 moves it
                // onto the sample.
                moveByHand(expected, winner, rate * 0x1p-10, a, b, g, r);
                for (int d = 1; d < reach; ++d) {
                    const double f = expected.neighbourWeights[static_cast<std::size_t>(d)] * 0x1p-18;
                    if (winner + d <= 255) moveByHand(expected, winner + d, f, a, b, g, r);
                    if (winner - d >= 0) moveByHand(expected, winner - d, f, a, b, g, r);
                }
                // first and last span the winner and the neighbours within reach − 1, clipped to 0
                // to 255; with reach 0 or 1 the winner alone.
                const int spread = reach > 1 ? reach - 1 : 0;
                const int first = std::max(winner - spread, 0);
                const int last = std::min(winner + spread, 255);
                if (path == QuantiserPath::Avx512)
                    test::path_kernels::moveTrainingNeuronsAvx512(actual, table, winner, first, last, a, b, g, r);
                else
                    test::path_kernels::moveTrainingNeuronsAvx2(actual, table, winner, first, last, a, b, g, r);
                expectSameNeurons(actual, expected);
                if (HasFatalFailure()) return;
            }
        }
    }
}
#endif

TEST(QuantiserNeighbours, ProductTowardsZeroEqualsThePlainProduct) {
    const double fields[] = {0.0,          fromBits(1),  fromBits(15),         fromBits(16),
                             fromBits(17), fromBits(1023), fromBits(1ULL << 51), fromBits((1ULL << 52) - 1),
                             0x1p-1022,    0x1.8p-1020,  0x1.fffffffffffffp-1001, 0x1p-1000,
                             1e-300,       3.0,          254.25,               -fromBits(5),
                             -0.0,         -0x1p-1015};
    const double factors[] = {0.0,     1.0,      0.5,  0x1p-18, 255 * 1024 * 0x1p-18, 0.0333,
                              0.03125, 0.966667, 1e-5, 0.9999999999999999, 0x1.0000000000001p-1};
    // Every listed field times every factor must give the bits of the plain product, including
    // zero, negative and subnormal fields.
    for (double v : fields)
        for (double f : factors)
            EXPECT_EQ(bitsOf(quantiser_kernels::productTowardsZero(v, f)), bitsOf(v * f)) << v << " * " << f;
    // Many fields of every size up to 2^-1000 against factors with long
    // mantissas, so that rounding ties of both kinds occur.
    Lcg random(77);
    for (int trial = 0; trial < 20000; ++trial) {
        const std::uint64_t wide = std::uint64_t{random.next()} << 48 | std::uint64_t{random.next()} << 24 | random.next();
        // Keeping the value below 23 × 2^52 keeps the exponent field under 23, so the field is
        // below 2^-1000; the shift of up to 59 bits spreads it down into the subnormals.
        const std::uint64_t fieldBits = (wide % (23ULL << 52)) >> random.below(60);
        // One factor in four is 0.5, whose products of odd units are exact ties; the rest are odd
        // numerators over 2^24 with a long mantissa.
        const double f = random.below(4) == 0 ? 0.5 : static_cast<double>(random.next() | 1u) / 16777216.0;
        const double v = fromBits(fieldBits);
        ASSERT_EQ(bitsOf(quantiser_kernels::productTowardsZero(v, f)), bitsOf(v * f)) << fieldBits << " * " << f;
    }
}

// The vector paths leave a field alone when a move towards 0 cannot change
// it; the limit must never claim that for a field the move would change.
TEST(QuantiserNeighbours, FieldsBelowTheStuckLimitDoNotMoveTowardsZero) {
    // Whole weights from 1 to 2^18 (f = 1), and a few that training never
    // makes: 0, fractions, beyond 2^18.
    std::vector<double> weights = {0.0, 1.0, 2.0, 3.0, 15.0, 34.0, 255.0 * 1024, 256.0 * 1024, 12345.0, 131071.0,
                                   131072.0, 131073.0, 0.5, 1.5, 7.25, 0x1p18 + 1, 0x1p19};
    // Adds the weights a training makes for reaches 2, 7, 12 up to 32 at three rates.
    for (int reach = 2; reach <= 32; reach += 5)
        for (const double rate : {1024.0, 500.0, 34.0}) {
            std::array<double, kMaxNeighbourReach> table{};
            fillNeighbourWeights(table, reach, rate);
            weights.insert(weights.end(), table.begin(), table.begin() + reach);
        }
    for (const double weight : weights) {
        const double f = weight * quantiser_kernels::kNeighbourScale;
        const std::uint64_t limit = bitsOf(quantiser_kernels::stuckFieldLimit(weight));
        ASSERT_LT(limit, 1ULL << 52) << weight;  // a subnormal: normal fields always move
        if (limit == 0) continue;
        // Fields of 0, 1, half the limit and one unit below it must all stay exactly where they
        // are under a move towards 0.
        for (const std::uint64_t units : {std::uint64_t{0}, std::uint64_t{1}, limit / 2, limit - 1}) {
            if (units >= limit) continue;
            const double field = fromBits(units);
            EXPECT_EQ(bitsOf(field - (field - 0) * f), bitsOf(field)) << weight << " " << units;
        }
        // Not needlessly low: for the whole weights of training, exact (a
        // field of limit units moves); for others within a hair of 0.5 / f.
        if (weight >= 1 && weight <= 0x1p18 && weight == std::floor(weight)) {
            const double field = fromBits(limit);
            EXPECT_NE(bitsOf(field - (field - 0) * f), bitsOf(field)) << weight << " " << limit;
        } else if (f > 0) {
            // Otherwise the limit must be within 0.1% (less two units) of 0.5 / f, about where the
            // product reaches half a unit.
            EXPECT_GE(static_cast<double>(limit), 0.5 / f * 0.999 - 2) << weight;
        }
    }
}

// The training leaves a winner alone when its move towards transparent black
// cannot change it: the limit for its fraction must be exact (a field just
// below it stays, a field of the limit moves), for every rate of a training
// and for fractions whose products meet a tie.
TEST(QuantiserTraining, WinnerFieldsBelowTheStuckLimitStayAndAtItMove) {
    // Fixed fractions, some whose products meet rounding ties and some tiny, and below the
    // fraction of every rate of a real schedule.
    std::vector<double> fractions = {1.0, 0.5, 0.25, 1.0 / 3, 0x1.0000000000001p-1, 0.9999999999999999, 1e-5, 0x1p-20};
    QuantiserState state = seededState();
    // The training's own decay, so the fractions are those a training really passes through.
    state.rateDecay = quantiser_kernels::kRateDecay;
    TrainingSchedule schedule;
    for (int decay = 0; decay <= 130; ++decay) {
        fractions.push_back(schedule.learningRate * quantiser_kernels::kRateScale);
        decayTraining(schedule, state);
    }
    for (const double f : fractions) {
        const std::uint64_t limit = bitsOf(quantiser_kernels::stuckLimitOfFraction(f));
        ASSERT_GE(limit, 1u) << f;
        ASSERT_LT(limit, 1ULL << 52) << f;
        for (const std::uint64_t units : {std::uint64_t{0}, limit / 2, limit - 1}) {
            const double field = fromBits(units);
            // A field below the limit must keep its bits after the move.
            EXPECT_EQ(bitsOf(field - (field - 0) * f), units) << f << " " << units;
        }
        const double field = fromBits(limit);
        EXPECT_NE(bitsOf(field - (field - 0) * f), limit) << f;
    }
    // 1 unit * 0.5 is a tie that rounds to the even 0; 2 units move.
    EXPECT_EQ(bitsOf(quantiser_kernels::stuckLimitOfFraction(0.5)), 2u);
    // With f = 1 a field of one unit moves straight to 0, so only 0 itself is stuck.
    EXPECT_EQ(bitsOf(quantiser_kernels::stuckLimitOfFraction(1.0)), 1u);
    // Fractions a training never makes claim no field.
    for (const double f : {-0.5, 1.5, HUGE_VAL, -HUGE_VAL, std::nan("")})
        EXPECT_EQ(bitsOf(quantiser_kernels::stuckLimitOfFraction(f)), 0u) << f;
}

// The vector paths renew their proof that frequencies stay normal every
// kPlainFrequencyRun samples; the floor they check must last that long.
TEST(QuantiserWinner, AFrequencyAtThePlainFloorStaysNormalForAWholeRun) {
    using namespace quantiser_kernels;
    // Starts at the floor and takes the winner's share away each sample, as a frequency that never
    // wins does.
    double frequency = kPlainFrequencyFloor;
    for (std::uint32_t sample = 0; sample < kPlainFrequencyRun; ++sample) {
        const double share = frequency * kWinShare;
        // While the share stays normal the subtraction is exact, the same on every path.
        ASSERT_GE(share, 0x1p-1022) << sample;  // normal, so exact
        frequency = frequency - share;
    }
    // After the whole run the frequency must still be at least 2^-1012.
    EXPECT_GE(frequency, 0x1p-1012);
}

// ---- Search map and nearest colour ----

std::uint8_t searchLevel(const QuantiserState& state, double v) {
    // A search level is the field taken to its linear level and then to the gamma table, as the
    // search map stores colours.
    return static_cast<std::uint8_t>(state.gammaTable[toLinearLevel(v, state.gammaExponent)]);
}

TEST(QuantiserSearchMap, SortsByGreenLikeASelectionAndKeepsNeuronsWithTheirColours) {
    QuantiserState state = seededState();
    // Positions 0-3 get greens high, low, high, low; the rest the top level.
    // Each neuron is recognised by its red field.
    for (int i = 0; i < 256; ++i) {
        // Greens 200, 100, 200, 100 on the first four neurons, 255 on all the rest.
        const double green = i < 4 ? (i % 2 == 0 ? 200.0 : 100.0) : 255.0;
        setNeuron(state, i, Neuron{255, 50, green, static_cast<double>(i)});
    }
    buildSearchMap(state);
    // A selection sort swaps: the first 100 (neuron 1) goes to place 0 and neuron 0 to its place,
    // then neuron 3 to place 1 and neuron 0 on to place 3, giving 1, 3, 2, 0.
    const int expectedOrder[] = {1, 3, 2, 0, 4, 5, 6};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(neuronAt(state, i).red, expectedOrder[i]) << i;
    for (int i = 0; i < 256; ++i) {
        const Neuron n = neuronAt(state, i);
        const ColourBytes expected{searchLevel(state, n.red), searchLevel(state, n.green), searchLevel(state, n.blue),
                                   toAlphaLevel(n.alpha)};
        EXPECT_EQ(state.searchColours[static_cast<std::size_t>(i)], expected) << i;
        if (i > 0) {
            // Greens never fall along the map.
            EXPECT_LE(state.searchColours[static_cast<std::size_t>(i - 1)][1], expected[1]);
        }
    }
}

TEST(QuantiserSearchMap, GreenIndexPointsIntoTheRuns) {
    QuantiserState state = seededState();
    // Runs of green 0 on neurons 0 to 127 and green 255 on 128 to 255.
    for (int i = 0; i < 256; ++i) setNeuron(state, i, Neuron{255, 0, i < 128 ? 0.0 : 255.0, 0});
    buildSearchMap(state);
    // A level with a run points to its middle, (first + last) / 2 rounded down: 63 / 2 = 31... for
    // 0 to 127 it is 127 / 2 = 63.5, taken as 64 here; levels between runs point to the start of
    // the next run, 128.
    EXPECT_EQ(state.greenIndex[0], 64);
    for (std::size_t v = 1; v <= 254; ++v) EXPECT_EQ(state.greenIndex[v], 128) << v;
    // (128 + 255) / 2 = 191.5 gives 191.
    EXPECT_EQ(state.greenIndex[255], 191);

    for (int i = 0; i < 256; ++i) setNeuron(state, i, Neuron{255, 0, 255.0, 0});
    buildSearchMap(state);
    // With one run of 255 over all neurons, every lower level points to position 0 and 255 to the
    // middle, 127.
    for (std::size_t v = 0; v <= 254; ++v) EXPECT_EQ(state.greenIndex[v], 0) << v;
    EXPECT_EQ(state.greenIndex[255], 127);
}

TEST(QuantiserSearchMap, ExportsLinearLevelsInSearchOrder) {
    QuantiserState state = seededState();
    // Fields are alpha, blue, green, red; exported bytes are red, green, blue, alpha: red 12 gives
    // linear 1, green 254.9 gives 255, alpha 127.5 gives 128.
    setNeuron(state, 0, Neuron{127.5, 255, 254.9, 12});
    ColourTable out{};
    exportColours(state, out);
    EXPECT_EQ(out[0], (ColourBytes{1, 255, 255, 128}));
    // The last entry of the seeded network exports as opaque white.
    EXPECT_EQ(out[255], (ColourBytes{255, 255, 255, 255}));
}

// A search map laid out by hand: every entry far away in G unless set.
QuantiserState handMadeSearchMap() {
    QuantiserState state = seededState();
    // Every entry is opaque black with green far from 174, so it stops the search unless set;
    // every green level starts the search at position 100.
    for (auto& colour : state.searchColours) colour = ColourBytes{0, 0, 0, 255};
    state.greenIndex.fill(100);
    return state;
}

TEST(QuantiserNearestColour, ExaminesUpDownAlternatelyAndKeepsTheFirstOfEqualDistances) {
    // The pixel (0, 128, 0, 255) is (0, 174, 0) in gamma space, weight 1.
    const ColourBytes opaque{0, 128, 0, 255};
    // A pixel, the entries set over the black map and the position the search must return.
    struct NearestCase {
        const char* what;
        ColourBytes pixel;
        std::vector<std::pair<int, ColourBytes>> entries;
        int expected;
    };
    const NearestCase cases[] = {
        {"tie between the start and the entry below it: the start wins",
         opaque,
         {{100, {10, 174, 0, 255}}, {99, {0, 174, 10, 255}}},
         100},
        {"tie between the entry below and the next one up: below wins",
         opaque,
         {{100, {50, 174, 0, 255}}, {99, {0, 174, 10, 255}}, {101, {10, 174, 0, 255}}},
         99},
        {"a G term beyond the best ends both directions at once",
         opaque,
         {{98, {0, 174, 0, 255}}, {99, {8, 174, 0, 255}}, {100, {10, 174, 0, 255}}, {101, {0, 185, 0, 255}}},
         99},
        {"a G term equal to the best does not end the search",
         opaque,
         {{99, {0, 164, 0, 255}}, {100, {10, 174, 0, 255}}, {101, {0, 174, 0, 255}}},
         101},
        // Weight 0.75196...: 25 unweighted for alpha against 25 w for blue.
        {"colour differences are weighted by opacity, alpha is not",
         {0, 128, 0, 128},
         {{100, {0, 174, 0, 133}}, {99, {0, 174, 5, 128}}},
         99},
    };
    for (const NearestCase& c : cases) {
        QuantiserState state = handMadeSearchMap();
        for (const auto& [position, colour] : c.entries)
            state.searchColours[static_cast<std::size_t>(position)] = colour;
        EXPECT_EQ(findNearestColour(state, c.pixel[0], c.pixel[1], c.pixel[2], c.pixel[3]), c.expected) << c.what;
    }
}

TEST(QuantiserNearestColour, TransparentPixelsTakeTheFirstEntryWithTheSmallestAlpha) {
    QuantiserState state = handMadeSearchMap();
    // A transparent pixel starts at the index of green level 0, whatever its colour bytes.
    state.greenIndex[0] = 50;
    state.searchColours[40] = ColourBytes{9, 9, 9, 0};
    state.searchColours[60] = ColourBytes{7, 7, 7, 0};
    // Order from 50: 50, 49, 51, 48, ... 41, 59, 40 comes before 60.
    EXPECT_EQ(findNearestColour(state, 0, 0, 0, 0), 40);
    // Colour bytes of a transparent pixel do not matter: the result is again 40.
    EXPECT_EQ(findNearestColour(state, 200, 13, 77, 0), 40);
    // Once 40 has alpha 1, 60 is the only entry with alpha 0.
    state.searchColours[40] = ColourBytes{9, 9, 9, 1};
    EXPECT_EQ(findNearestColour(state, 255, 255, 255, 0), 60);
}

TEST(QuantiserRemap, GivesEachPixelTheOutputColourOfItsNearestEntry) {
    // Tens of thousands of distinct colours: more than the remap remembers.
    RgbaImage image = test::makeBlankImage(220, 150);
    Lcg random(77);
    for (std::uint8_t& byte : image.pixels) byte = static_cast<std::uint8_t>(random.next());
    // Every fifth pixel is made fully transparent, keeping its random colour bytes.
    for (std::size_t i = 3; i < image.pixels.size(); i += 4 * 5) image.pixels[i] = 0;
    const RgbaImage original = image;

    // An awkward state gives a map with odd fields and ties, so the remap is tried against more
    // than well-spread colours.
    QuantiserState state = awkwardState(3);
    buildSearchMap(state);
    ColourTable out{};
    exportColours(state, out);
    remapPixels(state, out, image);
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        // The remapped pixel must be the exported colour of the entry the single search finds for
        // the original pixel.
        const int k = findNearestColour(state, original.pixels[i], original.pixels[i + 1], original.pixels[i + 2],
                                        original.pixels[i + 3]);
        const ColourBytes& expected = out[static_cast<std::size_t>(k)];
        ASSERT_EQ((ColourBytes{image.pixels[i], image.pixels[i + 1], image.pixels[i + 2], image.pixels[i + 3]}),
                  expected)
            << "pixel " << i / 4;
    }
}

}  // namespace
}  // namespace kolvar
