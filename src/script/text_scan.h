// The three scan patterns of script values, with the rules of C's formatted
// input: "%d,%d", "%2d:%2d:%2d.%3d" and "%s".
#pragma once

#include <cstdint>
#include <string_view>

namespace kolvar {

// Reads a text from the start, one pattern element at a time; a failed
// element leaves its destination untouched and fails every later one.
class TextScan {
public:
    explicit TextScan(const char* text) : next_(text) {}

    // A decimal integer of at most maxWidth characters (sign included; 0 for
    // no limit) after optional white space. Out-of-range numbers wrap to 32
    // bits the way the C library's scanf stores them.
    TextScan& integer(std::int32_t& value, int maxWidth = 0);
    // The literal character c, which must come next (no white space skipped).
    TextScan& literal(char c);
    // One word: leading white space skipped, then up to the next white space.
    TextScan& word(std::string_view& value);

    bool ok() const { return ok_; }
    // How many integers and words were stored, in pattern order.
    int valuesRead() const { return values_; }

private:
    const char* next_;
    bool ok_ = true;
    int values_ = 0;
};

}  // namespace kolvar
