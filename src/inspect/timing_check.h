// The timestamp rules of a compliant stream: inside each display set (every
// segment's times against its composition's, the set's work before its
// PTS) and between display sets (order, epochs that do not overlap, gaps
// for window writes and palette updates, the coded-data feed).
#pragma once

#include <cstdint>

#include "inspect/display_set.h"
#include "inspect/findings.h"
#include "pgs/decoding_model.h"

namespace kolvar::inspect {

// What the stream checker knows of a set from its epoch.
struct SetWork {
    bool epochStart = false;
    std::int64_t work = 0;               // D, in ticks
    std::int64_t windowsWriteTicks = 0;  // of all the epoch's windows
    std::int64_t planeClearTicks = 0;
};

class TimingCheck {
public:
    explicit TimingCheck(Findings& findings) : findings_(findings) {}

    // Takes the set's PTS onto a clock that does not wrap; before check.
    void enter(const DisplaySet& set);
    // Whether the set entered goes back in time (a step forward of half
    // the 32-bit clock or more reads as one back): the rules between sets
    // start again from it.
    bool goesBack() const { return goesBack_; }
    // A time of the set entered, on that clock.
    std::int64_t unwrapped(std::uint32_t ticks) const;

    // Checks the set; returns false when it is shown at the time of the
    // set before or carries no decoding times (the budget of the decoding
    // model then says nothing new).
    bool check(const DisplaySet& set, const SetWork& work);

private:
    bool checkOrder(const DisplaySet& set);
    void checkSegments(const DisplaySet& set, const SetWork& work);
    void checkWork(const DisplaySet& set, const SetWork& work);
    void checkGaps(const DisplaySet& set, const SetWork& work);
    void feed(const DisplaySet& set);

    Findings& findings_;
    const DisplaySet* previous_ = nullptr;
    std::uint32_t setPts_ = 0;
    std::int64_t setPtsUnwrapped_ = 0;
    bool goesBack_ = false;  // the set entered
    bool hasDts_ = false;
    std::uint32_t lastDts_ = 0;  // of the last segment with a DTS
    pgs::CodedDataFeed feed_;
};

// Ticks from earlier to later on the 32-bit clock, which wraps: negative
// when later is in fact before.
std::int64_t ticksSince(std::uint32_t later, std::uint32_t earlier);

// Ticks of one video frame at a composition's frame rate code; the longest
// common frame (23.976 Hz) for a code no player relies on.
std::int64_t frameTicks(std::uint8_t frameRateCode);

}  // namespace kolvar::inspect
