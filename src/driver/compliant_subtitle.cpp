#include "driver/compliant_subtitle.h"

#include <array>
#include <memory>
#include <utility>

#include "driver/run_options.h"
#include "driver/subtitle_messages.h"
#include "image/palette_builder.h"
#include "image/picture_fit.h"
#include "pgs/decoding_model.h"
#include "pgs/rle_encoder.h"
#include "platform/console.h"

namespace kolvar {

namespace {

// The smallest side of an object a decoder takes.
constexpr auto kMinObjectSide = static_cast<std::int32_t>(pgs::kMinObjectSide);

std::string skipped(const SubtitleName& name) { return "the " + std::string(name.noun) + " is skipped"; }

// Each picture cut to its visible pixels; a picture with none is left out,
// with a warning. Empty when nothing is left to show.
std::vector<NamedPicture> visibleParts(std::vector<NamedPicture> pictures, const SubtitleName& name,
                                       Console& console) {
    std::vector<NamedPicture> visible;
    for (NamedPicture& picture : pictures) {
        if (std::optional<PlacedImage> cropped = cropToVisible(std::move(picture.placed))) {
            visible.push_back({std::move(picture.name), std::move(*cropped)});
            continue;
        }
        printErr(console, "Warning: %s: the png file \"%s\" has no visible pixel (its alpha is 0 everywhere); %s\n",
                 name.who.c_str(), picture.name.c_str(),
                 pictures.size() == 1 ? skipped(name).c_str() : "it is left out");
    }
    if (visible.empty() && pictures.size() > 1)
        printErr(console, "Warning: %s: none of its pictures has a visible pixel; %s\n", name.who.c_str(),
                 skipped(name).c_str());
    return visible;
}

// Moves a lone picture inside the video, with a warning; false, with a
// warning, when it is larger than the video.
bool moveOneInside(NamedPicture& picture, const SubtitleName& name, std::int32_t videoWidth,
                   std::int32_t videoHeight, Console& console) {
    PlacedImage& placed = picture.placed;
    const std::int32_t x = placed.x;
    const std::int32_t y = placed.y;
    bool moved = false;
    if (!moveInsideVideo(placed, videoWidth, videoHeight, moved)) {
        printErr(console, "Warning: %s: the visible %dx%d part of the png file \"%s\" is larger than the %dx%d "
                 "video; %s\n",
                 name.who.c_str(), placed.image.width, placed.image.height, picture.name.c_str(), videoWidth,
                 videoHeight, skipped(name).c_str());
        return false;
    }
    if (moved) {
        printErr(console, "Warning: %s: the visible %dx%d part of the png file \"%s\" at %d,%d reaches outside "
                 "the %dx%d video; it is moved inside, to %d,%d\n",
                 name.who.c_str(), placed.image.width, placed.image.height, picture.name.c_str(), x, y, videoWidth,
                 videoHeight, placed.x, placed.y);
    }
    return true;
}

// Two pictures shown together move inside the video as one, so that moving
// one never puts it over the other; false when the rectangle around both is
// larger than the video (nothing moved then).
bool moveBothInside(std::vector<NamedPicture>& pictures, const SubtitleName& name, std::int32_t videoWidth,
                    std::int32_t videoHeight, Console& console) {
    PlacedImage& first = pictures[0].placed;
    PlacedImage& second = pictures[1].placed;
    const std::array<std::int32_t, 4> was{first.x, first.y, second.x, second.y};
    const std::array<PlacedImage*, 2> both{&first, &second};
    bool moved = false;
    if (!moveInsideVideoTogether(both, videoWidth, videoHeight, moved)) return false;
    if (moved) {
        printErr(console, "Warning: %s: its pictures \"%s\" at %d,%d and \"%s\" at %d,%d reach outside the %dx%d "
                 "video; they are moved inside together, to %d,%d and %d,%d\n",
                 name.who.c_str(), pictures[0].name.c_str(), was[0], was[1], pictures[1].name.c_str(), was[2],
                 was[3], videoWidth, videoHeight, first.x, first.y, second.x, second.y);
    }
    return true;
}

// Moves the pictures inside the video (with a warning) and pads each to the
// smallest object; false, with a warning, when a picture cannot be.
bool placeInsideVideo(std::vector<NamedPicture>& pictures, const SubtitleName& name, const ScriptSettings& settings,
                      Console& console) {
    const std::int32_t videoWidth = settings.videoWidth;
    const std::int32_t videoHeight = settings.videoHeight;
    if (videoWidth < kMinObjectSide || videoHeight < kMinObjectSide) {
        printErr(console, "Warning: %s: the %dx%d video is smaller than the %dx%d of the smallest object; %s\n",
                 name.who.c_str(), videoWidth, videoHeight, kMinObjectSide, kMinObjectSide, skipped(name).c_str());
        return false;
    }
    // Two pictures too far apart to move as one are moved each on its own.
    if (pictures.size() != 2 || !moveBothInside(pictures, name, videoWidth, videoHeight, console)) {
        for (NamedPicture& picture : pictures)
            if (!moveOneInside(picture, name, videoWidth, videoHeight, console)) return false;
    }
    for (NamedPicture& picture : pictures) padToMinimum(picture.placed, kMinObjectSide, videoWidth, videoHeight);
    return true;
}

// Two pictures whose visible parts overlap cannot have windows of their
// own: they become one, named together.
void joinOverlapping(std::vector<NamedPicture>& pictures) {
    if (pictures.size() != 2 || !rectanglesOverlap(pictures[0].placed, pictures[1].placed)) return;
    NamedPicture joined{pictures[0].name + " + " + pictures[1].name,
                        drawOver(pictures[0].placed, pictures[1].placed)};
    pictures = {std::move(joined)};
}

bool fitsDecoder(const std::vector<NamedPicture>& pictures, const SubtitleName& name, Console& console) {
    std::vector<PictureSize> sizes;
    for (const NamedPicture& picture : pictures)
        sizes.push_back({picture.placed.image.width, picture.placed.image.height});
    const std::string refusal = compliantSizeRefusal(name, sizes);
    if (!refusal.empty()) console.err(refusal);
    return refusal.empty();
}

// One palette for the pictures, reduced when the options say so; false
// when it cannot be built (its message recorded).
bool buildPaletteOf(std::vector<NamedPicture>& pictures, const ScriptOptions& options, Palette& palette,
                    Console& console) {
    const ReductionRule rule = reductionRuleOf(options);
    if (pictures.size() == 1) {
        RgbaImage& image = pictures[0].placed.image;
        return reportPalette(buildPalette(image, palette, rule), pictures[0].name, image, console);
    }
    RgbaImage& first = pictures[0].placed.image;
    RgbaImage& second = pictures[1].placed.image;
    return reportSharedPalette(buildSharedPalette(first, second, palette, rule),
                               {pictures[0].name, pictures[1].name}, {&first, &second}, console);
}

// The palette as the compliant layout keeps it: decoders show index 255 as
// transparent, so a palette of 256 colours first gives up one, the nearest
// to another, with a warning.
bool paletteOf(std::vector<NamedPicture>& pictures, const ScriptOptions& options, Palette& palette,
               const SubtitleName& name, Console& console) {
    if (!buildPaletteOf(pictures, options, palette, console)) return false;
    if (palette.count < kMaxPaletteColours) return true;
    printErr(console, "Warning: %s: %s %d colours, and the compliant layout keeps the last palette entry for "
             "transparency; the two nearest colours are made one\n",
             name.who.c_str(), pictures.size() == 1 ? "its picture has" : "its pictures have", kMaxPaletteColours);
    std::vector<RgbaImage*> images;
    for (NamedPicture& picture : pictures) images.push_back(&picture.placed.image);
    mergeNearestColours(palette, images);
    BufferedConsole unsaid;  // the palette is built again from what was already reported
    return buildPaletteOf(pictures, options, palette, unsaid);
}

// The picture's code as the writer owns it; nothing when it is refused
// (its message recorded).
std::optional<CompliantObject> encodeObject(const PlacedImage& picture, const Palette& palette,
                                            const ScriptOptions& options, std::int32_t number, Console& console) {
    // The code store is large: on the heap, and only while it is needed.
    const auto bitmap = std::make_unique<RleBitmap>(bitmapLimitOf(options));
    if (!reportBitmap(encodeRle(picture.image, palette, *bitmap), *bitmap, number, console)) return std::nullopt;
    CompliantObject object;
    object.x = picture.x;
    object.y = picture.y;
    object.width = picture.image.width;
    object.height = picture.image.height;
    object.code.assign(bitmap->data.begin(), bitmap->data.begin() + bitmap->byteCount);
    object.usesTransparentIndex = bitmap->usesTransparentIndex;
    return object;
}

}  // namespace

void prepareCompliant(PreparedSubtitle& subtitle, const SubtitleName& name, std::vector<NamedPicture> pictures,
                      const ScriptSettings& settings, const PresentationTimes& times, std::stop_token stop) {
    Console& console = subtitle.console;
    pictures = visibleParts(std::move(pictures), name, console);
    if (pictures.empty() || !placeInsideVideo(pictures, name, settings, console)) return;
    joinOverlapping(pictures);
    if (!fitsDecoder(pictures, name, console) || stop.stop_requested()) return;

    CompliantSubtitle prepared;
    if (!paletteOf(pictures, settings.options, prepared.palette, name, console) || stop.stop_requested()) return;
    std::int32_t bitmapBytes = 0;
    for (NamedPicture& picture : pictures) {
        std::optional<CompliantObject> object =
            encodeObject(picture.placed, prepared.palette, settings.options, subtitle.number, console);
        if (!object) return;
        picture.placed.image.release();
        bitmapBytes += static_cast<std::int32_t>(object->code.size());
        prepared.objects.push_back(std::move(*object));
    }
    prepared.number = subtitle.number;
    prepared.startTicks = times.startTicks;
    prepared.endTicks = times.endTicks;
    prepared.forced = subtitle.decoded.forced != 0;
    subtitle.compliant = std::move(prepared);
    subtitle.bitmapBytes = bitmapBytes;
    subtitle.fate = SubtitleFate::Included;
}

}  // namespace kolvar
