// The quantiser's training loop on AVX-512F: the vector kernels on its lane
// layer. Runs only where the CPU has it.
#include "image/quantiser/avx512_lanes.h"
#include "image/quantiser/vector_training.h"

namespace kolvar::quantiser_kernels {

KOLVAR_VECTOR_TARGET void trainOnEverySampleAvx512(QuantiserState& state, TrainingSchedule& schedule) {
    vector::trainOnEverySample<Avx512Lanes>(state, schedule);
}

}  // namespace kolvar::quantiser_kernels
