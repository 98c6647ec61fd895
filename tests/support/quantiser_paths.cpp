/*
 * Routes each single quantiser step to the AVX-512, AVX2 or portable kernel named by state.path.
 * Without KOLVAR_QUANTISER_X86 the vector branches are not compiled, so every call takes the
 * portable kernel whatever the path says.
 */
#include "support/quantiser_paths.h"

namespace kolvar::test {

using quantiser_kernels::findWinnerPortable;
using quantiser_kernels::moveNeighboursPortable;

int findWinner(QuantiserState& state, double a, double b, double g, double r) {
#if KOLVAR_QUANTISER_X86
    if (state.path == QuantiserPath::Avx512) return path_kernels::findWinnerAvx512(state, a, b, g, r);
    if (state.path == QuantiserPath::Avx2) return path_kernels::findWinnerAvx2(state, a, b, g, r);
#endif
    return findWinnerPortable(state, a, b, g, r);
}

// The portable search keeps no block bounds: it serves both kinds.
int findTrainingWinner(QuantiserState& state, double a, double b, double g, double r) {
#if KOLVAR_QUANTISER_X86
    if (state.path == QuantiserPath::Avx512) return path_kernels::findTrainingWinnerAvx512(state, a, b, g, r);
    if (state.path == QuantiserPath::Avx2) return path_kernels::findTrainingWinnerAvx2(state, a, b, g, r);
#endif
    return findWinnerPortable(state, a, b, g, r);
}

void moveNeighbours(QuantiserState& state, int winner, int reach, double a, double b, double g, double r) {
    // Checked once here, so every kernel gets a winner inside the network and a reach no larger
    // than kMaxNeighbourReach.
    if (winner < 0 || winner >= kNeuronCount) return;
    if (reach > kMaxNeighbourReach) reach = kMaxNeighbourReach;
#if KOLVAR_QUANTISER_X86
    // Portable leaves the switch and shares the call below.
    switch (state.path) {
        case QuantiserPath::Avx512: return path_kernels::moveNeighboursAvx512(state, winner, reach, a, b, g, r);
        case QuantiserPath::Avx2: return path_kernels::moveNeighboursAvx2(state, winner, reach, a, b, g, r);
        case QuantiserPath::Portable: break;
    }
#endif
    moveNeighboursPortable(state, winner, reach, a, b, g, r);
}

}  // namespace kolvar::test
