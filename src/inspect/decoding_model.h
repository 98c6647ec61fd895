// The graphics decoding model that Blu-ray players are built to: how long
// a display set's work takes, and whether it is done by the time the set
// is shown.
#pragma once

#include <cstdint>

namespace kolvar::inspect {

// Objects are decoded at 16,000,000 pixels per second.
inline constexpr std::int64_t kDecodePixelsPerSecond = 16'000'000;
// The graphics plane is cleared and windows are written at 32,000,000
// pixels per second.
inline constexpr std::int64_t kPlanePixelsPerSecond = 32'000'000;
// Coded object data is held in a 1 MiB buffer.
inline constexpr std::int64_t kCodedDataBufferBytes = 1 << 20;
// Decoded objects of one epoch share a 4 MiB buffer, one byte a pixel.
inline constexpr std::int64_t kDecodedObjectBufferBytes = 4 << 20;

// Ticks (90 kHz) to decode an object, to clear the plane, to write a window.
std::int64_t objectDecodeTicks(std::int64_t width, std::int64_t height);
std::int64_t planeWriteTicks(std::int64_t width, std::int64_t height);

// One decoder working through the stream: object decoding runs on its own
// and may overlap the composition of the set before it; a set's
// composition (clearing, waiting for its objects, writing its windows)
// starts at its DTS, but not before the previous set's is done.
class DecodingModel {
public:
    // Decodes an object whose segment may start at dts; returns the tick
    // at which it is ready.
    std::int64_t decodeObject(std::int64_t dts, std::int64_t width, std::int64_t height);

    // Starts a composition at dts: returns the tick it can start.
    std::int64_t startComposition(std::int64_t dts) const { return dts > compositionDone_ ? dts : compositionDone_; }
    void finishComposition(std::int64_t done) { compositionDone_ = done; }

private:
    std::int64_t decoderFree_ = 0;
    std::int64_t compositionDone_ = 0;
};

}  // namespace kolvar::inspect
