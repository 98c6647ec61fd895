/*
 * Turns pixel counts into 90 kHz durations and runs a two-clock model: decoderFree_ is when the
 * one object decoder is next idle, and compositionDone_ is when the last composition finished.
 * Each call starts from the clock left by the one before, so calls follow stream order.
 */
#include "inspect/decoding_model.h"

#include <algorithm>

#include "inspect/clock.h"

namespace kolvar::inspect {

namespace {

// ceil(90000 * pixels / rate) in integers.
std::int64_t ticksFor(std::int64_t pixels, std::int64_t pixelsPerSecond) {
    // Rounds up; e.g. 1920x1080 at 32,000,000 pixels per second gives 90000 * 2073600 / 32000000 =
    // 5832 ticks exactly.
    return (kTicksPerSecond * pixels + pixelsPerSecond - 1) / pixelsPerSecond;
}

}  // namespace

std::int64_t objectDecodeTicks(std::int64_t width, std::int64_t height) {
    return ticksFor(width * height, kDecodePixelsPerSecond);
}

std::int64_t planeWriteTicks(std::int64_t width, std::int64_t height) {
    return ticksFor(width * height, kPlanePixelsPerSecond);
}

std::int64_t DecodingModel::decodeObject(std::int64_t dts, std::int64_t width, std::int64_t height) {
    // Decoding starts at dts or when the decoder frees up, whichever is later.
    decoderFree_ = std::max(dts, decoderFree_) + objectDecodeTicks(width, height);
    return decoderFree_;
}

CompositionWork DecodingModel::compose(std::int64_t dts, std::int64_t clearingTicks,
                                       const std::vector<ComposedObject>& objects) {
    CompositionWork work;
    const std::int64_t start = std::max(dts, compositionDone_);
    work.lateStart = start - dts;
    work.clearing = clearingTicks;
    std::int64_t t = start + clearingTicks;
    for (const ComposedObject& object : objects) {
        // Objects are taken in list order; time spent for one that is not yet decoded counts as
        // waiting.
        if (object.readyTicks > t) {
            work.waiting += object.readyTicks - t;
            t = object.readyTicks;
        }
        t += object.windowTicks;
        work.writing += object.windowTicks;
    }
    compositionDone_ = t;
    return work;
}

}  // namespace kolvar::inspect
