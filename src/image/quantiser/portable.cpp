// The hot loops in plain C++, for any CPU.
#include <cmath>

#include "image/quantiser/kernels.h"

namespace kolvar::quantiser_kernels {

namespace {

// Every neuron hands a 1/1024 share of its win frequency over to its bias.
// Each neuron's update reads only its own old values.
void shareFrequencies(double* frequency, double* bias) {
    for (int i = 0; i < kNeuronCount; ++i) {
        const double share = frequency[i] * kWinShare;
        frequency[i] = frequency[i] - share;
        bias[i] = share * kWinShareInverse + bias[i];
    }
}

}  // namespace

int findWinnerPortable(QuantiserState& state, double a, double b, double g, double r) {
    const double w = opacityWeight(a);
    const double* alpha = column(state.neurons.alpha);
    const double* blue = column(state.neurons.blue);
    const double* green = column(state.neurons.green);
    const double* red = column(state.neurons.red);
    const double* bias = state.winBias.data();
    WinnerSearch search;
    for (int i = 0; i < kNeuronCount; ++i) {
        // The blue and red part alone already rules most neurons out.
        const double partial = std::fabs(blue[i] - b) * w + std::fabs(red[i] - r) * w;
        if (partial < search.bestDistance || partial < bias[i] + search.bestBiasedDistance) {
            const double distance = (partial + std::fabs(green[i] - g) * w) + std::fabs(alpha[i] - a);
            considerNeuron(search, i, distance, bias[i]);
        }
    }
    shareFrequencies(state.winFrequency.data(), state.winBias.data());
    return finishWinnerSearch(state, search);
}

void moveNeighboursPortable(QuantiserState& state, int winner, int reach, double a, double b, double g, double r) {
    for (int d = 1; d <= reach - 1; ++d) {
        const double f = state.neighbourWeights[static_cast<std::size_t>(d)] * kNeighbourScale;
        if (winner + d <= kNeuronCount - 1) moveNeuron(state, winner + d, f, a, b, g, r);
        if (winner - d >= 0) moveNeuron(state, winner - d, f, a, b, g, r);
    }
}

}  // namespace kolvar::quantiser_kernels
