/*
 * Runs the whole neural quantisation of an RGBA picture with plain loops. 256 neurons are seeded
 * along a grey ramp, trained on a strided walk over the pixels and turned into a search table
 * sorted by green; every pixel is then replaced by its nearest palette colour. All steps share one
 * OracleState, each filling what the next reads. seedNeurons sets the gamma table and the sample,
 * trainNeurons moves neurons and keeps frequencies and biases, and buildSearchMap sorts and
 * indexes by green for the final mapping loop.
 */
#include "support/quantiser_oracle.h"

#include <cmath>
#include <cstdint>
#include <memory>

namespace kolvar::test {

namespace {

struct OracleNeuron {
    double alpha;
    double blue;
    double green;
    double red;
};

struct OracleState {
    OracleNeuron neurons[256];
    double winFrequency[256];
    double winBias[256];
    double gammaTable[256];
    double neighbourWeights[32];
    std::uint8_t searchColours[256][4];  // R, G, B, A
    // Per green level, the searchColours entry where findNearestColour starts its search.
    std::int32_t greenIndex[256];
    double gammaExponent;
    double rateDecay;
    const std::uint8_t* samplePixels;
    std::uint32_t sampleBytes;
};

enum { R = 0, G = 1, B = 2, A = 3 };

void fillGammaTable(OracleState& s) {
    for (int i = 0; i < 256; ++i) {
        // Gamma-encodes level i as (i/255)^(1/1.8)*255, with an exact half rounding down: i of 128
        // gives 173.88, stored as 174.
        const double v = std::pow(i * 0.00392156862745098, 0.5555555555555556) * 255;
        const double whole = std::floor(v);
        s.gammaTable[i] = (v - whole > 0.5) ? whole + 1 : whole;
    }
}

void seedNeurons(OracleState& s, const std::uint8_t* pixels, std::uint32_t byteLength) {
    s.gammaExponent = 1.8;
    for (int i = 0; i < 256; ++i) s.neurons[i] = OracleNeuron{0, 0, 0, 0};
    s.samplePixels = pixels;
    s.sampleBytes = byteLength;
    fillGammaTable(s);
    for (int i = 0; i < 256; ++i) {
        s.winBias[i] = 0;
        s.winFrequency[i] = 1.0 / 256;
    }
    for (int i = 0; i < 256; ++i) {
        OracleNeuron& n = s.neurons[i];
        n.blue = s.gammaTable[i];
        n.green = s.gammaTable[i];
        n.red = s.gammaTable[i];
        // Alpha runs 0, 16, ... 240 over the first 16 neurons and is 255 after them; the colours
        // follow the gamma-encoded grey ramp.
        n.alpha = i < 16 ? 16 * i : 255;
    }
}

// The weight for distance d is floor(rate * floor(256*(reach²-d²)/reach²)). Reach 32, rate 1024
// and d 16 give 192, then 196608, which moveNeighbours turns into a move fraction of 0.75.
void computeWeights(OracleState& s, int reach, double rate) {
    for (int d = 0; d < reach; ++d) {
        const std::uint32_t numerator = static_cast<std::uint32_t>((reach * reach - d * d) * 256);
        const std::uint32_t q = numerator / static_cast<std::uint32_t>(reach * reach);
        s.neighbourWeights[d] = std::floor(rate * static_cast<double>(q));
    }
}

// Returns the biased winner, the neuron with the lowest distance minus bias. Meanwhile the plain
// nearest neuron has its frequency raised by 1/1024 and its bias lowered by 1. Colour terms are
// scaled by w = 1-(1-a/255)², so a sample with alpha 0 is matched on alpha alone. Ties keep the
// lower index.
int findWinner(OracleState& s, double a, double b, double g, double r) {
    const double t = 1 - a * 0.00392156862745098;
    const double w = 1 - t * t;
    double bestDistance = 1073741824.0;
    double bestBiasedDistance = 1073741824.0;
    int winner = 0;
    int biasedWinner = 0;
    for (int i = 0; i < 256; ++i) {
        const OracleNeuron& n = s.neurons[i];
        const double beta = s.winBias[i];
        const double partial = std::fabs(n.blue - b) * w + std::fabs(n.red - r) * w;
        const double threshold = beta + bestBiasedDistance;
        // Green is added only when blue and red alone could still beat one of the two bests;
        // otherwise the full distance cannot be lower than either.
        if (partial < bestDistance || partial < threshold) {
            const double distance = (partial + std::fabs(n.green - g) * w) + std::fabs(n.alpha - a);
            if (distance < bestDistance) {
                bestDistance = distance;
                winner = i;
            }
            if (distance < threshold) {
                bestBiasedDistance = distance - beta;
                biasedWinner = i;
            }
        }
        // Every neuron, winner included, loses 1/1024 of its frequency and gains its old frequency
        // as bias. This comes after the test, which used the old bias.
        const double share = s.winFrequency[i] * 0.0009765625;
        s.winFrequency[i] = s.winFrequency[i] - share;
        s.winBias[i] = share * 1024 + beta;
    }
    s.winFrequency[winner] = s.winFrequency[winner] + 0.0009765625;
    s.winBias[winner] = s.winBias[winner] - 1.0;
    return biasedWinner;
}

void moveNeuron(OracleNeuron& n, double f, double a, double b, double g, double r) {
    n.alpha = n.alpha - (n.alpha - a) * f;
    n.blue = n.blue - (n.blue - b) * f;
    n.green = n.green - (n.green - g) * f;
    n.red = n.red - (n.red - r) * f;
}

// Moves distances 1 to reach-1 on each side, skipping any past either end; trainNeurons moves the
// winner itself.
void moveNeighbours(OracleState& s, int k, int reach, double a, double b, double g, double r) {
    for (int d = 1; d <= reach - 1; ++d) {
        const double f = s.neighbourWeights[d] * 3.814697265625e-6;
        if (k + d <= 255) moveNeuron(s.neurons[k + d], f, a, b, g, r);
        if (k - d >= 0) moveNeuron(s.neurons[k - d], f, a, b, g, r);
    }
}

void trainNeurons(OracleState& s, Console& console) {
    s.rateDecay = 30.0;
    // An empty picture gives 0 samples, so the loop below never runs and never wraps by a zero
    // byte count.
    const std::uint32_t pixelCount = s.sampleBytes / 4;
    std::uint32_t decayInterval = pixelCount / 100;
    if (decayInterval == 0) decayInterval = 1;
    double learningRate = 1024.0;
    double neighbourRadius = 32.0;
    int neighbourReach = 32;
    computeWeights(s, 32, 1024.0);
    printErr(console, "beginning 1D learning: initial radius=%d\n", 32);

    std::uint32_t sampleStep;
    // Uses a stride of 499 pixels unless the byte count is a multiple of 499, then tries 491 and
    // 487, and finally falls back to 503. The walk wraps at the byte count.
    if (s.sampleBytes % 499 != 0)
        sampleStep = 1996;
    else if (s.sampleBytes % 491 != 0)
        sampleStep = 1964;
    else if (s.sampleBytes % 487 != 0)
        sampleStep = 1948;
    else
        sampleStep = 2012;

    std::uint32_t position = 0;
    std::uint32_t count = 0;
    while (count < pixelCount) {
        const std::uint8_t* p = s.samplePixels + position;
        double a = 0, b = 0, g = 0, r = 0;
        // Transparent samples train as all zeros, whatever their colour bytes.
        if (p[A] != 0) {
            a = p[A];
            b = static_cast<int>(s.gammaTable[p[B]]);
            g = static_cast<int>(s.gammaTable[p[G]]);
            r = static_cast<int>(s.gammaTable[p[R]]);
        }
        const int k = findWinner(s, a, b, g, r);
        // The rate starts at 1024, a fraction of 1, so early winners jump straight onto the
        // sample.
        moveNeuron(s.neurons[k], learningRate * 0.0009765625, a, b, g, r);
        if (neighbourReach != 0) moveNeighbours(s, k, neighbourReach, a, b, g, r);

        position = position + sampleStep;
        while (position >= s.sampleBytes) position = position - s.sampleBytes;

        count = count + 1;
        if (count % decayInterval == 0) {
            // Each decay scales the rate and the radius by 29/30: a radius of 32 becomes 30.93 and
            // the reach 30. Once the reach is 1 or less, neighbour moves stop for good.
            learningRate = learningRate - learningRate / s.rateDecay;
            neighbourRadius = neighbourRadius - neighbourRadius * 0.03333333333333333;
            neighbourReach = static_cast<int>(neighbourRadius);
            if (neighbourReach <= 1) neighbourReach = 0;
            if (neighbourReach != 0) computeWeights(s, neighbourReach, learningRate);
        }
    }
    // Computed in float before printing, so the printed digits follow float rounding.
    const float finalAlpha = static_cast<float>(learningRate) * 0.0009765625f;
    printErr(console, "finished 1D learning: final alpha=%f !\n", static_cast<double>(finalAlpha));
}

// Inverts the gamma table as (v/255)^1.8*255*256/255, floored and clamped to 0..255: 174 gives
// 128.66, so 128.
int toLinearLevel(const OracleState& s, double v) {
    if (v < 0) return 0;
    const double x = std::pow(v * 0.00392156862745098, s.gammaExponent) * 255 * 1.003921568627451;
    const double level = std::floor(x);
    return level > 255 ? 255 : static_cast<int>(level);
}

// Scales by 256/255, then floors and clamps: 255 gives 256, clamped to 255.
int toAlphaLevel(double v) {
    if (v < 0) return 0;
    const double level = std::floor(v * 1.003921568627451);
    return level > 255 ? 255 : static_cast<int>(level);
}

// Fills searchColours with each neuron's colour, decoded and re-encoded through the table. It then
// selection-sorts neurons and entries together by green, so row k of both still match.
void buildSearchMap(OracleState& s) {
    for (int i = 0; i < 256; ++i) {
        const OracleNeuron& n = s.neurons[i];
        s.searchColours[i][R] = static_cast<std::uint8_t>(s.gammaTable[toLinearLevel(s, n.red)]);
        s.searchColours[i][G] = static_cast<std::uint8_t>(s.gammaTable[toLinearLevel(s, n.green)]);
        s.searchColours[i][B] = static_cast<std::uint8_t>(s.gammaTable[toLinearLevel(s, n.blue)]);
        s.searchColours[i][A] = static_cast<std::uint8_t>(toAlphaLevel(n.alpha));
    }
    for (int i = 0; i < 256; ++i) {
        int p = i;
        for (int j = i + 1; j < 256; ++j)
            if (s.searchColours[j][G] < s.searchColours[p][G]) p = j;
        if (p != i) {
            const OracleNeuron neuron = s.neurons[i];
            s.neurons[i] = s.neurons[p];
            s.neurons[p] = neuron;
            for (int c = 0; c < 4; ++c) {
                const std::uint8_t byte = s.searchColours[i][c];
                s.searchColours[i][c] = s.searchColours[p][c];
                s.searchColours[p][c] = byte;
            }
        }
    }
    // Each present green gets the midpoint of its run, each missing green the start of the next
    // run, and levels past the last green get 255. Greens 0,0,5,5,5,9 give 0→1, 1..4→2, 5→3 and
    // 6..8→5.
    int previous = 0;
    int start = 0;
    for (int i = 0; i < 256; ++i) {
        const int key = s.searchColours[i][G];
        if (key != previous) {
            s.greenIndex[previous] = (start + i) / 2;
            for (int v = previous + 1; v <= key - 1; ++v) s.greenIndex[v] = i;
            previous = key;
            start = i;
        }
    }
    s.greenIndex[previous] = (start + 255) / 2;
    for (int v = previous + 1; v <= 255; ++v) s.greenIndex[v] = 255;
}

// Exports linear levels rather than the encoded search colours, in the sorted order, so search
// result k selects row k.
void exportColours(const OracleState& s, std::uint8_t out[256][4]) {
    for (int i = 0; i < 256; ++i) {
        const OracleNeuron& n = s.neurons[i];
        out[i][R] = static_cast<std::uint8_t>(toLinearLevel(s, n.red));
        out[i][G] = static_cast<std::uint8_t>(toLinearLevel(s, n.green));
        out[i][B] = static_cast<std::uint8_t>(toLinearLevel(s, n.blue));
        out[i][A] = static_cast<std::uint8_t>(toAlphaLevel(n.alpha));
    }
}

double square(int difference) {
    const double d = difference;
    return d * d;
}

// Walks up and down from greenIndex[g] in turn, skipping the remaining terms once a partial sum
// reaches the best. It returns as soon as either side's green term alone exceeds the best, and
// only a strictly smaller distance replaces the result.
int findNearestColour(const OracleState& s, int pixelR, int pixelG, int pixelB, int pixelA) {
    int r = 0, g = 0, b = 0;
    if (pixelA != 0) {
        r = static_cast<int>(s.gammaTable[pixelR]);
        g = static_cast<int>(s.gammaTable[pixelG]);
        b = static_cast<int>(s.gammaTable[pixelB]);
    }
    // Uses the same alpha weighting as findWinner, but on squared differences; the alpha term
    // itself is not weighted.
    const double t = 1 - pixelA * 0.00392156862745098;
    const double w = 1 - t * t;
    double best = 1073741824.0;
    int result = 0;
    int i = s.greenIndex[g];
    int j = i - 1;
    while (i <= 255 || j >= 0) {
        if (i <= 255) {
            const std::uint8_t* e = s.searchColours[i];
            const double gTerm = square(e[G] - g) * w;
            if (gTerm > best) return result;
            double d = square(e[R] - r) * w + gTerm;
            if (d < best) d = square(e[B] - b) * w + d;
            if (d < best) d = square(e[A] - pixelA) + d;
            if (d < best) {
                best = d;
                result = i;
            }
            i = i + 1;
        }
        if (j >= 0) {
            const std::uint8_t* e = s.searchColours[j];
            const double gTerm = square(e[G] - g) * w;
            if (gTerm > best) return result;
            double d = square(e[B] - b) * w + gTerm;
            if (d < best) d = square(e[R] - r) * w + d;
            if (d < best) d = square(e[A] - pixelA) + d;
            if (d < best) {
                best = d;
                result = j;
            }
            j = j - 1;
        }
    }
    return result;
}

}  // namespace

void quantizeImageOracle(RgbaImage& image, Console& console) {
    // The state holds several kilobytes of arrays, so it goes on the heap.
    auto state = std::make_unique<OracleState>();
    OracleState& s = *state;
    const std::uint64_t pixelCount =
        image.width > 0 && image.height > 0 ? static_cast<std::uint64_t>(image.width) * image.height : 0;
    seedNeurons(s, image.pixels.data(), static_cast<std::uint32_t>(pixelCount * 4));
    trainNeurons(s, console);
    buildSearchMap(s);
    std::uint8_t outputColours[256][4];
    exportColours(s, outputColours);
    // Training ran even for an empty picture, so both progress lines still print; only the mapping
    // is skipped.
    if (image.height <= 0 || image.width <= 0) return;
    std::uint8_t* p = image.pixels.data();
    for (std::int32_t y = 0; y < image.height; ++y) {
        for (std::int32_t x = 0; x < image.width; ++x) {
            const int k = findNearestColour(s, p[R], p[G], p[B], p[A]);
            for (int c = 0; c < 4; ++c) p[c] = outputColours[k][c];
            p += 4;
        }
    }
}

}  // namespace kolvar::test
