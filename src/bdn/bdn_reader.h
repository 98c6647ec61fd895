// Reading BDN XML with a real XML parser (expat): any well-formed file in
// UTF-8, with or without a byte-order mark, entities decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bdn/bdn.h"

namespace kolvar::bdn {

// The most events a file may hold: far beyond any film, and a bound on
// what a hostile file can make the reader keep.
inline constexpr std::int32_t kMaxEvents = 1000000;

enum class ReadStatus {
    Read,
    Unreadable,  // the file cannot be opened or read
    Malformed,   // not well-formed XML (line, column and reason set)
    NotBdn,      // the root element is not BDN
    TooManyEvents,
};

struct ReadResult {
    ReadStatus status = ReadStatus::Read;
    std::int64_t line = 0;    // 1-based, where the parser stopped
    std::int64_t column = 0;  // 1-based
    std::string reason;       // the parser's words for a malformed file
};

// Parses BDN text already in memory.
ReadResult parseBdn(std::string_view text, Document& document);

// Reads the file at path in pieces, without holding it whole.
ReadResult readBdnFile(const char* path, Document& document);

// True when the first element of the text, after an optional byte-order
// mark, XML declaration, comments, processing instructions, a doctype and
// white space, is BDN. The text is the file's head: a prolog longer than it
// is taken as not BDN.
bool startsWithBdnRoot(std::string_view head);

// The most of a file's head startsWithBdnRoot is given.
inline constexpr std::size_t kHeadBytes = 64 * 1024;

// The head of the file at path (at most kHeadBytes), empty when it cannot
// be read; only regular files are read.
std::string readFileHead(const char* path);

}  // namespace kolvar::bdn
