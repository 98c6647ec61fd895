// The graphics decoding model that Blu-ray players are built to: how long
// a display set's work takes, and whether it is done by the time the set
// is shown.
#pragma once

#include <cstdint>
#include <vector>

#include "pgs/segment_layout.h"

namespace kolvar::inspect {

// Objects are decoded at 16,000,000 pixels per second.
inline constexpr std::int64_t kDecodePixelsPerSecond = 16'000'000;
// The graphics plane is cleared and windows are written at 32,000,000
// pixels per second.
inline constexpr std::int64_t kPlanePixelsPerSecond = 32'000'000;
// Coded object data is held in a 1 MiB buffer.
inline constexpr auto kCodedDataBufferBytes = static_cast<std::int64_t>(pgs::kCodedDataBufferSize);
// Decoded objects of one epoch share a 4 MiB buffer, one byte a pixel.
inline constexpr std::int64_t kDecodedObjectBufferBytes = 4 << 20;

// Ticks (90 kHz) to decode an object, to clear the plane, to write a window.
std::int64_t objectDecodeTicks(std::int64_t width, std::int64_t height);
std::int64_t planeWriteTicks(std::int64_t width, std::int64_t height);

// What one composition does, in ticks from its DTS.
struct CompositionWork {
    std::int64_t lateStart = 0;  // waiting for the previous composition
    std::int64_t clearing = 0;
    std::int64_t waiting = 0;  // for objects still being decoded
    std::int64_t writing = 0;  // windows
    std::int64_t total() const { return lateStart + clearing + waiting + writing; }
};

// One composed object: when it is decoded, and the ticks to write its
// window (0 when another object of the set already wrote it).
struct ComposedObject {
    std::int64_t readyTicks = 0;
    std::int64_t windowTicks = 0;
};

// One decoder working through the stream: objects are decoded one after
// another, each from its segment's DTS at the earliest, and may overlap the
// composition of the set before. A composition starts at its DTS, but not
// before the previous one is done; it clears, then waits for each object
// and writes its window in turn.
class DecodingModel {
public:
    // Decodes an object whose segment may start at dts; returns the tick
    // at which it is ready.
    std::int64_t decodeObject(std::int64_t dts, std::int64_t width, std::int64_t height);
    CompositionWork compose(std::int64_t dts, std::int64_t clearingTicks, const std::vector<ComposedObject>& objects);

private:
    std::int64_t decoderFree_ = 0;
    std::int64_t compositionDone_ = 0;
};

}  // namespace kolvar::inspect
