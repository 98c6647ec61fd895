// The byte layout of PGS segments, shared by the writer and the reader so
// that it is defined once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kolvar::pgs {

// Segment header: "PG", PTS (4), DTS (4), type (1), payload size (2).
inline constexpr std::uint8_t kMagic0 = 'P';
inline constexpr std::uint8_t kMagic1 = 'G';
inline constexpr std::size_t kHeaderSize = 13;
// The size field is 16 bits.
inline constexpr std::size_t kMaxPayloadSize = 65535;

inline constexpr std::uint8_t kTypePds = 0x14;
inline constexpr std::uint8_t kTypeOds = 0x15;
inline constexpr std::uint8_t kTypePcs = 0x16;
inline constexpr std::uint8_t kTypeWds = 0x17;
inline constexpr std::uint8_t kTypeEnd = 0x80;

// Presentation composition: video size (2 + 2), frame rate (1), number (2),
// state (1), palette-update flag (1), palette id (1), object count (1).
inline constexpr std::size_t kCompositionHeadSize = 11;
// Per object: object id (2), window id (1), flags (1), x (2), y (2), and
// when cropped four more 16-bit fields.
inline constexpr std::size_t kCompositionObjectSize = 8;
inline constexpr std::size_t kCropFieldsSize = 8;
inline constexpr std::uint8_t kStateNormal = 0x00;
inline constexpr std::uint8_t kStateAcquisitionPoint = 0x40;
inline constexpr std::uint8_t kStateEpochStart = 0x80;
inline constexpr std::uint8_t kPaletteUpdateOnly = 0x80;
inline constexpr std::uint8_t kObjectCropped = 0x80;
inline constexpr std::uint8_t kObjectForced = 0x40;

// Window definition: count (1), then per window id (1), x, y, width,
// height (2 each).
inline constexpr std::size_t kWindowCountSize = 1;
inline constexpr std::size_t kWindowSize = 9;

// Palette definition: id (1), version (1), then entries of id, Y, Cr, Cb,
// alpha.
inline constexpr std::size_t kPaletteHeadSize = 2;
inline constexpr std::size_t kPaletteEntrySize = 5;

// Object definition: id (2), version (1), sequence flag (1); the first
// fragment goes on with the data length (3, counting the 4 bytes of width
// and height) and width and height (2 each). Later fragments carry only
// the first four bytes before their data.
inline constexpr std::size_t kObjectFirstHeadSize = 11;
inline constexpr std::size_t kObjectLaterHeadSize = 4;
inline constexpr std::uint32_t kObjectSizeFieldsBytes = 4;
inline constexpr std::uint8_t kFirstFragment = 0x80;
inline constexpr std::uint8_t kLastFragment = 0x40;
// A decoder holds an object's coded data (its data length: the run-length
// code with width and height) in a 1 MiB buffer.
inline constexpr std::size_t kCodedDataBufferSize = std::size_t{1} << 20;
// Positions and sizes are 16-bit fields.
inline constexpr std::int32_t kMaxFieldValue = 65535;
// Time stamps are 32-bit counts of 90 kHz ticks: they wrap after about
// 13 hours 15 minutes.
inline constexpr std::int64_t kTimeStampRange = std::int64_t{1} << 32;

}  // namespace kolvar::pgs
