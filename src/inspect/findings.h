// What the inspection found wrong or unusual, each tied to a display set
// (or to a byte offset when it lies outside any).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kolvar::inspect {

enum class Severity { Error, Warning, Note };

struct Finding {
    Severity severity = Severity::Error;
    // Number of the display set (from 1, in stream order); 0 when the
    // finding is about bytes outside any display set.
    std::size_t displaySet = 0;
    std::uint32_t pts = 0;       // the display set's time
    std::size_t byteOffset = 0;  // where it is, when displaySet is 0
    std::string text;
    // The rule of the decoding model or of compliant streams it breaks;
    // empty for a stream that cannot be read as it should.
    const char* rule = "";
};

// Where findings go while the stream is read: the display set being read
// is set as reading goes on, so each check only says what it found.
class Findings {
public:
    void enterDisplaySet(std::size_t number, std::uint32_t pts) {
        displaySet_ = number;
        pts_ = pts;
    }
    void leaveDisplaySet() { displaySet_ = 0; }

    void add(Severity severity, std::string text, std::size_t byteOffset = 0) {
        list_.push_back({severity, displaySet_, pts_, byteOffset, std::move(text)});
    }
    // A finding about another display set than the current one.
    void addFor(std::size_t displaySet, std::uint32_t pts, Severity severity, std::string text) {
        list_.push_back({severity, displaySet, pts, 0, std::move(text)});
    }
    // A broken rule of the current display set.
    void breaks(Severity severity, const char* rule, std::string text) {
        list_.push_back({severity, displaySet_, pts_, 0, std::move(text), rule});
    }
    void breaksFor(std::size_t displaySet, std::uint32_t pts, Severity severity, const char* rule, std::string text) {
        list_.push_back({severity, displaySet, pts, 0, std::move(text), rule});
    }
    void error(std::string text, std::size_t byteOffset = 0) { add(Severity::Error, std::move(text), byteOffset); }
    void warning(std::string text, std::size_t byteOffset = 0) { add(Severity::Warning, std::move(text), byteOffset); }

    const std::vector<Finding>& list() const { return list_; }
    std::size_t count(Severity severity) const;

private:
    std::vector<Finding> list_;
    std::size_t displaySet_ = 0;
    std::uint32_t pts_ = 0;
};

// The findings by display set: entry n holds those about set n, entry 0
// those about no display set; each in the order found.
std::vector<std::vector<const Finding*>> findingsBySet(const Findings& findings, std::size_t setCount);

}  // namespace kolvar::inspect
