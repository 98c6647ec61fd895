// Mutated PNG files with their chunk checksums made good again, so that the
// mutations reach the header checks, the decompressor and the filters
// instead of all ending at the first checksum.
#pragma once

#include <cstdint>
#include <vector>

namespace kolvar::fuzzing {

// Recomputes the CRC of every whole chunk after the signature, up to the
// first chunk that the bytes end inside.
void makeChunkChecksumsGood(std::vector<std::uint8_t>& png);

}  // namespace kolvar::fuzzing
