// Fitting a placed picture to what a player's decoder shows best: only its
// visible pixels, inside the video, and never smaller than the smallest
// object a decoder takes. Each step is a pure function of its inputs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "image/image.h"
#include "image/picture_pair.h"

namespace kolvar {

// A rectangle of pixels: its top left corner and its size.
struct PixelBox {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool operator==(const PixelBox&) const = default;
};

// The smallest rectangle of the picture that holds every pixel whose alpha
// is above 0, in the picture's own coordinates; nothing when no pixel is.
std::optional<PixelBox> visibleBox(const RgbaImage& image);

// The picture cut to its visible pixels, still where they were on the
// video (its corner moves by the rows and columns cut away); nothing when
// no pixel is visible. A picture that has nothing to cut is returned as it is.
std::optional<PlacedImage> cropToVisible(PlacedImage picture);

// Moves the picture so that it lies wholly inside a video of this size,
// by as little as it can. False when it does not fit in the video at all
// (it is left as it was then). `moved` says whether the corner changed.
bool moveInsideVideo(PlacedImage& picture, std::int32_t videoWidth, std::int32_t videoHeight, bool& moved);

// Moves pictures shown together by one shift, so that the rectangle around
// them all lies inside the video, by as little as it can: they keep their
// places relative to each other, and pictures apart stay apart. False when
// that rectangle does not fit in the video (nothing is moved then).
// `moved` says whether the corners changed.
bool moveInsideVideoTogether(std::span<PlacedImage* const> pictures, std::int32_t videoWidth,
                             std::int32_t videoHeight, bool& moved);

// Widens and heightens a picture smaller than minSide on a side with fully
// transparent pixels, to the right and below, or to the left and above
// where the video's edge is in the way; its visible pixels stay where they
// are on the video. The picture must lie inside the video, which must be
// at least minSide on each side.
void padToMinimum(PlacedImage& picture, std::int32_t minSide, std::int32_t videoWidth, std::int32_t videoHeight);

}  // namespace kolvar
