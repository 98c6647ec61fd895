/*
 * Joins the fragments of each object in one display set into its whole run-length data, reporting
 * fragments out of sequence. Fragments are walked in order, and unfinished objects are kept in a
 * map by id until their last fragment. An object in a single fragment points straight at that
 * fragment's data, while a joined object's bytes are moved into joinedData_, which objects_ then
 * views.
 */
#include "inspect/object_assembly.h"

#include <map>

#include "platform/console.h"

namespace kolvar::inspect {

namespace {

AssembledObject headOf(const ObjectFragment& f) {
    AssembledObject head;
    head.id = f.id;
    head.version = f.version;
    head.dts = f.dts;
    head.dataLength = f.dataLength;
    head.width = f.width;
    head.height = f.height;
    head.data = f.data;
    return head;
}

}  // namespace

ObjectAssembly::ObjectAssembly(const DisplaySet& set, Findings& findings) {
    std::map<std::uint16_t, Pending> pending;
    for (const ObjectFragment& f : set.fragments) {
        auto open = pending.find(f.id);
        if (f.first) {
            if (open != pending.end()) {
                findings.error(
                    formatText("object %u starts again (byte %zu) before its last fragment", f.id, f.offset));
                // The unfinished earlier object is dropped and the new start is taken in its
                // place.
                pending.erase(open);
            }
            if (f.last) {
                objects_.push_back(headOf(f));
                continue;
            }
            Pending p{headOf(f), {f.data.begin(), f.data.end()}};
            pending.emplace(f.id, std::move(p));
            continue;
        }
        if (open == pending.end()) {
            findings.error(formatText("object %u: fragment at byte %zu continues data that no first fragment began",
                                      f.id, f.offset));
            continue;
        }
        open->second.data.insert(open->second.data.end(), f.data.begin(), f.data.end());
        if (f.last) {
            complete(open->second.head, std::move(open->second.data));
            pending.erase(open);
        }
    }
    // Objects still open when the set ends are reported and left out of objects().
    for (const auto& [id, p] : pending) findings.error(formatText("object %u has no last fragment", id));
}

void ObjectAssembly::complete(AssembledObject head, std::vector<std::uint8_t>&& joined) {
    // The vector's buffer stays where it is when the vector is moved.
    joinedData_.push_back(std::move(joined));
    // The span views the buffer now owned by joinedData_, which keeps it alive for as long as the
    // assembly lives.
    head.data = joinedData_.back();
    objects_.push_back(head);
}

}  // namespace kolvar::inspect
