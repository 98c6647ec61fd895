/*
 * Fits a placed RGBA picture to the video: it crops the picture to its visible pixels, moves one
 * picture or a group by one shift so it lies inside the video, and pads a small picture with
 * transparent pixels. Pixels are four bytes, and a pixel counts as visible when its fourth byte,
 * alpha, is not zero. copyBox does the copying for both cropping and padding. insideSpan clamps a
 * corner for both move functions, which first check that the span fits.
 */
#include "image/picture_fit.h"

#include <algorithm>
#include <limits>
#include <cstddef>
#include <cstring>

namespace kolvar {

namespace {

constexpr std::size_t kBytesPerPixel = 4;
constexpr std::size_t kAlphaByte = 3;

bool visibleAt(const std::uint8_t* row, std::int32_t column) {
    // Alpha of a column sits at column × 4 + 3, so column 5 reads byte 23 of the row.
    return row[static_cast<std::size_t>(column) * kBytesPerPixel + kAlphaByte] != 0;
}

bool rowHasVisible(const RgbaImage& image, std::int32_t r) {
    const std::uint8_t* row = image.row(r);
    for (std::int32_t k = 0; k < image.width; ++k)
        if (visibleAt(row, k)) return true;
    return false;
}

// A copy of the box's pixels of source, placed at (left, top) of a
// transparent picture of width x height.
RgbaImage copyBox(const RgbaImage& source, const PixelBox& box, std::int32_t width, std::int32_t height,
                  std::int32_t left, std::int32_t top) {
    RgbaImage result;
    result.width = width;
    result.height = height;
    // Zero-filled, so every byte that no copied row covers stays fully transparent.
    result.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * kBytesPerPixel, 0);
    const std::size_t rowBytes = static_cast<std::size_t>(box.width) * kBytesPerPixel;
    for (std::int32_t r = 0; r < box.height; ++r)
        std::memcpy(result.row(top + r) + static_cast<std::size_t>(left) * kBytesPerPixel,
                    source.row(box.y + r) + static_cast<std::size_t>(box.x) * kBytesPerPixel, rowBytes);
    return result;
}

// The corner of a side of `size` that starts at `at`, moved by as little
// as it can to lie inside 0..limit.
std::int32_t insideSpan(std::int64_t at, std::int32_t size, std::int32_t limit) {
    // The clamp's upper end is limit − size, which is only valid when size ≤ limit; each caller
    // returns false before reaching here otherwise. For example, at −3 with size 10 and limit 100
    // gives 0, and at 95 gives 90.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(at, 0, std::int64_t{limit} - size));
}

}  // namespace

std::optional<PixelBox> visibleBox(const RgbaImage& image) {
    const std::int32_t rows = image.rowCount();
    std::int32_t top = 0;
    while (top < rows && !rowHasVisible(image, top)) ++top;
    // Covers both a picture with no rows and one whose rows are all transparent.
    if (top == rows) return std::nullopt;
    std::int32_t bottom = rows - 1;
    while (!rowHasVisible(image, bottom)) --bottom;
    // Each row only needs looking at outside the columns already known.
    std::int32_t left = image.width;
    std::int32_t right = -1;
    for (std::int32_t r = top; r <= bottom; ++r) {
        const std::uint8_t* row = image.row(r);
        // The search stops at the current left, so a later row only looks at columns that could
        // still move the edge outward.
        for (std::int32_t k = 0; k < left; ++k)
            if (visibleAt(row, k)) {
                left = k;
                break;
            }
        for (std::int32_t k = image.width - 1; k > right; --k)
            if (visibleAt(row, k)) {
                right = k;
                break;
            }
    }
    // For example, visible columns 2..5 on rows 1..3 give the box {2, 1, 4, 3}.
    return PixelBox{left, top, right - left + 1, bottom - top + 1};
}

std::optional<PlacedImage> cropToVisible(PlacedImage picture) {
    const std::optional<PixelBox> box = visibleBox(picture.image);
    if (!box) return std::nullopt;
    // When nothing is cut away, the picture is returned without copying its pixels.
    if (*box == PixelBox{0, 0, picture.image.width, picture.image.height}) return picture;
    PlacedImage cropped;
    cropped.image = copyBox(picture.image, *box, box->width, box->height, 0, 0);
    cropped.x = picture.x + box->x;
    cropped.y = picture.y + box->y;
    return cropped;
}

bool moveInsideVideo(PlacedImage& picture, std::int32_t videoWidth, std::int32_t videoHeight, bool& moved) {
    moved = false;
    // Returns before anything is written, so the picture stays as it was and moved stays false.
    if (picture.image.width > videoWidth || picture.image.height > videoHeight) return false;
    const std::int32_t x = insideSpan(picture.x, picture.image.width, videoWidth);
    const std::int32_t y = insideSpan(picture.y, picture.image.height, videoHeight);
    moved = x != picture.x || y != picture.y;
    picture.x = x;
    picture.y = y;
    return true;
}

bool moveInsideVideoTogether(std::span<PlacedImage* const> pictures, std::int32_t videoWidth,
                             std::int32_t videoHeight, bool& moved) {
    moved = false;
    if (pictures.empty()) return true;
    constexpr std::int64_t kFar = std::numeric_limits<std::int64_t>::max();
    // The extreme starting values let the first picture set all four edges.
    std::int64_t left = kFar, top = kFar, right = -kFar, bottom = -kFar;
    for (const PlacedImage* picture : pictures) {
        left = std::min<std::int64_t>(left, picture->x);
        top = std::min<std::int64_t>(top, picture->y);
        // Widened to 64 bits so that x + width cannot overflow.
        right = std::max<std::int64_t>(right, std::int64_t{picture->x} + picture->image.width);
        bottom = std::max<std::int64_t>(bottom, std::int64_t{picture->y} + picture->image.height);
    }
    if (right - left > videoWidth || bottom - top > videoHeight) return false;
    // For example, a group spanning −5..45 in a 100-wide video clamps to 0, so dx = 5 moves every
    // picture right by 5.
    const std::int64_t dx = insideSpan(left, static_cast<std::int32_t>(right - left), videoWidth) - left;
    const std::int64_t dy = insideSpan(top, static_cast<std::int32_t>(bottom - top), videoHeight) - top;
    moved = dx != 0 || dy != 0;
    for (PlacedImage* picture : pictures) {
        picture->x = static_cast<std::int32_t>(picture->x + dx);
        picture->y = static_cast<std::int32_t>(picture->y + dy);
    }
    return true;
}

void padToMinimum(PlacedImage& picture, std::int32_t minSide, std::int32_t videoWidth, std::int32_t videoHeight) {
    const RgbaImage& image = picture.image;
    if (image.width >= minSide && image.height >= minSide) return;
    const std::int32_t width = std::max(image.width, minSide);
    const std::int32_t height = std::max(image.height, minSide);
    // Grown to the right and below, unless the video ends first.
    const std::int32_t x = std::min(picture.x, videoWidth - width);
    const std::int32_t y = std::min(picture.y, videoHeight - height);
    // Within the padded picture whatever the caller gave: a picture that
    // was not inside the video is not written out of bounds.
    const std::int32_t left = std::clamp(picture.x - x, 0, width - image.width);
    const std::int32_t top = std::clamp(picture.y - y, 0, height - image.height);
    const PixelBox whole{0, 0, image.width, image.rowCount()};
    picture.image = copyBox(image, whole, width, height, left, top);
    picture.x = x;
    picture.y = y;
}

}  // namespace kolvar
