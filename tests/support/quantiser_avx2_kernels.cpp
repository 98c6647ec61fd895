// The vector kernels on AVX2 as single steps, for the tests (see
// quantiser_paths.h). Built on x86-64 only.
#include "image/quantiser/avx2_lanes.h"
#include "image/quantiser/vector_training.h"
#include "support/quantiser_paths.h"

namespace kolvar::test::path_kernels {

// The kernels and the lane layer are the library's own.
using namespace quantiser_kernels;

KOLVAR_VECTOR_TARGET int findWinnerAvx2(QuantiserState& state, double a, double b, double g, double r) {
    return vector::findWinner<Avx2Lanes>(state, a, b, g, r);
}

KOLVAR_VECTOR_TARGET int findTrainingWinnerAvx2(QuantiserState& state, double a, double b, double g, double r) {
    return vector::findTrainingWinner<Avx2Lanes>(state, a, b, g, r);
}

KOLVAR_VECTOR_TARGET void moveNeighboursAvx2(QuantiserState& state, int winner, int reach, double a, double b,
                                             double g, double r) {
    vector::moveNeighbours<Avx2Lanes>(state, winner, reach, a, b, g, r);
}

KOLVAR_VECTOR_TARGET void moveTrainingNeuronsAvx2(QuantiserState& state, const TrainingMoveTable& table, int winner,
                                                  int first, int last, double a, double b, double g, double r) {
    vector::moveTrainingNeurons<Avx2Lanes>(state, table, winner, first, last, a, b, g, r);
}

}  // namespace kolvar::test::path_kernels
