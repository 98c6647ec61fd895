// The quantiser's hot loops, one version per vector path, and the small
// pieces of arithmetic they share. Internal to the quantiser.
#pragma once

#include "image/quantiser.h"

namespace kolvar::quantiser_kernels {

// The doubles nearest to 1/255, 1/1.8, 256/255 and 1/30.
inline constexpr double kInverse255 = 0.00392156862745098;
inline constexpr double kInverseGamma = 0.5555555555555556;
inline constexpr double k256Over255 = 1.003921568627451;
inline constexpr double kOneThirtieth = 0.03333333333333333;
inline constexpr double kFarAway = 1073741824.0;         // 2^30, the starting best distance
inline constexpr double kWinShare = 0.0009765625;        // 2^-10
inline constexpr double kNeighbourScale = 3.814697265625e-6;  // 2^-18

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

// The plain winner wins a little more often from now on and loses some bias.
inline int finishWinnerSearch(QuantiserState& state, const WinnerSearch& search) {
    state.winFrequency[static_cast<std::size_t>(search.winner)] += kWinShare;
    state.winBias[static_cast<std::size_t>(search.winner)] -= 1.0;
    return search.biasedWinner;
}

inline double* column(NeuronColumns::Column& c) { return c.data() + kNeuronPad; }
inline const double* column(const NeuronColumns::Column& c) { return c.data() + kNeuronPad; }

int findWinnerPortable(QuantiserState& state, double a, double b, double g, double r);
int findWinnerAvx2(QuantiserState& state, double a, double b, double g, double r);
int findWinnerAvx512(QuantiserState& state, double a, double b, double g, double r);

void moveNeighboursPortable(QuantiserState& state, int winner, int reach, double a, double b, double g, double r);
void moveNeighboursAvx2(QuantiserState& state, int winner, int reach, double a, double b, double g, double r);
void moveNeighboursAvx512(QuantiserState& state, int winner, int reach, double a, double b, double g, double r);

}  // namespace kolvar::quantiser_kernels
