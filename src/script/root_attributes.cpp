#include "script/root_attributes.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace kolvar {

namespace {

// Every attribute the root tag has, as the reader takes them.
constexpr std::array<std::string_view, 7> kRootAttributeNames = {"resolution", "defaultoffset", "timing", "colours",
                                                                  "objects",    "reduce",        "layout"};
constexpr std::string_view kRootName = "<kolvar";

// One attribute as written: the name, the value between its quotes, and
// where it stands in the tag.
struct WrittenAttribute {
    std::string_view text;   // name, '=' and quoted value, as written
    std::string_view name;   // may be empty: a quoted value alone
    std::string_view value;  // without its quotes
    std::size_t start = 0;   // of the name in the tag
    bool strictForm = false; // name="value", '=' and '"' right after the name
};

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool endsName(char c) { return isSpace(c) || c == '=' || c == '>' || c == '/' || c == '"' || c == '\''; }

std::size_t skipSpaces(std::string_view tag, std::size_t at) {
    while (at < tag.size() && isSpace(tag[at])) ++at;
    return at;
}

// Reads one attribute, leniently, from at (not a space, '/' or '>'); at
// moves past it.
WrittenAttribute readAttribute(std::string_view tag, std::size_t& at) {
    WrittenAttribute attribute;
    attribute.start = at;
    std::size_t end = at;
    while (end < tag.size() && !endsName(tag[end])) ++end;
    attribute.name = tag.substr(at, end - at);
    const std::size_t nameEnd = end;
    std::size_t next = skipSpaces(tag, end);
    if (next < tag.size() && tag[next] == '=') next = skipSpaces(tag, next + 1);
    else if (!attribute.name.empty()) next = end;  // a name alone
    if (next < tag.size() && (tag[next] == '"' || tag[next] == '\'')) {
        const std::size_t close = tag.find(tag[next], next + 1);
        const std::size_t valueEnd = close == std::string_view::npos ? tag.size() : close;
        attribute.value = tag.substr(next + 1, valueEnd - next - 1);
        end = std::min(valueEnd + 1, tag.size());
    } else if (next > nameEnd) {
        // An unquoted value: up to the next space or the tag's end.
        end = next;
        while (end < tag.size() && !isSpace(tag[end]) && tag[end] != '>') ++end;
        attribute.value = tag.substr(next, end - next);
    }
    if (end == at) ++end;  // a stray character: never stand still
    attribute.text = tag.substr(at, end - at);
    attribute.strictForm = at > 0 && tag[at - 1] == ' ' && nameEnd + 1 < tag.size() && tag[nameEnd] == '=' &&
                           tag[nameEnd + 1] == '"';
    at = end;
    return attribute;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view knownNameLike(std::string_view name) {
    for (std::string_view known : kRootAttributeNames)
        if (sameIgnoringCase(name, known)) return known;
    return {};
}

std::string warningFor(const WrittenAttribute& attribute) {
    const std::string text(attribute.text);
    if (attribute.name.empty())
        return "Warning: the kolvar tag's text " + text + " is not an attribute and was not read\n";
    const std::string_view known = knownNameLike(attribute.name);
    if (known.empty()) {
        return "Warning: the kolvar tag's attribute " + text +
               " is not known and was not read; the kolvar tag reads resolution, defaultoffset, timing, colours, "
               "objects, reduce and layout\n";
    }
    if (known == attribute.name && attribute.strictForm) return {};
    return "Warning: the kolvar tag's attribute " + text + " was not read; write it as " + std::string(known) +
           "=\"" + std::string(attribute.value) +
           "\" (lower case, one space before the name, = and a double quote right after it)\n";
}

}  // namespace

std::string unreadRootAttributes(std::string_view rootTag) {
    std::string warnings;
    std::size_t at = rootTag.starts_with(kRootName) ? kRootName.size() : 0;
    for (;;) {
        while (at < rootTag.size() && (isSpace(rootTag[at]) || rootTag[at] == '/')) ++at;
        if (at >= rootTag.size() || rootTag[at] == '>') break;
        warnings += warningFor(readAttribute(rootTag, at));
    }
    return warnings;
}

}  // namespace kolvar
