// The graphics decoding model that Blu-ray players are built to, defined
// once for the writer and the inspector: its clock, rates and buffers, what
// one epoch may hold, how long each piece of work takes, and the work of a
// whole display set.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pgs/segment_layout.h"

namespace kolvar::pgs {

// The presentation clock: 90 kHz.
inline constexpr std::int64_t kTicksPerSecond = 90000;
inline constexpr std::int64_t kTicksPerMillisecond = kTicksPerSecond / 1000;

// Objects are decoded at 16,000,000 pixels per second.
inline constexpr std::int64_t kDecodePixelsPerSecond = 16'000'000;
// The graphics plane is cleared and windows are written at 32,000,000
// pixels per second.
inline constexpr std::int64_t kPlanePixelsPerSecond = 32'000'000;
// Coded data enters its buffer at 2,000,000 bytes per second.
inline constexpr std::int64_t kCodedDataBytesPerSecond = 2'000'000;
// Coded object data is held in a 1 MiB buffer.
inline constexpr auto kCodedDataBufferBytes = static_cast<std::int64_t>(kCodedDataBufferSize);
// Decoded objects of one epoch share a 4 MiB buffer, one byte a pixel.
inline constexpr std::int64_t kDecodedObjectBufferSize = std::int64_t{4} << 20;

// What one epoch may hold, and one composition show.
inline constexpr std::size_t kMaxWindowsPerEpoch = 2;
inline constexpr std::size_t kMaxPalettesPerEpoch = 8;
inline constexpr std::size_t kMaxObjectsPerEpoch = 64;
inline constexpr std::size_t kMaxCompositionObjects = 2;
// An object's sides: at least 8 pixels (smaller ones are padded by careful
// writers), at most 4096.
inline constexpr std::int64_t kMinObjectSide = 8;
inline constexpr std::int64_t kMaxObjectSide = 4096;
// No segment waits a second or more between its decoding and its
// presentation time.
inline constexpr std::int64_t kMaxSegmentWaitTicks = kTicksPerSecond;

// ceil(90000 * pixels / rate) in integers.
constexpr std::int64_t ticksForPixels(std::int64_t pixels, std::int64_t pixelsPerSecond) {
    return (kTicksPerSecond * pixels + pixelsPerSecond - 1) / pixelsPerSecond;
}
// Ticks to decode an object.
constexpr std::int64_t objectDecodeTicks(std::int64_t width, std::int64_t height) {
    return ticksForPixels(width * height, kDecodePixelsPerSecond);
}
// Ticks to clear the plane of a video this size, or to write a window.
constexpr std::int64_t planeWriteTicks(std::int64_t width, std::int64_t height) {
    return ticksForPixels(width * height, kPlanePixelsPerSecond);
}
// Clearing an HD plane, 1920x1080: 5832 ticks.
inline constexpr std::int64_t kHdPlaneClearTicks = planeWriteTicks(1920, 1080);

// A window of an epoch, and the ticks to write it.
struct WorkWindow {
    std::uint8_t id = 0;
    std::int64_t writeTicks = 0;
};
// A composition object: its window, and the ticks to decode its object
// when this display set defines it (0 when the epoch already holds it).
struct WorkObject {
    std::uint8_t windowId = 0;
    std::int64_t decodeTicks = 0;
};

// The write time of all the epoch's windows: each window's, added up.
std::int64_t windowsWriteTicks(std::span<const WorkWindow> windows);

// The work D of a display set, in ticks: the plane clear at an epoch start,
// otherwise the write of the windows no composition object uses; then for
// each composition object in order its object's decoding added to a
// running decode total, D = max(D, decode total), and its window written
// after the last object it holds. At least the write time of all windows
// and one tick. A set's DTS is at most its PTS - D.
std::int64_t displaySetWorkTicks(bool epochStart, std::int64_t planeClearTicks, std::span<const WorkWindow> windows,
                                 std::span<const WorkObject> objects);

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

// The coded-data buffer as the stream feeds it: filled at 2,000,000 bytes
// per second from one second before the first DTS, up to 1 MiB, and
// drained by each segment at its DTS. Amounts are kept in bytes x 90000,
// so that every tick's feed is a whole number.
class CodedDataFeed {
public:
    // Drains a segment of this many bytes at dts; false when the buffer
    // holds less than that (the feed ran dry).
    bool drain(std::int64_t dts, std::int64_t bytes);
    // Bytes short at the last drain that failed.
    std::int64_t shortBytes() const { return shortBytes_; }
    // True when the buffer is full at ticks (no later than the next
    // drain): waiting longer brings no more data in.
    bool fullAt(std::int64_t ticks) const;

private:
    bool started_ = false;
    std::int64_t lastTicks_ = 0;
    std::int64_t level_ = 0;
    std::int64_t shortBytes_ = 0;
};

}  // namespace kolvar::pgs
