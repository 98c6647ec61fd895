/*
 * Reads a BDN XML file with expat. parseBdn feeds the text in pieces to a Parser whose callbacks
 * keep a stack of open elements, classify each new one by its name and its parent's kind, and fill
 * the Document: the Format attributes, one Event per Event element under Events, and one Graphic
 * per Graphic element under an Event. A Graphic's file name is built from its character data and
 * trimmed when it closes. A callback can stop parsing with a status, which then becomes the
 * result. startsWithBdnRoot separately checks whether the first bytes, as readFileHead returns
 * them, open a BDN root after any prologue.
 */
#include "bdn/bdn_reader.h"

#include <expat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/regular_file.h"

namespace kolvar::bdn {

namespace {

// The text goes to the parser in pieces of this size (it takes an int count).
constexpr std::size_t kReadPieceBytes = 64 * 1024;
// Far more than any film's BDN file (a few MB for ten thousand events), and
// still a size to hold in memory.
constexpr std::size_t kMaxBdnFileBytes = std::size_t{256} << 20;

// The elements the reader gives meaning to; everything else is passed over.
enum class Element { Root, Description, Format, EventList, Event, Graphic, Other };

// Shared by all callbacks through expat's user data. stop holds the first reason a callback
// stopped; Read means none.
struct ParseState {
    Document& document;
    XML_Parser parser = nullptr;
    std::vector<Element> open;  // the elements open now, outermost first
    ReadStatus stop = ReadStatus::Read;
};

// An empty stack reads as Other, so classify tests for emptiness itself to find the root.
Element parentOf(const ParseState& state) { return state.open.empty() ? Element::Other : state.open.back(); }

// The value of the attribute called name, or nothing.
std::string attribute(const XML_Char** attributes, std::string_view name) {
    // expat passes names and values alternately, ending at a null name. A missing attribute gives
    // an empty string, just like an empty one.
    for (const XML_Char** pair = attributes; pair[0] != nullptr; pair += 2)
        if (name == pair[0]) return pair[1];
    return {};
}

// The status is stored before stopping, so failure() reports it instead of expat's error text.
void stopWith(ParseState& state, ReadStatus status) {
    state.stop = status;
    XML_StopParser(state.parser, XML_FALSE);
}

// Which element opens here, judged by its name and its parent's.
Element classify(const ParseState& state, std::string_view name) {
    const Element parent = parentOf(state);
    // Whatever opens with nothing open is the root; its name is checked in startElement. Nesting
    // is strict: Events inside Description, or anything inside Other, is Other.
    if (state.open.empty()) return Element::Root;
    if (parent == Element::Root && name == "Description") return Element::Description;
    if (parent == Element::Description && name == "Format") return Element::Format;
    if (parent == Element::Root && name == "Events") return Element::EventList;
    if (parent == Element::EventList && name == "Event") return Element::Event;
    if (parent == Element::Event && name == "Graphic") return Element::Graphic;
    return Element::Other;
}

void XMLCALL startElement(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& state = *static_cast<ParseState*>(data);
    const Element element = classify(state, name);
    // Pushed even after a stop, so endElement's pop always has a matching entry.
    state.open.push_back(element);
    if (state.stop != ReadStatus::Read) return;  // the parser may still call after a stop
    Document& document = state.document;
    switch (element) {
        case Element::Root:
            if (std::strcmp(name, "BDN") != 0) stopWith(state, ReadStatus::NotBdn);
            break;
        case Element::Format:
            document.videoFormat = attribute(attributes, "VideoFormat");
            document.frameRate = attribute(attributes, "FrameRate");
            document.dropFrame = attribute(attributes, "DropFrame");
            break;
        case Element::Event: {
            // Parsing stops at the first Event beyond kMaxEvents, and the events already read stay
            // in the document.
            if (document.events.size() >= static_cast<std::size_t>(kMaxEvents)) {
                stopWith(state, ReadStatus::TooManyEvents);
                break;
            }
            Event& event = document.events.emplace_back();
            // The count after emplace_back gives 1 for the first event.
            event.number = static_cast<std::int32_t>(document.events.size());
            event.inTc = attribute(attributes, "InTC");
            event.outTc = attribute(attributes, "OutTC");
            event.forced = attribute(attributes, "Forced");
            break;
        }
        case Element::Graphic: {
            // A Graphic's parent Event was opened while reading went on, since no stop had
            // happened yet. So events.back() is that event.
            Graphic& graphic = document.events.back().graphics.emplace_back();
            graphic.x = attribute(attributes, "X");
            graphic.y = attribute(attributes, "Y");
            graphic.width = attribute(attributes, "Width");
            graphic.height = attribute(attributes, "Height");
            break;
        }
        case Element::Description:
        case Element::EventList:
        case Element::Other: break;
    }
}

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A file name is the Graphic's text without the white space around it.
std::string trimmed(const std::string& text) {
    // For example, "  a.png\n" becomes "a.png", and text made only of spaces becomes empty.
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isXmlSpace(text[begin])) ++begin;
    while (end > begin && isXmlSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

void XMLCALL endElement(void* data, const XML_Char*) {
    auto& state = *static_cast<ParseState*>(data);
    // After a stop, the name is left as it is.
    if (state.open.back() == Element::Graphic && state.stop == ReadStatus::Read) {
        std::string& name = state.document.events.back().graphics.back().fileName;
        name = trimmed(name);
    }
    state.open.pop_back();
}

void XMLCALL characterData(void* data, const XML_Char* text, int length) {
    auto& state = *static_cast<ParseState*>(data);
    // Only text directly inside the Graphic counts. expat may split one text across several calls,
    // so pieces are appended and trimming waits for endElement.
    if (parentOf(state) == Element::Graphic && state.stop == ReadStatus::Read)
        state.document.events.back().graphics.back().fileName.append(text, static_cast<std::size_t>(length));
}

// One parser for one document, freed when it goes.
class Parser {
public:
    // state_ is declared before parser_, so it is built first and its address can go to expat. If
    // XML_ParserCreate fails, feed returns false and failure reports "out of memory".
    explicit Parser(Document& document) : state_{document, nullptr, {}, ReadStatus::Read} {
        parser_.reset(XML_ParserCreate(nullptr));
        if (!parser_) return;
        state_.parser = parser_.get();
        XML_SetUserData(parser_.get(), &state_);
        XML_SetElementHandler(parser_.get(), startElement, endElement);
        XML_SetCharacterDataHandler(parser_.get(), characterData);
    }

    // Parses the next piece; false once the document has failed or stopped.
    bool feed(const char* bytes, std::size_t size, bool last) {
        if (!parser_) return false;
        // parseBdn keeps each piece at 64 KiB or less, so the int cast cannot overflow.
        return XML_Parse(parser_.get(), bytes, static_cast<int>(size), last ? XML_TRUE : XML_FALSE) ==
               XML_STATUS_OK;
    }

    // expat counts columns from 0, hence the + 1. A callback's stop status comes before expat's
    // own error code and carries no reason text.
    ReadResult failure() const {
        ReadResult result;
        if (!parser_) {
            result.status = ReadStatus::Malformed;
            result.reason = "out of memory";
            return result;
        }
        result.line = static_cast<std::int64_t>(XML_GetCurrentLineNumber(parser_.get()));
        result.column = static_cast<std::int64_t>(XML_GetCurrentColumnNumber(parser_.get())) + 1;
        if (state_.stop != ReadStatus::Read) {
            result.status = state_.stop;
            return result;
        }
        result.status = ReadStatus::Malformed;
        result.reason = XML_ErrorString(XML_GetErrorCode(parser_.get()));
        return result;
    }

private:
    struct Free {
        void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
    };
    ParseState state_;
    std::unique_ptr<XML_ParserStruct, Free> parser_;
};

bool startsWith(std::string_view text, std::size_t at, std::string_view prefix) {
    // compare clamps to the text's end, so a prefix cut off by the end of the head does not match.
    return text.compare(at, prefix.size(), prefix) == 0;
}

// The position after the end marker that closes what opens at `at`, or npos.
std::size_t after(std::string_view text, std::size_t at, std::string_view end) {
    const std::size_t found = text.find(end, at);
    return found == std::string_view::npos ? found : found + end.size();
}

// The position after a doctype, whose internal subset in brackets may hold
// '>' of its own.
std::size_t afterDoctype(std::string_view text, std::size_t at) {
    // '>' is ignored between '[' and ']'; in <!DOCTYPE BDN [<!ENTITY a "x">]>, only the last '>'
    // ends it.
    bool inSubset = false;
    for (std::size_t k = at; k < text.size(); ++k) {
        if (text[k] == '[') inSubset = true;
        if (text[k] == ']') inSubset = false;
        if (text[k] == '>' && !inSubset) return k + 1;
    }
    return std::string_view::npos;
}

}  // namespace

// The do-while makes even an empty text get one final call, so expat judges it too. For 150000
// bytes, the pieces are 65536, 65536 and 18928, and only the third is marked last.
ReadResult parseBdn(std::string_view text, Document& document) {
    Parser parser(document);
    // The parser takes an int count: long texts go in pieces.
    std::size_t offset = 0;
    do {
        const std::size_t piece = std::min(text.size() - offset, kReadPieceBytes);
        const bool last = offset + piece == text.size();
        if (!parser.feed(text.data() + offset, piece, last)) return parser.failure();
        offset += piece;
    } while (offset < text.size());
    return {};
}

ReadResult readBdnFile(const char* path, Document& document) {
    const FileContents file = readRegularFile(path, kMaxBdnFileBytes);
    // Any read status other than Read becomes Unreadable, with line and column 0.
    if (file.status != FileReadStatus::Read) return {ReadStatus::Unreadable, 0, 0, {}};
    return parseBdn(std::string_view(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()), document);
}

bool startsWithBdnRoot(std::string_view head) {
    // A UTF-8 byte order mark is skipped first.
    std::size_t at = startsWith(head, 0, "\xEF\xBB\xBF") ? 3 : 0;
    while (at < head.size()) {
        if (isXmlSpace(head[at])) {
            ++at;
        } else if (startsWith(head, at, "<?")) {
            at = after(head, at, "?>");
        } else if (startsWith(head, at, "<!--")) {
            // The search starts after "<!--", so "<!-->" does not count as a closed comment.
            at = after(head, at + 4, "-->");
        } else if (startsWith(head, at, "<!DOCTYPE")) {
            at = afterDoctype(head, at);
        } else {
            // One byte must follow "<BDN" to rule out names such as "<BDNX"; a head ending right
            // after "<BDN" is rejected.
            if (!startsWith(head, at, "<BDN") || at + 4 >= head.size()) return false;
            const char next = head[at + 4];
            return isXmlSpace(next) || next == '>' || next == '/';
        }
        // A processing instruction, comment or doctype left open within the head gives false.
        if (at == std::string_view::npos) return false;
    }
    // A head holding only white space and prologue has no root, so the answer is false.
    return false;
}

// Reads up to kHeadBytes, fewer at end of file, and resizes to what arrived. A file that cannot be
// opened gives an empty head, which startsWithBdnRoot rejects.
std::string readFileHead(const char* path) {
    const FileDescriptor input = openRegularFile(path);
    if (!input.isOpen()) return {};
    std::string head(kHeadBytes, '\0');
    std::size_t got = 0;
    while (got < head.size()) {
        const ssize_t n = read(input.get(), head.data() + got, head.size() - got);
        // An interrupted read is retried. Any other error, or end of file, keeps the bytes read so
        // far.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    head.resize(got);
    return head;
}

}  // namespace kolvar::bdn
