/*
 * Turns one timed BDN event into a subtitle's display sets. startEvent comes first: it fills the
 * subtitle's times, prints its line and, in compliant layout, may refuse its times and mark it
 * settled. prepareEvent then loads the event's pictures. In compliant layout it hands them to
 * prepareCompliant; otherwise it merges two overlapping pictures into one, builds a palette,
 * encodes the bitmaps and writes the display sets. Each step can end the event early: a failed
 * step records its message on the subtitle's console and returns, and a stop request is checked
 * between the costly steps.
 */
#include "driver/bdn_event.h"

#include <memory>
#include <optional>
#include <vector>

#include "driver/compliant_subtitle.h"
#include "driver/run_options.h"
#include "driver/stream_limits.h"
#include "driver/subtitle_messages.h"
#include "driver/warnings.h"
#include "image/image_loader.h"
#include "image/palette_builder.h"
#include "image/picture_pair.h"
#include "pgs/display_set_writer.h"
#include "pgs/rle_encoder.h"
#include "platform/console.h"

namespace kolvar {

namespace {

constexpr std::int64_t kMillisPerSecond = 1000;
constexpr std::int64_t kSecondsPerMinute = 60;
constexpr std::int64_t kMinutesPerHour = 60;

// Splits milliseconds into clock fields; 3723004 ms is 1 hour, 2 minutes, 3 seconds and 4 ms.
// Hours are not wrapped at 24.
ClockTime clockTimeOf(std::int64_t milliseconds) {
    ClockTime time;
    time.millis = static_cast<std::int32_t>(milliseconds % kMillisPerSecond);
    const std::int64_t seconds = milliseconds / kMillisPerSecond;
    time.seconds = static_cast<std::int32_t>(seconds % kSecondsPerMinute);
    time.minutes = static_cast<std::int32_t>(seconds / kSecondsPerMinute % kMinutesPerHour);
    time.hours = static_cast<std::int32_t>(seconds / (kSecondsPerMinute * kMinutesPerHour));
    return time;
}

// Prefix of the warnings that name the event.
std::string eventWarning(const PreparedSubtitle& subtitle, const bdn::TimedEvent& event) {
    return formatText("Warning: event %d (InTC \"%s\")", subtitle.number, event.inTc.c_str());
}

void warn(Console& console, const std::string& text) {
    if (!text.empty()) console.err(text);
}

// Loads every picture of the event, each at its place; nothing when one of
// them cannot be used (its warning is recorded).
std::optional<std::vector<PlacedImage>> loadPictures(PreparedSubtitle& subtitle, const bdn::TimedEvent& event,
                                                     const BdnRun& run) {
    // Returns at the first picture that fails to load, so an event is written with all of its
    // pictures or not at all.
    std::vector<PlacedImage> pictures;
    for (const bdn::PlacedPicture& placed : event.pictures) {
        PlacedImage& picture = pictures.emplace_back();
        const PngStatus loaded = loadImage(picturePath(placed.fileName, run).c_str(), picture.image);
        if (loaded != PngStatus::Decoded) {
            warn(subtitle.console, skippedPictureWarning(placed.fileName, loaded));
            return std::nullopt;
        }
        picture.x = placed.x;
        picture.y = placed.y;
        const auto& declared = placed.declaredSize;
        // A declared size that differs from the PNG only causes a warning; the image's own width
        // and height are used from here on.
        if (declared && (declared->width != picture.image.width || declared->height != picture.image.height))
            warn(subtitle.console,
                 eventWarning(subtitle, event) +
                     formatText(": the png file \"%s\" is %dx%d, not the %dx%d its Graphic gives; its own size is "
                                "used\n",
                                placed.fileName.c_str(), picture.image.width, picture.image.height, declared->width,
                                declared->height));
    }
    return pictures;
}

void warnPlacement(PreparedSubtitle& subtitle, const PlacedImage& picture, const BdnRun& run) {
    // Only the position is filled in, which is what placementWarning needs here alongside the
    // image's width and height.
    DecodedEntry at;
    at.x = picture.x;
    at.y = picture.y;
    warn(subtitle.console,
         placementWarning(subtitle.number, at, picture.image.width, picture.image.height, run.settings));
}

ShownObject shownObject(const PlacedImage& picture, const RleBitmap& bitmap) {
    // The object points at the bitmap rather than owning it, so the bitmap must outlive every use
    // of the object, up to writeEvent.
    return {0, 0, picture.x, picture.y, picture.image.width, picture.image.height, &bitmap};
}

// Encodes a picture against the palette; the bitmap, or nothing when it is
// refused (its message recorded).
std::unique_ptr<RleBitmap> encodePicture(PreparedSubtitle& subtitle, const RgbaImage& image, const Palette& palette,
                                         const BdnRun& run) {
    // The code store is large: on the heap, and only while it is needed.
    auto bitmap = std::make_unique<RleBitmap>(bitmapLimitOf(run.settings.options));
    // When reportBitmap refuses the bitmap, its message has already been written to the subtitle's
    // console and the bitmap is freed on return.
    if (!reportBitmap(encodeRle(image, palette, *bitmap), *bitmap, subtitle.number, subtitle.console)) return nullptr;
    return bitmap;
}

void writeEvent(PreparedSubtitle& subtitle, const bdn::TimedEvent& event, const BdnRun& run,
                std::span<const ShownObject> objects, const Palette& palette) {
    const ShownPictures shown{run.settings.videoWidth, run.settings.videoHeight, event.forced, objects};
    const DisplaySetsResult built = writeDisplaySets(subtitle.displaySets, eventTimes(event, run), shown, palette,
                                        streamOptionsOf(run.settings).colours);
    // The subtitle counts as included only when the display sets were built; its byte count is
    // summed from every shown object either way.
    subtitle.fate = built ? SubtitleFate::Included : SubtitleFate::Unwritable;
    subtitle.bitmapBytes = 0;
    for (const ShownObject& object : objects) subtitle.bitmapBytes += object.bitmap->byteCount;
}

void encodeOne(PreparedSubtitle& subtitle, const bdn::TimedEvent& event, const BdnRun& run, PlacedImage& picture,
               std::string_view name, std::stop_token stop) {
    Palette palette;
    const PaletteResult result = buildPalette(picture.image, palette, reductionRuleOf(run.settings.options));
    // A palette that is refused, or a stop request, ends the event before the costly encoding
    // step.
    if (!reportPalette(result, name, picture.image, subtitle.console) || stop.stop_requested()) return;
    const auto bitmap = encodePicture(subtitle, picture.image, palette, run);
    if (!bitmap) return;
    ShownObject object = shownObject(picture, *bitmap);
    object.windowId = 1;  // a lone picture's window, as a script's subtitle has it
    writeEvent(subtitle, event, run, {&object, 1}, palette);
}

void encodeTwo(PreparedSubtitle& subtitle, const bdn::TimedEvent& event, const BdnRun& run,
               std::vector<PlacedImage>& pictures, std::stop_token stop) {
    Palette palette;
    // One palette serves both pictures, since both are shown in the same display set with a single
    // palette.
    const PaletteResult result = buildSharedPalette(pictures[0].image, pictures[1].image, palette,
                                                    reductionRuleOf(run.settings.options));
    if (!reportSharedPalette(result, {event.pictures[0].fileName, event.pictures[1].fileName},
                             {&pictures[0].image, &pictures[1].image}, subtitle.console) ||
        stop.stop_requested())
        return;
    // Both bitmaps stay alive in this scope until writeEvent returns, which the pointers in
    // objects require; if either is refused, nothing is written.
    const auto first = encodePicture(subtitle, pictures[0].image, palette, run);
    if (!first) return;
    const auto second = encodePicture(subtitle, pictures[1].image, palette, run);
    if (!second) return;
    const auto objects = pairedObjects(shownObject(pictures[0], *first), shownObject(pictures[1], *second));
    writeEvent(subtitle, event, run, objects, palette);
}

}  // namespace

std::string picturePath(const std::string& fileName, const BdnRun& run) {
    // A name beginning with '/' is used as it stands; any other name is appended to run.directory.
    return fileName.starts_with('/') ? fileName : run.directory + fileName;
}

PresentationTimes eventTimes(const bdn::TimedEvent& event, const BdnRun& run) {
    const bdn::FrameRate& rate = *run.format.rate;
    // Classic timing works from milliseconds, narrowed to 32 bits, and a stretched tick clock; any
    // other timing takes the exact ticks of each frame.
    if (run.settings.options.timing == TimingOption::Classic) {
        return computePresentationTimes(static_cast<std::int32_t>(bdn::millisecondsOfFrame(event.startFrame, rate)),
                                        static_cast<std::int32_t>(bdn::millisecondsOfFrame(event.endFrame, rate)),
                                        TickClock::Stretched);
    }
    return presentationTimesAt(bdn::ticksOfFrame(event.startFrame, rate), bdn::ticksOfFrame(event.endFrame, rate));
}

PreparedSubtitle startEvent(const bdn::TimedEvent& event, const BdnRun& run) {
    const bdn::FrameRate& rate = *run.format.rate;
    const std::int64_t startMs = bdn::millisecondsOfFrame(event.startFrame, rate);
    const std::int64_t endMs = bdn::millisecondsOfFrame(event.endFrame, rate);
    PreparedSubtitle subtitle;
    subtitle.number = event.number;
    DecodedEntry& decoded = subtitle.decoded;
    decoded.start = clockTimeOf(startMs);
    decoded.end = clockTimeOf(endMs);
    decoded.startMs = static_cast<std::int32_t>(startMs);
    decoded.endMs = static_cast<std::int32_t>(endMs);
    decoded.forced = event.forced ? 1 : 0;
    subtitle.console.out(includingLine(event.number, decoded.start, decoded.end, event.forced));
    if (run.settings.options.layout == LayoutOption::Compliant) {
        const PresentationTimes times = eventTimes(event, run);
        const std::string refusal = compliantTimeRefusal(eventName(event.number, event.inTc), decoded.start,
                                                         decoded.end, times.startTicks, times.endTicks);
        if (!refusal.empty()) subtitle.console.err(refusal);
        // A refused subtitle is marked settled, and prepareEvent then does nothing more for it.
        subtitle.settled = !refusal.empty();
    }
    return subtitle;
}

SubtitleName eventName(std::int32_t number, const std::string& inTc) {
    return {formatText("event %d (InTC \"%s\")", number, inTc.c_str()), "event"};
}

void prepareEvent(PreparedSubtitle& subtitle, const bdn::TimedEvent& event, const BdnRun& run,
                  std::stop_token stop) {
    // Also skips events that startEvent already refused in compliant layout.
    if (subtitle.settled || stop.stop_requested()) return;
    auto pictures = loadPictures(subtitle, event, run);
    if (!pictures || stop.stop_requested()) return;
    if (run.settings.options.layout == LayoutOption::Compliant) {
        std::vector<NamedPicture> named;
        // Pairs each loaded image with its Graphic's file name; both lists are in the same order
        // because loadPictures keeps the event's order.
        for (std::size_t k = 0; k < pictures->size(); ++k)
            named.push_back({event.pictures[k].fileName, std::move((*pictures)[k])});
        prepareCompliant(subtitle, eventName(event.number, event.inTc), std::move(named), run.settings,
                         eventTimes(event, run), stop);
        return;
    }
    // Overlapping pictures cannot have windows of their own: they become one.
    if (pictures->size() == 2 && rectanglesOverlap((*pictures)[0], (*pictures)[1]))
        *pictures = {drawOver((*pictures)[0], (*pictures)[1])};
    // Placement is checked after any merge, so two overlapping pictures give one warning for their
    // combined rectangle.
    for (const PlacedImage& picture : *pictures) warnPlacement(subtitle, picture, run);
    if (pictures->size() == 1) {
        // Two pictures drawn into one are named together.
        std::string name = event.pictures[0].fileName;
        // When two pictures were merged, the name joins both file names, for example "a.png +
        // b.png", in the palette messages.
        if (event.pictures.size() == 2) name += " + " + event.pictures[1].fileName;
        encodeOne(subtitle, event, run, pictures->front(), name, stop);
    } else {
        encodeTwo(subtitle, event, run, *pictures, stop);
    }
}

}  // namespace kolvar
