// The quantiser's single steps on the path a state names, for tests that
// hold each vector kernel to the plain arithmetic. The product never takes
// these steps one at a time on a vector path (its training loop runs whole
// in the path's instruction set), so they live here rather than in the
// library.
#pragma once

#include "image/quantiser/kernels.h"
#include "image/quantiser/network_state.h"

namespace kolvar::test {

// The biased winner for a sample (alpha, blue, green, red), searching every
// neuron; also updates the win frequencies and biases.
int findWinner(QuantiserState& state, double a, double b, double g, double r);

// The same winner and updates as findWinner, as the training searches: on
// the vector paths it reads and keeps the block bounds, which only the
// training's own steps may change in between (seedNeurons resets them).
int findTrainingWinner(QuantiserState& state, double a, double b, double g, double r);

// Moves the neurons within reach of the winner towards the sample. A winner
// outside the network moves nothing; a reach beyond the largest is cut.
void moveNeighbours(QuantiserState& state, int winner, int reach, double a, double b, double g, double r);

// The vector paths' kernels, one source per instruction set (x86-64 only,
// KOLVAR_QUANTISER_X86).
// moveTrainingNeurons… moves neurons first .. last (the winner and its
// neighbours within reach) towards the sample, as the training does.
namespace path_kernels {
int findWinnerAvx2(QuantiserState& state, double a, double b, double g, double r);
int findWinnerAvx512(QuantiserState& state, double a, double b, double g, double r);
int findTrainingWinnerAvx2(QuantiserState& state, double a, double b, double g, double r);
int findTrainingWinnerAvx512(QuantiserState& state, double a, double b, double g, double r);
void moveNeighboursAvx2(QuantiserState& state, int winner, int reach, double a, double b, double g, double r);
void moveNeighboursAvx512(QuantiserState& state, int winner, int reach, double a, double b, double g, double r);
void moveTrainingNeuronsAvx2(QuantiserState& state, const quantiser_kernels::TrainingMoveTable& table, int winner,
                             int first, int last, double a, double b, double g, double r);
void moveTrainingNeuronsAvx512(QuantiserState& state, const quantiser_kernels::TrainingMoveTable& table,
                               int winner, int first, int last, double a, double b, double g, double r);
}  // namespace path_kernels

}  // namespace kolvar::test
