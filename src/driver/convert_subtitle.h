// Carrying one subtitle entry from its texts to its display sets, in three
// parts so that many subtitles can be prepared at once and still reach the
// stream and the console in script order: the entry is decoded in script
// order, the picture work runs on any thread, and the result is committed
// in script order.
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string_view>

#include "driver/stream_limits.h"
#include "driver/warnings.h"
#include "pgs/compliant_writer.h"
#include "platform/buffered_console.h"
#include "platform/byte_buffer.h"
#include "platform/byte_sink.h"
#include "platform/console.h"
#include "script/script.h"

namespace kolvar {

enum class SubtitleFate {
    Skipped,     // a step refused it (or the run stopped first): nothing to write
    Included,    // its display sets are ready for the stream
    Unwritable,  // its display sets could not be built: the stream cannot take it
};

// One subtitle on its way: everything it says and pauses for, in order,
// and the bytes of its display sets once it is included.
struct PreparedSubtitle {
    std::int32_t number = 0;
    // Its own copy: the next entries go on decoding over the running values.
    DecodedEntry decoded;
    BufferedConsole console;
    SubtitleFate fate = SubtitleFate::Skipped;
    ByteBuffer displaySets;
    // Under the compliant layout, what the writer takes in place of the
    // display sets: it lays out the stream's times across subtitles.
    std::optional<CompliantSubtitle> compliant;
    std::int32_t bitmapBytes = 0;
    // Skipped in order, before any picture work (its warning recorded).
    bool settled = false;
};

// How the compliant layout's warnings name a script's subtitle: "subtitle N".
SubtitleName scriptSubtitleName(std::int32_t number);

// Where the subtitle's picture is read from. An image name that begins
// with '/' is looked for behind the script's directory first, where
// existing scripts may rely on finding it, and only where nothing stands
// there as the absolute path it is.
const char* picturePath(const DecodedEntry& decoded);

// In script order: decodes the entry over the previous entry's values in
// `running` and starts the subtitle's transcript with its "including" line
// and the warnings about its attributes.
PreparedSubtitle startSubtitle(std::int32_t number, const SubtitleEntry& entry, const ScriptSettings& settings,
                               std::string_view scriptDir, DecodedEntry& running);

// On any thread: loads the picture, builds its palette (reducing its
// colours when needed), encodes it and builds both display sets in memory,
// recording every message and warning. The picture is gone when it returns.
// A stop request ends the work after the current step, with nothing
// included.
void prepareSubtitle(PreparedSubtitle& subtitle, const ScriptSettings& settings, std::stop_token stop = {});

// What the committer carries from one subtitle to the next: the checks
// across subtitles are made in script order, on what was really written.
struct CommitState {
    IncludedSpan lastIncluded;  // for the overlap check
    std::int32_t included = 0;
};

class CompliantCommit;

// In script order: plays the subtitle's messages and pauses on the console,
// appends its display sets to the output, warns when it starts before the
// previously included subtitle ends and says it was included. A subtitle
// of the compliant layout goes to `compliant` instead, which writes it
// when it can. False when the output cannot take them; nothing more is
// said then.
bool commitSubtitle(PreparedSubtitle& subtitle, ByteSink& output, Console& console, CommitState& state,
                    CompliantCommit* compliant = nullptr);

// "Info: subtitle N was included (bitmap: B bytes)...", and the count.
void sayIncluded(std::int32_t number, std::int32_t bitmapBytes, Console& console, CommitState& state);

}  // namespace kolvar
