/*
 * Reduces an RGBA picture to 256 colours with a self-organising network of neurons, then rewrites
 * every pixel as one of them. quantizeImage runs the steps in a fixed order: seedNeurons resets
 * the whole state and lays out a grey ramp, trainNeurons moves neurons towards scattered samples
 * (on a vector path or the portable loop here), buildSearchMap turns neurons into gamma-space
 * bytes sorted by green, exportColours turns the same neurons into output colours, and remapPixels
 * replaces each pixel. Because sortByGreen reorders the neurons along with the search colours, a
 * position found in the search map also indexes the exported table.
 */
#include "image/quantiser/quantiser.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "image/colour_index.h"
#include "image/quantiser/kernels.h"
#include "image/quantiser/network_state.h"
#include "image/quantiser/steps.h"

namespace kolvar {

using namespace quantiser_kernels;

namespace {

// Channel indices into ColourBytes and pixels, which are both in R, G, B, A order.
constexpr std::size_t kR = 0, kG = 1, kB = 2, kA = 3;

// The winner's share of a move at the current learning rate, and the limit
// below which a field moved towards 0 by it no longer changes (see
// stuckLimitOfFraction): the transparent samples of a mostly empty picture
// mostly win neurons that sit there already.
struct WinnerMove {
    double fraction = 0;
    std::uint64_t stuckBelow = 0;
};

// Rebuilt after every decay, since both parts depend on the rate. At the starting rate 1024 the
// fraction is exactly 1; no positive field times 1 rounds to 0, so the limit is the pattern 1 and
// only a neuron whose fields are all +0 is skipped.
WinnerMove winnerMoveAt(double learningRate) {
    const double fraction = learningRate * kRateScale;
    return WinnerMove{fraction, std::bit_cast<std::uint64_t>(stuckLimitOfFraction(fraction))};
}

// The largest bit pattern of a neuron's fields; they are never negative, so
// their patterns order like them.
std::uint64_t largestFieldBits(const QuantiserState& state, int i) {
    const std::uint64_t alpha = std::bit_cast<std::uint64_t>(column(state.neurons.alpha)[i]);
    const std::uint64_t blue = std::bit_cast<std::uint64_t>(column(state.neurons.blue)[i]);
    const std::uint64_t green = std::bit_cast<std::uint64_t>(column(state.neurons.green)[i]);
    const std::uint64_t red = std::bit_cast<std::uint64_t>(column(state.neurons.red)[i]);
    // Below the winner's stuck limit only if every one of the four fields is.
    return std::max(std::max(alpha, blue), std::max(green, red));
}

// A transparent sample trains as all zeros (see trainingSampleAt).
void moveWinner(QuantiserState& state, int winner, const WinnerMove& move, const TrainingSample& s) {
    // Towards an all-zero sample a field below the limit moves by a product that rounds to 0, so
    // the move would leave the neuron as it is; skipping it only saves the slow subnormal work.
    if (s.a == 0 && largestFieldBits(state, winner) < move.stuckBelow) return;
    moveNeuron(state, winner, move.fraction, s.a, s.b, s.g, s.r);
}

// Exchanges all four fields of two neurons; the search colours are swapped separately by the
// caller.
void swapNeurons(QuantiserState& state, int i, int j) {
    const Neuron first = neuronAt(state, i);
    setNeuron(state, i, neuronAt(state, j));
    setNeuron(state, j, first);
}

// Selection by smallest G; of equal G the first stays.
void sortByGreen(QuantiserState& state) {
    // Plain selection sort over 256 entries, run once per picture; each swap moves the neuron with
    // its search colour, so index i names the same neuron in both arrays.
    for (int i = 0; i < kNeuronCount; ++i) {
        int smallest = i;
        for (int j = i + 1; j < kNeuronCount; ++j)
            if (state.searchColours[static_cast<std::size_t>(j)][kG] <
                state.searchColours[static_cast<std::size_t>(smallest)][kG])
                smallest = j;
        if (smallest != i) {
            swapNeurons(state, i, smallest);
            std::swap(state.searchColours[static_cast<std::size_t>(i)],
                      state.searchColours[static_cast<std::size_t>(smallest)]);
        }
    }
}

// For each G level, where a search starts: the middle of the run of that
// level, or the first entry above it where the level is missing.
void fillGreenIndex(QuantiserState& state) {
    // Entries are already sorted by G. Example: entries 0 to 3 at G 10 and entry 4 at G 12 give
    // index[0..9] = 0, index[10] = (0 + 4) / 2 = 2 and index[11] = 4.
    auto& index = state.greenIndex;
    int previous = 0;
    int start = 0;
    for (int i = 0; i < kNeuronCount; ++i) {
        const int key = state.searchColours[static_cast<std::size_t>(i)][kG];
        if (key != previous) {
            index[static_cast<std::size_t>(previous)] = (start + i) / 2;
            for (int v = previous + 1; v < key; ++v) index[static_cast<std::size_t>(v)] = i;
            previous = key;
            start = i;
        }
    }
    // The last run ends at entry 255, and every level above it starts at the last entry.
    index[static_cast<std::size_t>(previous)] = (start + 255) / 2;
    for (int v = previous + 1; v <= 255; ++v) index[static_cast<std::size_t>(v)] = 255;
}

// Differences of byte levels are at most 255 in size, so the square is exact in a double.
double squared(int difference) {
    const double d = difference;
    return d * d;
}

// Remembers the nearest search colour of each distinct visible pixel colour.
// The table has a fixed size; once it is half full, colours not yet in it
// are searched every time they occur, which gives the same answer.
class NearestColourCache {
public:
    explicit NearestColourCache(const QuantiserState& state) : state_(state) {}

