#include "script/script_reader.h"

#include <iterator>
#include <new>
#include <string>

#include "platform/regular_file.h"

namespace kolvar {

namespace {

enum class TagState { Outside, InTag, InValue };

// The two element names, as their opening tags begin.
constexpr std::string_view kRootOpen = "<kolvar";
constexpr std::string_view kSubtitleOpen = "<subtitle";

// Where value characters go. A null field is the discard area: characters
// outside recognised values are dropped, which is all the discard area ever
// did with them.
struct Target {
    char* field = nullptr;
    std::size_t capacity = 0;
};

struct ScanState {
    TagState tagState = TagState::Outside;
    int level = 0;
    bool justClosed = false;
    Target target;
    std::size_t writePos = 0;
    std::ptrdiff_t rootStart = -1;  // where the open root tag begins, while it is open
};

template <std::size_t N>
Target targetOf(FixedText<N>& text) {
    return {text.data(), N};
}

// A value longer than its field is cut at the field's capacity.
void store(ScanState& state, char c) {
    if (state.target.field != nullptr && state.writePos + 1 < state.target.capacity)
        state.target.field[state.writePos] = c;
    ++state.writePos;
}

void terminateValue(ScanState& state) {
    if (state.target.field == nullptr) return;
    const std::size_t end = state.writePos < state.target.capacity ? state.writePos : state.target.capacity - 1;
    state.target.field[end] = '\0';
}

// The field of the attribute whose name stands right before the opening
// quote at position - 1, or the discard area when there is none.
Target findValueTarget(const char* data, std::ptrdiff_t position, int level, ScriptSettings& settings,
                       SubtitleTable& table) {
    const auto namedBefore = [&](std::string_view name) {
        return matchAt(name, data, position - 1 - static_cast<std::ptrdiff_t>(name.size()));
    };
    if (level == 1) {
        if (namedBefore(" defaultoffset=")) return targetOf(settings.defaultoffset);
        if (namedBefore(" resolution=")) return targetOf(settings.resolution);
        if (namedBefore(" timing=")) return targetOf(settings.timing);
        if (namedBefore(" colours=")) return targetOf(settings.colours);
        if (namedBefore(" objects=")) return targetOf(settings.objects);
        if (namedBefore(" reduce=")) return targetOf(settings.reduce);
        if (namedBefore(" layout=")) return targetOf(settings.layout);
    } else if (level == 2) {
        SubtitleEntry& entry = table.entries.back();
        if (namedBefore(" starttime=")) return targetOf(entry.starttime);
        if (namedBefore(" endtime=")) return targetOf(entry.endtime);
        if (namedBefore(" offset=")) return targetOf(entry.offset);
        if (namedBefore(" view=")) return targetOf(entry.view);
        if (namedBefore(" image=")) return targetOf(entry.image);
    }
    return {};
}

enum class TagError {
    None,
    RootNotFirst,       // a kolvar tag inside another element
    SubtitleOutsideRoot,
    TooManySubtitles,
    WrongClose,         // a closing tag that closes nothing open
    UnknownTag,
};

// Each error's message, in one place.
std::string tagErrorMessage(TagError error) {
    switch (error) {
        case TagError::None:
            break;
        case TagError::RootNotFirst:
            return "Error: the kolvar tag should be in the root\n";
        case TagError::SubtitleOutsideRoot:
            return "Error: the subtitle tag should be in the kolvar tag\n";
        case TagError::TooManySubtitles:
            return formatText("Error: the script has more than %d subtitles\n", kMaxSubtitles);
        case TagError::WrongClose:
            return "Error: XML syntax is wrong\n";
        case TagError::UnknownTag:
            return "Error: unknown tag\n";
    }
    return {};
}

// Recognises the tag that opens at position: TagError::None when it is one
// of the four and allowed here.
TagError openTag(const char* data, std::ptrdiff_t i, ScanState& state, SubtitleTable& table) {
    const auto nameEndsAt = [&](std::ptrdiff_t at) { return data[at] == ' ' || data[at] == '>'; };
    if (matchAt(kRootOpen, data, i) && nameEndsAt(i + std::ssize(kRootOpen))) {
        if (state.level != 0) return TagError::RootNotFirst;
        state.level = 1;
        state.rootStart = i;
        return TagError::None;
    }
    if (matchAt(kSubtitleOpen, data, i) && nameEndsAt(i + std::ssize(kSubtitleOpen))) {
        if (state.level != 1) return TagError::SubtitleOutsideRoot;
        if (table.entryCount() >= kMaxSubtitles) return TagError::TooManySubtitles;
        table.entries.emplace_back();
        state.level = 2;
        return TagError::None;
    }
    if (matchAt("</subtitle>", data, i)) {
        if (state.level != 2) return TagError::WrongClose;
        state.level = 1;
        return TagError::None;
    }
    if (matchAt("</kolvar>", data, i)) {
        if (state.level != 1) return TagError::WrongClose;
        state.level = 0;
        return TagError::None;
    }
    return TagError::UnknownTag;
}

// True when a character needs none of the per-character steps but the
// store: most characters of a script, so they take a short path.
bool isPlainCharacter(TagState tagState, char c, bool afterQuote) {
    switch (tagState) {
        case TagState::Outside:
            return c != '<';
        case TagState::InTag:
            return c != '>' && !afterQuote;
        case TagState::InValue:
            return c != '"';
    }
    return false;
}

// Far more than a script of kMaxSubtitles subtitles takes (a few MB), and
// still a size to hold in memory.
constexpr std::size_t kMaxScriptBytes = std::size_t{256} << 20;

}  // namespace

bool matchAt(std::string_view name, const char* data, std::ptrdiff_t position) {
    if (position < 0) return false;
    for (std::size_t k = 0; k < name.size(); ++k)
        if (data[position + static_cast<std::ptrdiff_t>(k)] != name[k]) return false;
    return true;
}

bool scanScript(const char* data, std::size_t size, ScriptSettings& settings, SubtitleTable& table, Console& console) {
    ScanState state;
    const auto length = static_cast<std::ptrdiff_t>(size);
    for (std::ptrdiff_t i = 0; i < length; ++i) {
        const char c = data[i];
        const bool afterQuote = i > 0 && data[i - 1] == '"';
        if (isPlainCharacter(state.tagState, c, afterQuote)) {
            // None of the tag, value or quote steps applies: the character is
            // only stored, and the flag set by a closing quote is cleared.
            state.justClosed = false;
            if (state.tagState == TagState::InValue) store(state, c);
            continue;
        }

        if (c == '<' && state.tagState == TagState::Outside) {
            state.tagState = TagState::InTag;
            if (const TagError error = openTag(data, i, state, table); error != TagError::None) {
                console.out(tagErrorMessage(error));
                return false;
            }
        }
        if (afterQuote && state.tagState == TagState::InTag && !state.justClosed) {
            state.tagState = TagState::InValue;
            const Target found = findValueTarget(data, i, state.level, settings, table);
            if (found.field != nullptr) {
                state.target = found;
                state.writePos = 0;
            }
        } else {
            state.justClosed = false;
        }
        if (c == '"' && state.tagState == TagState::InValue) {
            terminateValue(state);
            state.target = {};
            state.tagState = TagState::InTag;
            state.justClosed = true;
        }
        if (c == '>' && state.tagState == TagState::InTag) {
            state.tagState = TagState::Outside;
            if (state.rootStart >= 0) {
                settings.rootTags.emplace_back(data + state.rootStart, static_cast<std::size_t>(i - state.rootStart + 1));
                state.rootStart = -1;
            }
            if (i > 0 && data[i - 1] == '/') --state.level;
        }
        store(state, c);
    }
    if (state.level != 0 || state.tagState != TagState::Outside) {
        console.out("Error: XML is not valid\n");
        return false;
    }
    console.out("Info: loading xml completed\n\n");
    return true;
}

bool loadScript(const char* scriptPath, ScriptSettings& settings, SubtitleTable& table, Console& console) {
    // Only a regular file is a script: a directory, FIFO or device is a
    // script that cannot be opened.
    FileContents file = readRegularFile(scriptPath, kMaxScriptBytes);
    switch (file.status) {
        case FileReadStatus::CannotOpen:
        case FileReadStatus::NotRegularFile:
            printErr(console, "Error: xml file \"%s\" opening faild\n", scriptPath);
            console.keyPause();
            return false;
        case FileReadStatus::TooLarge:
        case FileReadStatus::OutOfMemory:
        case FileReadStatus::ReadFailed:
            printErr(console, "Error: xml file \"%s\" read faild\n", scriptPath);
            return false;
        case FileReadStatus::Read:
            break;
    }
    const std::size_t size = file.bytes.size();
    try {
        file.bytes.resize(size + kScriptSlack);  // zeros for the tag look-ahead
    } catch (const std::bad_alloc&) {
        printErr(console, "Error: xml file \"%s\" read faild\n", scriptPath);
        return false;
    }
    settings.defaultoffset.clear();
    console.out("Info: parsing xml ...\n");
    return scanScript(reinterpret_cast<const char*>(file.bytes.data()), size, settings, table, console);
}

}  // namespace kolvar
