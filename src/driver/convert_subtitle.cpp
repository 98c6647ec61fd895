/*
 * Carries one script entry from its decoded values to display-set bytes through three calls that
 * run in order for each subtitle. startSubtitle decodes in script order and may settle the
 * subtitle as skipped. prepareSubtitle then does the picture work on any thread, and
 * commitSubtitle replays the subtitle's own console and writes in script order. Under the
 * compliant layout the picture goes to prepareCompliant and the result to CompliantCommit;
 * otherwise encodePicture builds the palette, the run-length code and the display sets itself.
 * Because each PreparedSubtitle buffers its messages, work done in parallel reaches the real
 * console only at commit, in script order.
 */
#include "driver/convert_subtitle.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "driver/compliant_commit.h"
#include "driver/compliant_subtitle.h"
#include "driver/run_options.h"
#include "driver/stream_limits.h"
#include "driver/subtitle_messages.h"
#include "image/image.h"
#include "image/image_loader.h"
#include "image/palette_builder.h"
#include "pgs/display_set_writer.h"
#include "pgs/pgs.h"
#include "pgs/rle_encoder.h"
#include "platform/paths.h"
#include "script/entry_decoding.h"

namespace kolvar {

namespace {

// The composition the display sets describe, from the decoded entry, the
// run's video size and the picture.
Composition compositionOf(const DecodedEntry& decoded, const ScriptSettings& settings, const RgbaImage& image) {
    Composition composition;
    composition.startMs = decoded.startMs;
    composition.endMs = decoded.endMs;
    composition.videoWidth = settings.videoWidth;
    composition.videoHeight = settings.videoHeight;
    composition.x = decoded.x;
    composition.y = decoded.y;
    // The decoded flag is an integer, and any nonzero value makes the composition forced.
    composition.forced = decoded.forced != 0;
    composition.pictureWidth = image.width;
    composition.pictureHeight = image.height;
    return composition;
}

// Message helpers return an empty string when there is nothing to say, and this drops those so no
// blank lines are recorded.
void warn(Console& console, const std::string& text) {
    if (!text.empty()) console.err(text);
}

bool compliantLayout(const ScriptSettings& settings) { return settings.options.layout == LayoutOption::Compliant; }

PresentationTimes timesOf(const DecodedEntry& decoded, const ScriptSettings& settings) {
    return computePresentationTimes(decoded.startMs, decoded.endMs, streamOptionsOf(settings).clock);
}

// The picture's steps after loading, each after a look at the stop request.
void encodePicture(PreparedSubtitle& subtitle, const ScriptSettings& settings, RgbaImage& image,
                   std::stop_token stop) {
    // Placement and size only produce warnings here; neither stops the encoding.
    warn(subtitle.console, placementWarning(subtitle.number, subtitle.decoded, image.width, image.height, settings));
    warn(subtitle.console, pictureSizeWarnings(subtitle.number, image.width, image.height));
    Palette palette;
    const PaletteResult paletteResult = buildPalette(image, palette, reductionRuleOf(settings.options));
    // A false result means the picture could not be given a palette, and the message is already
    // recorded; fate keeps its default, Skipped.
    if (!reportPalette(paletteResult, subtitle.decoded.imageName.view(), image, subtitle.console)) return;
    // Checked after the palette and before the large code store is allocated, so a stop spends no
    // memory on it.
    if (stop.stop_requested()) return;
    // The code store is large: on the heap, and only while it is needed.
    auto bitmap = std::make_unique<RleBitmap>(bitmapLimitOf(settings.options));
    if (!reportBitmap(encodeRle(image, palette, *bitmap), *bitmap, subtitle.number, subtitle.console)) return;
    // Memory never refuses bytes; only counts the segments cannot carry can.
    const DisplaySetsResult built = writeDisplaySets(subtitle.displaySets, compositionOf(subtitle.decoded, settings, image),
                                        palette, *bitmap, streamOptionsOf(settings));
    // Fate is set only here on this path, so every earlier return leaves the subtitle Skipped,
    // which commitSubtitle treats as nothing to write.
    subtitle.fate = built ? SubtitleFate::Included : SubtitleFate::Unwritable;
    subtitle.bitmapBytes = bitmap->byteCount;
}

}  // namespace

SubtitleName scriptSubtitleName(std::int32_t number) { return {formatText("subtitle %d", number), "subtitle"}; }

const char* picturePath(const DecodedEntry& decoded) {
    // The path in imagePath is used whenever something exists there. The bare name is the fallback
    // only for a name starting with '/'. The returned pointer borrows from decoded and lives as
    // long as it does.
    if (decoded.imageName.view().starts_with('/') && !pathExists(decoded.imagePath.c_str()))
        return decoded.imageName.c_str();
    return decoded.imagePath.c_str();
}

PreparedSubtitle startSubtitle(std::int32_t number, const SubtitleEntry& entry, const ScriptSettings& settings,
                               std::string_view scriptDir, DecodedEntry& running) {
    // decodeEntry updates running in place, so an attribute an entry leaves out keeps the previous
    // entry's value; this is why calls must come in script order.
    const EntryReport report = decodeEntry(entry, settings, scriptDir, running);
    PreparedSubtitle subtitle;
    subtitle.number = number;
    subtitle.decoded = running;
    subtitle.console.out(includingLine(number, running.start, running.end, running.forced != 0));
    warn(subtitle.console, entryWarnings(number, entry, report, running));
    // Settled on this subtitle's copy: the next entry goes on from the values as read.
    warn(subtitle.console, clampPosition(number, subtitle.decoded));
    // Outside the compliant layout only clock wrap is warned about, and nothing is refused here.
    if (!compliantLayout(settings)) {
        warn(subtitle.console, clockWrapWarnings(number, subtitle.decoded, streamOptionsOf(settings).clock));
        return subtitle;
    }
    const PresentationTimes times = timesOf(subtitle.decoded, settings);
    const std::string refusal = compliantTimeRefusal(scriptSubtitleName(number), subtitle.decoded.start,
                                                     subtitle.decoded.end, times.startTicks, times.endTicks);
    warn(subtitle.console, refusal);
    // A non-empty refusal settles the subtitle, so prepareSubtitle returns at once and fate stays
    // Skipped.
    subtitle.settled = !refusal.empty();
    return subtitle;
}

void prepareSubtitle(PreparedSubtitle& subtitle, const ScriptSettings& settings, std::stop_token stop) {
    if (subtitle.settled || stop.stop_requested()) return;
    RgbaImage image;
    const PngStatus loaded = loadImage(picturePath(subtitle.decoded), image);
    // A picture that fails to load is only warned about; the subtitle stays Skipped and the run
    // goes on.
    if (loaded != PngStatus::Decoded) {
        warn(subtitle.console, skippedPictureWarning(subtitle.decoded.imageName.view(), loaded));
        return;
    }
    if (stop.stop_requested()) return;
    if (compliantLayout(settings)) {
        std::vector<NamedPicture> pictures;
        // prepareCompliant takes a list, so the one picture goes in at the entry's clamped
        // position under its image name.
        pictures.push_back({std::string(subtitle.decoded.imageName.view()),
                            PlacedImage{std::move(image), subtitle.decoded.x, subtitle.decoded.y}});
        prepareCompliant(subtitle, scriptSubtitleName(subtitle.number), std::move(pictures), settings,
                         timesOf(subtitle.decoded, settings), stop);
        return;
    }
    encodePicture(subtitle, settings, image, stop);
    // The picture goes as soon as its display sets are built, whatever became of it.
}

bool commitSubtitle(PreparedSubtitle& subtitle, ByteSink& output, Console& console, CommitState& state,
                    CompliantCommit* compliant) {
    // Replayed first, so even a skipped or unwritable subtitle's warnings reach the console in
    // script order.
    subtitle.console.replay(console);
    if (subtitle.fate == SubtitleFate::Skipped) return true;
    // A compliant subtitle with no CompliantCommit returns false, as output that cannot be written
    // does.
    if (subtitle.compliant) return compliant != nullptr && compliant->take(subtitle, output, console, state);
    // On false no overlap warning or included line follows, and lastIncluded keeps the previous
    // subtitle.
    if (subtitle.fate == SubtitleFate::Unwritable || !output.write(subtitle.displaySets.bytes())) return false;
    const DecodedEntry& decoded = subtitle.decoded;
    // Only included subtitles update lastIncluded, so a skipped one in between is never compared
    // against.
    warn(console, overlapWarning(subtitle.number, decoded, state.lastIncluded));
    state.lastIncluded = IncludedSpan{subtitle.number, decoded.end, decoded.endMs};
    sayIncluded(subtitle.number, subtitle.bitmapBytes, console, state);
    return true;
}

void sayIncluded(std::int32_t number, std::int32_t bitmapBytes, Console& console, CommitState& state) {
    // The count lives in the committer's state, so it grows only in commit order and only for
    // subtitles that were written.
    ++state.included;
    printOut(console, "Info: subtitle %d was included (bitmap: %d bytes)...\n\n", number, bitmapBytes);
}

}  // namespace kolvar