    // Linear probing from the slot of the packed colour; the loop always meets an empty slot
    // because at most half the slots are ever filled.
    int find(const std::uint8_t* pixel) {
        const std::uint32_t key = packColour(pixel);
        std::uint32_t slot = colourSlot(key, kSlotBits);
        while (keys_[slot] != kEmpty) {
            if (keys_[slot] == key) return positions_[slot];
            slot = (slot + 1) & (kSlots - 1);
        }
        const int position = findNearestColour(state_, pixel[kR], pixel[kG], pixel[kB], pixel[kA]);
        // A full table stops storing, never evicts, so every stored position stays valid.
        if (used_ < kSlots / 2) {
            keys_[slot] = key;
            positions_[slot] = static_cast<std::uint8_t>(position);
            ++used_;
        }
        return position;
    }

private:
    // 16384 slots: the first 8192 distinct colours of a picture are kept,
    // far more than a subtitle usually has, in 80 KB.
    static constexpr int kSlotBits = 14;
    // A power of two, so masking with kSlots - 1 wraps the probe.
    static constexpr std::uint32_t kSlots = 1u << kSlotBits;
    // Only visible colours (alpha above 0) are kept, so no key is 0.
    static constexpr std::uint32_t kEmpty = 0;

    // Held by reference: the cache must not outlive the state it searches.
    const QuantiserState& state_;
    std::array<std::uint32_t, kSlots> keys_{};
    std::array<std::uint8_t, kSlots> positions_{};
    std::uint32_t used_ = 0;
};

// width x height, but never more than the pixel block holds.
std::size_t pixelCount(const RgbaImage& image) {
    if (image.width <= 0 || image.height <= 0) return 0;
    const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    return count < image.pixels.size() / 4 ? count : image.pixels.size() / 4;
}

}  // namespace

// Position is a neuron number from 0 to 255; column skips the padding.
Neuron neuronAt(const QuantiserState& state, int position) {
    return Neuron{column(state.neurons.alpha)[position], column(state.neurons.blue)[position],
                  column(state.neurons.green)[position], column(state.neurons.red)[position]};
}

void setNeuron(QuantiserState& state, int position, const Neuron& neuron) {
    column(state.neurons.alpha)[position] = neuron.alpha;
    column(state.neurons.blue)[position] = neuron.blue;
    column(state.neurons.green)[position] = neuron.green;
    column(state.neurons.red)[position] = neuron.red;
}

// The vector paths are checked against the running CPU, not the build; on builds without them they
// are never supported.
bool quantiserPathSupported(QuantiserPath path) {
    switch (path) {
        case QuantiserPath::Portable: return true;
#if KOLVAR_QUANTISER_X86
        case QuantiserPath::Avx2: return __builtin_cpu_supports("avx2");
        case QuantiserPath::Avx512: return __builtin_cpu_supports("avx512f");
#else
        case QuantiserPath::Avx2:
        case QuantiserPath::Avx512: return false;
#endif
    }
    // Reached only for a value outside the enumeration.
    return false;
}

// Portable always comes first, the wider paths after it in order.
std::vector<QuantiserPath> supportedQuantiserPaths() {
    std::vector<QuantiserPath> paths;
    for (QuantiserPath path : {QuantiserPath::Portable, QuantiserPath::Avx2, QuantiserPath::Avx512})
        if (quantiserPathSupported(path)) paths.push_back(path);
    return paths;
}

QuantiserPath widestQuantiserPath() {
    if (quantiserPathSupported(QuantiserPath::Avx512)) return QuantiserPath::Avx512;
    if (quantiserPathSupported(QuantiserPath::Avx2)) return QuantiserPath::Avx2;
    return QuantiserPath::Portable;
}

const char* quantiserPathName(QuantiserPath path) {
    switch (path) {
        case QuantiserPath::Portable: return "Portable";
        case QuantiserPath::Avx2: return "Avx2";
        case QuantiserPath::Avx512: return "Avx512";
    }
    return "?";
}

// Gamma-space levels of each byte level: (i / 255)^(1/1.8) * 255, rounded to a whole number so the
// entries are exact integers from 0 to 255.
void fillGammaTable(std::array<double, 256>& table) {
    for (int i = 0; i < 256; ++i) {
        const double v = std::pow(i * kInverse255, kInverseGamma) * 255;
        // Nearest whole number, an exact half going down.
        const double whole = std::floor(v);
        table[static_cast<std::size_t>(i)] = v - whole > 0.5 ? whole + 1 : whole;
    }
}

// Weight 0 gives the largest stuck limit, which matches the weights recorded beside it until a
// vector path refills both.
void seedNeurons(QuantiserState& state, const std::uint8_t* pixels, std::uint32_t byteLength) {
    state.gammaExponent = kGammaExponent;
    state.neurons = NeuronColumns{};
    state.neighbourWeights.fill(0);
    state.stuckLimitWeights.fill(0);
    state.stuckFieldLimits.fill(stuckFieldLimit(0));
    state.samplePixels = pixels;
    state.sampleBytes = byteLength;
    fillGammaTable(state.gammaTable);
    state.winBias.fill(0);
    state.winFrequency.fill(kInitialWinFrequency);
    state.plainFrequencyRegisters = 0;
    state.frequencyCheckCountdown = 0;
    state.blockBounds = BlockBounds{};
    for (int i = 0; i < kNeuronCount; ++i) {
        const double grey = state.gammaTable[static_cast<std::size_t>(i)];
        // Neuron i starts as grey at level i in gamma space; the first 16 get alpha 0, 16, ...,
        // 240 and the rest are opaque.
        setNeuron(state, i, Neuron{i < kTranslucentSeeds ? kTranslucentSeedStep * i : kOpaqueAlpha, grey, grey, grey});
    }
}

// Tests divisibility of the byte count rather than the pixel count, which is the same for odd
// primes since bytes = 4 x pixels. Example: 4000 bytes is not a multiple of 499, so the step is
// 1996 bytes. A zero byte count is a multiple of all of them and gets 4 x 503.
std::uint32_t chooseSampleStep(std::uint32_t byteLength) {
    for (const std::uint32_t prime : {kSampleStepPrimes[0], kSampleStepPrimes[1], kSampleStepPrimes[2]})
        if (byteLength % prime != 0) return kBytesPerPixel * prime;
    return kBytesPerPixel * kSampleStepPrimes[3];
}

// q is the integer share (reach² - d²) * 256 / reach². Example: reach 4, d 2 gives q = 192; at
// rate 1024 the weight at d 0 is 262144, which kNeighbourScale turns into exactly 1. Entries from
// reach on keep their earlier values; readers use only d < reach.
void fillNeighbourWeights(std::array<double, kMaxNeighbourReach>& weights, int reach, double rate) {
    const auto reachSquared = static_cast<std::uint32_t>(reach * reach);
    for (int d = 0; d < reach && d < kMaxNeighbourReach; ++d) {
        const std::uint32_t q = (reachSquared - static_cast<std::uint32_t>(d * d)) * kNeighbourWeightSteps / reachSquared;
        weights[static_cast<std::size_t>(d)] = std::floor(rate * static_cast<double>(q));
    }
}

// Rate and radius each lose 1/30. Example: radius 10 becomes about 9.67 and reach 9; once reach
// falls to 1 or below it is 0, which turns neighbour moves off and leaves the weights unrefilled.
void decayTraining(TrainingSchedule& schedule, QuantiserState& state) {
    schedule.learningRate = schedule.learningRate - schedule.learningRate / state.rateDecay;
    schedule.neighbourRadius = schedule.neighbourRadius - schedule.neighbourRadius * kOneThirtieth;
    const int reach = static_cast<int>(schedule.neighbourRadius);
    schedule.neighbourReach = reach <= 1 ? 0 : reach;
    if (schedule.neighbourReach != 0)
        fillNeighbourWeights(state.neighbourWeights, schedule.neighbourReach, schedule.learningRate);
    ++schedule.decayCount;
}

// Computed in float for the report only; the training itself never uses it.
float learningFraction(double learningRate) {
    return static_cast<float>(learningRate) * static_cast<float>(kRateScale);
}

// Example: 100000 pixels give a decay every 1000 samples, so about 100 decays; fewer than 100
// pixels decay after every sample.
TrainingSchedule trainNeurons(QuantiserState& state) {
    state.rateDecay = kRateDecay;
    const std::uint32_t byteLength = state.sampleBytes;
    const std::uint32_t pixelCount = byteLength / kBytesPerPixel;
    TrainingSchedule schedule;
    schedule.decayInterval = pixelCount / kDecaysPerTraining == 0 ? 1 : pixelCount / kDecaysPerTraining;
    fillNeighbourWeights(state.neighbourWeights, schedule.neighbourReach, schedule.learningRate);
    schedule.sampleStep = chooseSampleStep(byteLength);

#if KOLVAR_QUANTISER_X86
    if (state.path == QuantiserPath::Avx512) {
        trainOnEverySampleAvx512(state, schedule);
        return schedule;
    }
    if (state.path == QuantiserPath::Avx2) {
        trainOnEverySampleAvx2(state, schedule);
        return schedule;
    }
#endif
    // The portable path: the same loop without block bounds.
    std::uint32_t position = 0;
    std::uint32_t ahead = 0;
    // ahead runs 16 sample positions in front of position; an empty picture skips this and the
    // loop below.
    for (int i = 0; i < kSamplePrefetchDistance && byteLength != 0; ++i)
        ahead = nextSamplePosition(ahead, schedule.sampleStep, byteLength);
    std::uint32_t untilDecay = schedule.decayInterval;
    WinnerMove winnerMove = winnerMoveAt(schedule.learningRate);
    for (std::uint32_t count = 0; count < pixelCount; ++count) {
        __builtin_prefetch(state.samplePixels + ahead);
        ahead = nextSamplePosition(ahead, schedule.sampleStep, byteLength);

        const TrainingSample s = trainingSampleAt(state, state.samplePixels + position);
        const int k = findWinnerPortable(state, s.a, s.b, s.g, s.r);
        // findWinnerPortable has already updated the frequencies and biases, so the moves see only
        // the new winner.
        moveWinner(state, k, winnerMove, s);
        if (schedule.neighbourReach != 0)
            moveNeighboursPortable(state, k, schedule.neighbourReach, s.a, s.b, s.g, s.r);
        position = nextSamplePosition(position, schedule.sampleStep, byteLength);

        // A decay after every decayInterval samples, counted down rather
        // than divided out.
        if (--untilDecay == 0) {
            decayTraining(schedule, state);
            winnerMove = winnerMoveAt(schedule.learningRate);
            untilDecay = schedule.decayInterval;
        }
    }
    return schedule;
}

// Inverse of the gamma table, scaled by 256/255 before flooring so the full range maps onto 0 to
// 255; negatives give 0 and anything beyond 255 is clamped.
std::uint8_t toLinearLevel(double v, double gammaExponent) {
    if (v < 0) return 0;
    const double x = std::pow(v * kInverse255, gammaExponent) * 255 * k256Over255;
    const double level = std::floor(x);
    return level <= 255 ? static_cast<std::uint8_t>(level) : 255;  // also keeps a NaN from the conversion
}

// Alpha is linear: only the 256/255 scaling, floor and clamp.
std::uint8_t toAlphaLevel(double v) {
    if (v < 0) return 0;
    const double level = std::floor(v * k256Over255);
    return level <= 255 ? static_cast<std::uint8_t>(level) : 255;
}

// Each channel goes to its output byte and back into gamma space through the same table that
// findNearestColour applies to pixels, so both sides of the search are compared on one scale. Must
// run before exportColours, because the sort reorders the neurons.
void buildSearchMap(QuantiserState& state) {
    const auto gammaByte = [&](double v) {
        return static_cast<std::uint8_t>(state.gammaTable[toLinearLevel(v, state.gammaExponent)]);
    };
    for (int i = 0; i < kNeuronCount; ++i) {
        const Neuron n = neuronAt(state, i);
        state.searchColours[static_cast<std::size_t>(i)] =
            ColourBytes{gammaByte(n.red), gammaByte(n.green), gammaByte(n.blue), toAlphaLevel(n.alpha)};
    }
    sortByGreen(state);
    fillGreenIndex(state);
}

// In neuron order, which after buildSearchMap is the search colours' order.
void exportColours(const QuantiserState& state, ColourTable& out) {
    for (int i = 0; i < kNeuronCount; ++i) {
        const Neuron n = neuronAt(state, i);
        out[static_cast<std::size_t>(i)] =
            ColourBytes{toLinearLevel(n.red, state.gammaExponent), toLinearLevel(n.green, state.gammaExponent),
                        toLinearLevel(n.blue, state.gammaExponent), toAlphaLevel(n.alpha)};
    }
}

// Squared differences, colour terms scaled by the pixel's opacity and alpha unscaled. A
// transparent pixel has w = 0, so only alpha counts and no G term ever exceeds the best.
int findNearestColour(const QuantiserState& state, std::uint8_t pixelR, std::uint8_t pixelG, std::uint8_t pixelB,
                      std::uint8_t pixelA) {
    int r = 0, g = 0, b = 0;
    if (pixelA != 0) {
        r = static_cast<int>(state.gammaTable[pixelR]);
        g = static_cast<int>(state.gammaTable[pixelG]);
        b = static_cast<int>(state.gammaTable[pixelB]);
    }
    const double w = opacityWeight(pixelA);
    double best = kFarAway;
    int result = 0;
    // Outwards from the pixel's G level, one step up and one step down in
    // turn; a G term alone beyond the best distance ends the whole search.
    int i = state.greenIndex[static_cast<std::size_t>(g)];
    int j = i - 1;
    while (i <= 255 || j >= 0) {
        if (i <= 255) {
            const ColourBytes& e = state.searchColours[static_cast<std::size_t>(i)];
            const double greenTerm = squared(e[kG] - g) * w;
            if (greenTerm > best) return result;
            double d = squared(e[kR] - r) * w + greenTerm;
            // Each further term is added only while the running sum is still below the best; a
            // strict comparison keeps the first entry of equal distance.
            if (d < best) d = squared(e[kB] - b) * w + d;
            if (d < best) d = squared(e[kA] - pixelA) + d;
            if (d < best) {
                best = d;
                result = i;
            }
            ++i;
        }
        if (j >= 0) {
            const ColourBytes& e = state.searchColours[static_cast<std::size_t>(j)];
            const double greenTerm = squared(e[kG] - g) * w;
            if (greenTerm > best) return result;
            double d = squared(e[kB] - b) * w + greenTerm;
            if (d < best) d = squared(e[kR] - r) * w + d;
            if (d < best) d = squared(e[kA] - pixelA) + d;
            if (d < best) {
                best = d;
                result = j;
            }
            --j;
        }
    }
    return result;
}

// Only the first pixelCount pixels are rewritten, all four bytes from the output table.
void remapPixels(const QuantiserState& state, const ColourTable& outputColours, RgbaImage& image) {
    const std::size_t count = pixelCount(image);
    // A transparent pixel is searched as transparent black whatever its
    // colour bytes, so all of them get the same answer.
    const ColourBytes transparent = outputColours[static_cast<std::size_t>(findNearestColour(state, 0, 0, 0, 0))];
    NearestColourCache cache(state);
    std::uint8_t* pixel = image.pixels.data();
    for (std::size_t p = 0; p < count; ++p, pixel += 4) {
        const ColourBytes& colour =
            pixel[kA] == 0 ? transparent : outputColours[static_cast<std::size_t>(cache.find(pixel))];
        for (std::size_t c = 0; c < 4; ++c) pixel[c] = colour[c];
    }
}

QuantiserReport quantizeImage(RgbaImage& image) { return quantizeImage(image, widestQuantiserPath()); }

// An unsupported path falls back to the portable one rather than failing.
QuantiserReport quantizeImage(RgbaImage& image, QuantiserPath path) {
    QuantiserState state;
    state.path = quantiserPathSupported(path) ? path : QuantiserPath::Portable;
    // The training's byte count is 32-bit; a block beyond that is trained on
    // its first part only.
    seedNeurons(state, image.pixels.data(), static_cast<std::uint32_t>(pixelCount(image) * 4));
    const TrainingSchedule schedule = trainNeurons(state);
    buildSearchMap(state);
    ColourTable outputColours;
    exportColours(state, outputColours);
    remapPixels(state, outputColours, image);
    // Reports the starting reach and the learning fraction left after the last decay.
    return QuantiserReport{kMaxNeighbourReach, learningFraction(schedule.learningRate)};
}

}  // namespace kolvar
