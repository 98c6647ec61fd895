// The quantiser's training loop on AVX2: the vector kernels on its lane
// layer. Runs only where the CPU has it.
#include "image/quantiser/avx2_lanes.h"
#include "image/quantiser/vector_training.h"

namespace kolvar::quantiser_kernels {

KOLVAR_VECTOR_TARGET void trainOnEverySampleAvx2(QuantiserState& state, TrainingSchedule& schedule) {
    vector::trainOnEverySample<Avx2Lanes>(state, schedule);
}

}  // namespace kolvar::quantiser_kernels
