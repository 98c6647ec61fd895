#include "driver/convert_subtitle.h"

#include "driver/subtitle_messages.h"
#include "image/image_loader.h"
#include "image/palette_builder.h"
#include "pgs/display_set_writer.h"
#include "pgs/rle_encoder.h"
#include "platform/paths.h"
#include "script/entry_decoding.h"

namespace kolvar {

namespace {

// The composition the display sets describe, from the decoded entry, the
// run's video size and the picture.
Composition compositionOf(const SubtitleWork& work, const ScriptSettings& settings) {
    Composition composition;
    composition.startMs = work.decoded.startMs;
    composition.endMs = work.decoded.endMs;
    composition.videoWidth = settings.videoWidth;
    composition.videoHeight = settings.videoHeight;
    composition.x = work.decoded.x;
    composition.y = work.decoded.y;
    composition.forced = work.decoded.forced != 0;
    composition.pictureWidth = work.image.width;
    composition.pictureHeight = work.image.height;
    return composition;
}

// The picture's steps after loading; the caller releases the picture.
SubtitleOutcome encodeAndWrite(const RunContext& run, SubtitleWork& work) {
    const PaletteResult palette = buildPalette(work.image, work.palette);
    if (!reportPalette(palette, work.decoded.imageName.view(), work.image, run.console))
        return SubtitleOutcome::Skipped;
    if (!reportBitmap(encodeRle(work.image, work.palette, work.bitmap), work.bitmap, run.console))
        return SubtitleOutcome::Skipped;
    if (!writeDisplaySets(run.output, compositionOf(work, run.settings), work.palette, work.bitmap))
        return SubtitleOutcome::WriteFailed;
    return SubtitleOutcome::Included;
}

// An image name that begins with '/' is looked for behind the script's
// directory first, where existing scripts may rely on finding it, and only
// where nothing stands there as the absolute path it is.
const char* picturePath(const DecodedEntry& decoded) {
    if (decoded.imageName.view().starts_with('/') && !pathExists(decoded.imagePath.c_str()))
        return decoded.imageName.c_str();
    return decoded.imagePath.c_str();
}

void warn(Console& console, const std::string& text) {
    if (!text.empty()) console.err(text);
}

}  // namespace

SubtitleOutcome convertSubtitle(std::int32_t number, const SubtitleEntry& entry, const RunContext& run,
                                SubtitleWork& work) {
    const EntryReport report = decodeEntry(entry, run.settings, run.scriptDir, work.decoded);
    run.console.out(includingLine(number, work.decoded.start, work.decoded.end, work.decoded.forced != 0));
    warn(run.console, entryWarnings(number, entry, report, work.decoded));
    const PngStatus loaded = loadImage(picturePath(work.decoded), work.image);
    if (loaded != PngStatus::Decoded) {
        warn(run.console, skippedPictureWarning(work.decoded.imageName.view(), loaded));
        work.image.release();
        return SubtitleOutcome::Skipped;
    }
    warn(run.console, placementWarning(number, work.decoded, work.image.width, work.image.height, run.settings));
    const SubtitleOutcome outcome = encodeAndWrite(run, work);
    // The picture goes before the next subtitle's is loaded, whatever became of it.
    work.image.release();
    if (outcome == SubtitleOutcome::Included) {
        warn(run.console, overlapWarning(number, work.decoded, work.lastIncluded));
        work.lastIncluded = IncludedSpan{number, work.decoded.end, work.decoded.endMs};
        printOut(run.console, "Info: subtitle %d was included (bitmap: %d bytes)...\n\n", number,
                 work.bitmap.byteCount);
    }
    return outcome;
}

}  // namespace kolvar
