// Joining an object's fragments within a display set into its whole
// run-length data.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "inspect/display_set.h"
#include "inspect/findings.h"

namespace kolvar::inspect {

struct AssembledObject {
    std::uint16_t id = 0;
    std::uint8_t version = 0;
    std::uint32_t dts = 0;         // of its first fragment
    std::uint32_t dataLength = 0;  // as its first fragment says
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::span<const std::uint8_t> data;  // valid while the assembly lives
};

// Holds the objects of one display set whose last fragment arrived, in that
// order. Data of an object in one fragment is not copied.
class ObjectAssembly {
public:
    // Reads the set's fragments; mistakes in their sequence are reported.
    ObjectAssembly(const DisplaySet& set, Findings& findings);
    const std::vector<AssembledObject>& objects() const { return objects_; }

private:
    struct Pending {
        AssembledObject head;
        std::vector<std::uint8_t> data;
    };
    void complete(AssembledObject head, std::vector<std::uint8_t>&& joined);

    std::vector<std::vector<std::uint8_t>> joinedData_;
    std::vector<AssembledObject> objects_;
};

}  // namespace kolvar::inspect
