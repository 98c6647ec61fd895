// The encoded picture and the presentation times of one subtitle.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "pgs/segment_layout.h"

namespace kolvar {

// The bytes of an object segment before its code: object id (2), version
// (1), fragment flags (1), data length (3), width (2) and height (2).
inline constexpr auto kObjectHeadBytes = static_cast<std::int32_t>(pgs::kObjectFirstHeadSize);
// The most code one object segment carries: its 16-bit size field holds
// byteCount + kObjectHeadBytes.
inline constexpr std::int32_t kMaxRleBytes = static_cast<std::int32_t>(pgs::kMaxPayloadSize) - kObjectHeadBytes;
// The most code an object split over several segments carries: its data
// length, the code with its width and height, fills the decoder's buffer.
inline constexpr std::int32_t kMaxSplitRleBytes =
    static_cast<std::int32_t>(pgs::kCodedDataBufferSize - pgs::kObjectSizeFieldsBytes);
// Room in the code store past the limit, so that a code that passes the
// limit is always stored whole; bytes past the store are only counted.
inline constexpr std::int32_t kRleStoreSlack = 1476;
// The store of a single-segment picture: 67000 bytes.
inline constexpr std::int32_t kRleStoreSize = kMaxRleBytes + kRleStoreSlack;
// The index every fully transparent pixel is encoded with: the last one,
// which a palette of up to 255 colours leaves free.
inline constexpr std::int32_t kTransparentIndex = 255;

struct RleBitmap {
    // maxBytes is the limit the encoding must keep: kMaxRleBytes for a
    // picture in one object segment, up to kMaxSplitRleBytes for one that
    // may be split. The store holds at least kRleStoreSize bytes, so that
    // the encoder can count on that much room.
    explicit RleBitmap(std::int32_t maxBytes = kMaxRleBytes)
        : maxBytes(maxBytes), data(static_cast<std::size_t>(std::max(maxBytes, kMaxRleBytes)) + kRleStoreSlack) {}

    std::int32_t maxBytes;
    std::vector<std::uint8_t> data;  // the store; its size never changes
    std::int32_t byteCount = 0;
    // True when the last encoding gave some pixel the transparent index
    // because its alpha was 0; the palette segment then defines that index.
    bool usesTransparentIndex = false;
};

// Times in 90 kHz ticks (90.09 ticks per millisecond); each field name gives
// its offset from the start or end time, and the writer says why each offset
// has its value. Held in 64 bits so
// that times beyond the signed 32-bit tick range keep their value; the
// stream carries the low 32 bits of each.
struct PresentationTimes {
    std::int64_t startTicks = 0;
    std::int64_t startTicksMinus90 = 0;
    std::int64_t startTicksMinus5643 = 0;
    std::int64_t startTicksMinus5832 = 0;
    std::int64_t endTicks = 0;
    std::int64_t endTicksMinus90 = 0;
};

}  // namespace kolvar
