/*
 * Works out the decoding model's timing and buffer rules: the work of one display set in ticks, a
 * decoder and compositor that track when each is next free, and the coded-data buffer's level from
 * drain to drain. displaySetWorkTicks keeps no state, while DecodingModel and CodedDataFeed carry
 * state between calls, so each result depends on the calls made before it.
 */
#include "pgs/decoding_model.h"

#include <algorithm>

namespace kolvar::pgs {

std::int64_t windowsWriteTicks(std::span<const WorkWindow> windows) {
    std::int64_t ticks = 0;
    for (const WorkWindow& w : windows) ticks += w.writeTicks;
    return ticks;
}

namespace {

// Zero when no window has this id, so such an object adds no write time.
std::int64_t writeTicksOf(std::span<const WorkWindow> windows, std::uint8_t id) {
    const auto found = std::find_if(windows.begin(), windows.end(), [id](const WorkWindow& w) { return w.id == id; });
    return found == windows.end() ? 0 : found->writeTicks;
}

bool holdsObject(std::span<const WorkObject> objects, std::uint8_t windowId) {
    return std::any_of(objects.begin(), objects.end(), [windowId](const WorkObject& o) { return o.windowId == windowId; });
}

}  // namespace

std::int64_t displaySetWorkTicks(bool epochStart, std::int64_t planeClearTicks, std::span<const WorkWindow> windows,
                                 std::span<const WorkObject> objects) {
    std::int64_t work = 0;
    // At an epoch start the plane clear stands in for the writes of windows that no object uses.
    if (epochStart) {
        work = planeClearTicks;
    } else {
        for (const WorkWindow& w : windows)
            if (!holdsObject(objects, w.id)) work += w.writeTicks;
    }
    std::int64_t decoded = 0;
    for (std::size_t k = 0; k < objects.size(); ++k) {
        decoded += objects[k].decodeTicks;
        // Decoding runs alongside earlier writes, so work only rises to the decode total when
        // decoding is slower: with a clear of 5832, one object decoding in 6000 and a window write
        // of 100, work goes 5832, then 6000, then 6100.
        work = std::max(work, decoded);
        // A window shared by two objects is written once, after both.
        if (!holdsObject(objects.subspan(k + 1), objects[k].windowId))
            work += writeTicksOf(windows, objects[k].windowId);
    }
    return std::max(work, windowsWriteTicks(windows) + 1);
}

std::int64_t DecodingModel::decodeObject(std::int64_t dts, std::int64_t width, std::int64_t height) {
    // Decoding starts at dts or when the previous object is done, whichever is later.
    decoderFree_ = std::max(dts, decoderFree_) + objectDecodeTicks(width, height);
    return decoderFree_;
}

CompositionWork DecodingModel::compose(std::int64_t dts, std::int64_t clearingTicks,
                                       const std::vector<ComposedObject>& objects) {
    CompositionWork work;
    // A composition cannot start before the previous one finishes; the gap is reported as
    // lateStart.
    const std::int64_t start = std::max(dts, compositionDone_);
    work.lateStart = start - dts;
    work.clearing = clearingTicks;
    std::int64_t t = start + clearingTicks;
    for (const ComposedObject& object : objects) {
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

bool CodedDataFeed::fullAt(std::int64_t ticks) const {
    // Before the first drain the buffer has been fed for a second: full.
    if (!started_) return true;
    // The feed since the last drain is added without a cap, then compared with the capacity in the
    // same bytes x 90000 units.
    const std::int64_t fed = level_ + kCodedDataBytesPerSecond * std::max<std::int64_t>(0, ticks - lastTicks_);
    return fed >= kCodedDataBufferBytes * kTicksPerSecond;
}

bool CodedDataFeed::drain(std::int64_t dts, std::int64_t bytes) {
    constexpr std::int64_t kCapacity = kCodedDataBufferBytes * kTicksPerSecond;
    if (!started_) {
        // Fed for one second before the first DTS: 2,000,000 bytes.
        started_ = true;
        lastTicks_ = dts;
        // One second's feed is more than the buffer holds, so the first level is the capacity.
        level_ = std::min(kCapacity, kCodedDataBytesPerSecond * kTicksPerSecond);
    }
    // A dts no later than the last drain adds no feed.
    if (dts > lastTicks_) {
        level_ = std::min(kCapacity, level_ + kCodedDataBytesPerSecond * (dts - lastTicks_));
        lastTicks_ = dts;
    }
    const std::int64_t wanted = bytes * kTicksPerSecond;
    if (level_ < wanted) {
        // The shortfall is rounded up to whole bytes, so a gap of 90001 units reports 2 bytes, and
        // the buffer is left empty.
        shortBytes_ = (wanted - level_ + kTicksPerSecond - 1) / kTicksPerSecond;
        level_ = 0;
        return false;
    }
    level_ -= wanted;
    return true;
}

}  // namespace kolvar::pgs
