/*
 * Carries out TextScan's three pattern steps over a text ending in a zero byte. Each step returns
 * *this so calls chain, and once ok_ is false every later step returns at once without touching
 * its destination. next_ moves only after a step succeeds, and values_ counts the integers and
 * words stored.
 */
#include "script/text_scan.h"

#include <climits>

namespace kolvar {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

const char* skipSpace(const char* p) {
    while (isSpace(*p)) ++p;
    return p;
}

}  // namespace

// The width counts the sign and the digits but not skipped white space. With maxWidth 2, "+123"
// reads "+1", stores 1 and leaves "23" for the next step.
TextScan& TextScan::integer(std::int32_t& value, int maxWidth) {
    if (!ok_) return *this;
    const char* p = skipSpace(next_);
    int width = 0;
    const auto room = [&] { return maxWidth == 0 || width < maxWidth; };
    bool negative = false;
    if ((*p == '+' || *p == '-') && room()) {
        negative = *p == '-';
        ++p;
        ++width;
    }
    // The C library converts through a long, saturating at its range, and
    // stores the low 32 bits of that.
    const unsigned long long limit = negative ? static_cast<unsigned long long>(LONG_MAX) + 1 : LONG_MAX;
    unsigned long long magnitude = 0;
    bool anyDigit = false;
    // After saturating, later digits are still consumed within the width, so the whole number is
    // skipped.
    while (isDigit(*p) && room()) {
        const unsigned digit = static_cast<unsigned>(*p - '0');
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
        anyDigit = true;
        ++p;
        ++width;
    }
    // A lone sign fails too; next_ stays where it was.
    if (!anyDigit) {
        ok_ = false;
        return *this;
    }
    // Negating in unsigned arithmetic gives the two's complement: for "-5", bits ends in
    // 0xFFFFFFFB, and those 32 bits read back as -5.
    const unsigned long long bits = negative ? 0ULL - magnitude : magnitude;
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
    next_ = p;
    ++values_;
    return *this;
}

TextScan& TextScan::literal(char c) {
    if (!ok_) return *this;
    // Refusing '\0' keeps next_ from stepping past the end of the text.
    if (*next_ != c || c == '\0') {
        ok_ = false;
        return *this;
    }
    ++next_;
    return *this;
}

// No width limit applies; value views into the scanned text, so it is valid only as long as that
// text.
TextScan& TextScan::word(std::string_view& value) {
    if (!ok_) return *this;
    const char* p = skipSpace(next_);
    const char* start = p;
    while (*p != '\0' && !isSpace(*p)) ++p;
    if (p == start) {
        ok_ = false;
        return *this;
    }
    value = std::string_view(start, static_cast<std::size_t>(p - start));
    next_ = p;
    ++values_;
    return *this;
}

}  // namespace kolvar
