// The quantiser's steps one by one, in the order quantizeImage takes them:
// seeding, the training schedule, the training itself, the search map and
// the remapping. Each is callable alone, so that the tests can hold every
// step to the plain arithmetic. Internal to the quantiser.
#pragma once

#include <array>
#include <cstdint>

#include "image/image.h"
#include "image/quantiser/network_state.h"

namespace kolvar {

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

}  // namespace kolvar
