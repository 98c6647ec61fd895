// A map from a four-byte colour to its palette index, in constant time.
// It answers exactly what a search of the palette from entry 0 upwards
// would: the first entry with the same four bytes.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "image/image.h"

namespace kolvar {

// The four bytes R, G, B, A of a pixel (or of a palette entry) as one value.
// Only used as a key, so the host's byte order does not matter.
inline std::uint32_t packColour(const std::uint8_t* rgba) {
    std::uint32_t colour;
    std::memcpy(&colour, rgba, sizeof colour);
    return colour;
}

inline std::uint32_t packColour(const Palette& palette, int index) {
    const std::uint8_t rgba[4] = {palette.red[index], palette.green[index], palette.blue[index], palette.alpha[index]};
    return packColour(rgba);
}

// The hash of colour lookups (this index and the quantiser's remap cache):
// Fibonacci hashing, the top `bits` bits of the product with 2^32 / phi,
// which spreads colours that differ only in low bits (anti-aliased edges)
// over the whole table.
inline std::uint32_t colourSlot(std::uint32_t colour, int bits) {
    constexpr std::uint32_t kGoldenRatioMultiplier = 2654435769u;  // 2^32 / phi, odd
    return (colour * kGoldenRatioMultiplier) >> (32 - bits);
}

// Open addressing with linear probing over twice as many slots as a
// palette can have entries, so a probe sequence stays short.
class ColourIndex {
public:
    static constexpr int kAbsent = -1;

    ColourIndex() { clear(); }

    // Indexes entries 0 to count - 1 of palette; where two entries are
    // equal, the lower index wins, as in a search from the front.
    explicit ColourIndex(const Palette& palette) : ColourIndex() {
        const int count = std::min(palette.count, 256);
        for (int i = 0; i < count; ++i)
            if (find(packColour(palette, i)) == kAbsent) insert(packColour(palette, i), i);
    }

    void clear() { slots_.fill(Slot{0, kAbsent}); }

    // The index stored for colour, or kAbsent.
    int find(std::uint32_t colour) const {
        for (std::size_t s = slotOf(colour);; s = (s + 1) & kMask) {
            if (slots_[s].index == kAbsent) return kAbsent;
            if (slots_[s].colour == colour) return slots_[s].index;
        }
    }

    // Stores a colour that is not yet present; at most 256 colours.
    void insert(std::uint32_t colour, int index) {
        std::size_t s = slotOf(colour);
        while (slots_[s].index != kAbsent) s = (s + 1) & kMask;
        slots_[s] = Slot{colour, index};
    }

    // The pixel's index in a palette of paletteCount entries, or paletteCount
    // when its colour has no entry (the encoder's "one past the last entry").
    int indexOf(const std::uint8_t* rgba, int paletteCount) const {
        const int index = find(packColour(rgba));
        return index == kAbsent ? paletteCount : index;
    }

private:
    static constexpr int kSlotBits = 9;  // 512 slots, twice a palette
    static constexpr std::size_t kSlotCount = std::size_t{1} << kSlotBits;
    static constexpr std::size_t kMask = kSlotCount - 1;

    struct Slot {
        std::uint32_t colour;
        std::int32_t index;
    };

    static std::size_t slotOf(std::uint32_t colour) { return colourSlot(colour, kSlotBits); }

    std::array<Slot, kSlotCount> slots_;
};

}  // namespace kolvar
