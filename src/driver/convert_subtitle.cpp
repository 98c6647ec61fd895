#include "driver/convert_subtitle.h"

#include "image/image_loader.h"
#include "image/palette_builder.h"
#include "pgs/display_set_writer.h"
#include "pgs/rle_encoder.h"
#include "script/entry_decoding.h"

namespace kolvar {

namespace {

// The picture's steps after loading; the caller releases the picture.
SubtitleOutcome encodeAndWrite(const RunContext& run, SubtitleWork& work) {
    if (!buildPalette(work.image, work.decoded.imageName.view(), work.palette, run.console))
        return SubtitleOutcome::Skipped;
    if (encodeRle(work.image, work.palette, work.bitmap, run.console) == 0) return SubtitleOutcome::Skipped;
    if (!writeDisplaySets(run.output, work.decoded.startMs, work.decoded.endMs, work.decoded, run.settings,
                          work.image, work.palette, work.bitmap))
        return SubtitleOutcome::WriteFailed;
    return SubtitleOutcome::Included;
}

}  // namespace

SubtitleOutcome convertSubtitle(std::int32_t number, const SubtitleEntry& entry, const RunContext& run,
                                SubtitleWork& work) {
    decodeEntry(number, entry, run.settings, run.scriptDir, work.decoded, run.console);
    if (loadImage(work.decoded.imagePath.c_str(), work.image) == 0) {
        work.image.release();
        return SubtitleOutcome::Skipped;
    }
    const SubtitleOutcome outcome = encodeAndWrite(run, work);
    // The picture goes before the next subtitle's is loaded, whatever became of it.
    work.image.release();
    if (outcome == SubtitleOutcome::Included)
        printOut(run.console, "Info: subtitle %d was included (bitmap: %d bytes)...\n\n", number,
                 work.bitmap.byteCount);
    return outcome;
}

}  // namespace kolvar
