/*
 * Draws pseudo-text lines from seeded random strokes. drawTextLine picks a glyph shape per cell
 * with an Lcg, then colours each pixel by its distance to the nearest stroke, turning that
 * distance into fill and outline coverage and, per style, into a colour and an alpha. makeTextLine
 * and makeFullFrame both start from a blank picture and differ only in where the line is placed.
 * The remaining helpers build fixed test pictures and count distinct visible colours.
 */
#include "support/synthetic_pictures.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "support/lcg.h"

namespace kolvar::test {

namespace {

// A straight stroke in coordinates relative to the text line's own top left corner.
struct Segment {
    double x0, y0, x1, y1;
};

// Projects the point onto the segment's line, clamps the parameter t to [0, 1] so the nearest
// point stays on the segment, and measures to that point. Example: segment (0,0)-(10,0) and point
// (15,3) give t = 1.5, clamped to 1, so the distance is sqrt(25 + 9) ≈ 5.83.
double distanceToSegment(double px, double py, const Segment& s) {
    const double dx = s.x1 - s.x0;
    const double dy = s.y1 - s.y0;
    const double lengthSquared = dx * dx + dy * dy;
    // A zero-length segment would divide by zero, so it is measured from its start point.
    double t = lengthSquared > 0 ? ((px - s.x0) * dx + (py - s.y0) * dy) / lengthSquared : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = s.x0 + t * dx - px;
    const double ey = s.y0 + t * dy - py;
    return std::sqrt(ex * ex + ey * ey);
}

// Strokes of one pseudo-glyph in a cell: a few bars and diagonals.
void addGlyph(std::vector<Segment>& strokes, Lcg& random, double left, double top, double cellWidth,
              double cellHeight) {
    // Glyphs take 80% of the cell width, and the rest is the gap to the next glyph.
    const double right = left + cellWidth * 0.8;
    const double bottom = top + cellHeight;
    const double middle = (top + bottom) / 2;
    // This draw advances the same generator that decides word gaps, so the order of calls fixes
    // the whole picture.
    switch (random.next() % 5) {
        case 0:  // a bar with a cross stroke
            strokes.push_back({left, top, left, bottom});
            strokes.push_back({left, middle, right, middle});
            break;
        case 1:  // an open box
            strokes.push_back({left, top, left, bottom});
            strokes.push_back({left, bottom, right, bottom});
            strokes.push_back({right, bottom, right, middle});
            break;
        case 2:  // a diagonal pair
            strokes.push_back({left, bottom, (left + right) / 2, top});
            strokes.push_back({(left + right) / 2, top, right, bottom});
            break;
        case 3:  // a zig-zag
            strokes.push_back({left, top, right, top});
            strokes.push_back({right, top, left, bottom});
            strokes.push_back({left, bottom, right, bottom});
            break;
        default:  // a round-ish ring of short segments
            for (int k = 0; k < 8; ++k) {
                // Each of the eight steps spans a quarter of pi radians, so the segments close
                // into an ellipse inscribed in the glyph box.
                const double a0 = k * 0.785398163397448;
                const double a1 = (k + 1) * 0.785398163397448;
                const double cx = (left + right) / 2, cy = middle;
                const double rx = (right - left) / 2, ry = (bottom - top) / 2;
                strokes.push_back({cx + rx * std::cos(a0), cy + ry * std::sin(a0), cx + rx * std::cos(a1),
                                   cy + ry * std::sin(a1)});
            }
            break;
    }
}

// Coverage ramps linearly over one pixel around the stroke edge: 1 within halfWidth - 0.5 and 0
// beyond halfWidth + 0.5. Example: halfWidth 4 and distance 4.2 give 0.3.
double coverage(double distance, double halfWidth) { return std::clamp(halfWidth + 0.5 - distance, 0.0, 1.0); }

// Rounds to the nearest integer and clamps to 0..255 before narrowing, so an overshoot cannot wrap
// around.
std::uint8_t toByte(double value) { return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

void drawTextLine(RgbaImage& image, std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
                  TextStyle style, std::uint32_t seed) {
    // Neighbouring seeds are spread apart so their first glyphs differ.
    Lcg random(seed * 2654435761u + 1u);
    // With height 80 the margin is 16, and the glyph cells are 48 high and 33.6 wide.
    const double margin = height * 0.2;
    const double cellHeight = height - 2 * margin;
    const double cellWidth = cellHeight * 0.7;
    std::vector<Segment> strokes;
    // Cells are placed while a whole cell still fits before the right margin; a picture too narrow
    // for one gets no strokes and stays fully transparent.
    for (double x = margin; x + cellWidth < width - margin; x += cellWidth) {
        if (random.next() % 7 == 0) continue;  // a word gap
        addGlyph(strokes, random, x, margin, cellWidth, cellHeight);
    }
    // Shadowed text gets thicker strokes, and the outline adds 4% of the height on each side. With
    // height 120: fill half-width 8.4, outline 13.2, shadow offset 4.8.
    const double fillHalfWidth = height * (style == TextStyle::Shadowed ? 0.07 : 0.05);
    const double outlineHalfWidth = fillHalfWidth + height * 0.04;
    const double shadowOffset = height * 0.04;
    // The shadow fades out this far beyond the outline.
    const double shadowFade = 3;
    // Strokes farther than this across can touch neither text nor shadow.
    const double reach = outlineHalfWidth + shadowFade + 1;
    // Strokes whose x extent, widened by reach, misses x are skipped without measuring; with no
    // stroke in range the distance stays 1e9, which gives zero coverage.
    const auto nearestStroke = [&strokes, reach](double x, double y) {
        double nearest = 1e9;
        for (const Segment& s : strokes) {
            if (std::min(s.x0, s.x1) - reach > x || std::max(s.x0, s.x1) + reach < x)
                continue;
            nearest = std::min(nearest, distanceToSegment(x, y, s));
        }
        return nearest;
    };
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = image.row(top + y);
        // Runs from 0 on the top row to 1 on the bottom; max(1, ...) keeps a one-row picture from
        // dividing by zero.
        const double shade = static_cast<double>(y) / std::max(1, height - 1);
        for (std::int32_t x = 0; x < width; ++x) {
            // Distances are measured from the pixel centre.
            const double nearest = nearestStroke(x + 0.5, y + 0.5);
            const double fill = coverage(nearest, fillHalfWidth);
            std::uint8_t* pixel = row + static_cast<std::size_t>(left + x) * 4;
            // Plain writes every pixel, transparent ones included, with the same RGB; only alpha
            // follows the coverage.
            if (style == TextStyle::Plain) {
                pixel[0] = 235, pixel[1] = 235, pixel[2] = 235, pixel[3] = toByte(fill * 255);
                continue;
            }
            const double outline = coverage(nearest, outlineHalfWidth);
            if (style == TextStyle::Shadowed) {
                // White over black, both over a black shadow that fades out
                // over a few pixels and is at most 60% opaque.
                const double shadowDistance = nearestStroke(x + 0.5 - shadowOffset, y + 0.5 - shadowOffset);
                // The shadow ramps from 0 at outlineHalfWidth + shadowFade up to its full 0.6 once
                // it is four pixels nearer. Example: a shadow distance equal to outlineHalfWidth
                // gives 0.6 * 3/4 = 0.45.
                const double shadow = 0.6 * std::clamp((outlineHalfWidth + shadowFade - shadowDistance) / 4, 0.0, 1.0);
                const double text = std::max(fill, outline);
                // Text is composited over the shadow with the over rule: a_text + a_shadow * (1 -
                // a_text).
                const double alpha = text + shadow * (1 - text);
                // Fully transparent pixels are left as they were, which also keeps alpha away from
                // the division below.
                if (alpha <= 0) continue;
                // Dividing by alpha un-premultiplies: only the white fill adds brightness, while
                // the black outline and shadow add none, so the result is a grey between black and
                // white.
                const std::uint8_t grey = toByte(255 * fill / alpha);
                pixel[0] = grey, pixel[1] = grey, pixel[2] = grey, pixel[3] = toByte(alpha * 255);
                continue;
            }
            // Fill from warm yellow at the top to white at the bottom, over a
            // dark blue outline.
            const double fr = 255, fg = 220 + 35 * shade, fb = 120 + 135 * shade;
            const double orr = 10, og = 10, ob = 40;
            // The outline half-width is larger than the fill's, so outline coverage is never below
            // fill coverage and alpha equals the outline coverage.
            const double alpha = std::max(fill, outline);
            if (alpha <= 0) continue;
            // mix blends from the outline colour (0) to the fill colour (1). Example: fill 0.5 and
            // outline 1 give red 10 + 245 * 0.5 = 132.5, rounded to 133.
            const double mix = fill / alpha;
            pixel[0] = toByte(orr + (fr - orr) * mix);
            pixel[1] = toByte(og + (fg - og) * mix);
            pixel[2] = toByte(ob + (fb - ob) * mix);
            pixel[3] = toByte(alpha * 255);
        }
    }
}

}  // namespace

// Rows are packed without padding in one zeroed buffer of width * height * 4 bytes, so every pixel
// is transparent black; the sizes are widened before multiplying.
RgbaImage makeBlankImage(std::int32_t width, std::int32_t height) {
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    return image;
}

RgbaImage makeTextLine(std::int32_t width, std::int32_t height, TextStyle style, std::uint32_t seed) {
    RgbaImage image = makeBlankImage(width, height);
    drawTextLine(image, 0, 0, width, height, style, seed);
    return image;
}

RgbaImage makeFullFrame(std::int32_t frameWidth, std::int32_t frameHeight, std::int32_t textWidth,
                        std::int32_t textHeight, TextStyle style, std::uint32_t seed) {
    RgbaImage image = makeBlankImage(frameWidth, frameHeight);
    // Centres the line horizontally and leaves a twelfth of the frame height below it. Example: a
    // 1920x1080 frame with a 1600x80 line gives left 160 and top 1080 - 80 - 90 = 910.
    const std::int32_t left = (frameWidth - textWidth) / 2;
    const std::int32_t top = frameHeight - textHeight - frameHeight / 12;
    drawTextLine(image, left, top, textWidth, textHeight, style, seed);
    return image;
}

RgbaImage makeNoisePicture(std::int32_t width, std::int32_t height, std::int32_t colours) {
    RgbaImage picture = makeBlankImage(width, height);
    for (std::int32_t i = 0; i < width * height; ++i) {
        // colours must be positive because it is the modulus. Consecutive pixels step the index by
        // 7919 modulo colours, so neighbours differ unless colours is 1 or 7919.
        const std::int32_t c = (i * 7919) % colours;
        std::uint8_t* p = picture.pixels.data() + static_cast<std::size_t>(i) * 4;
        // The index is split into red (low byte) and green (high byte) over a fixed blue, so up to
        // 65536 indices stay distinct colours.
        p[0] = static_cast<std::uint8_t>(c);
        p[1] = static_cast<std::uint8_t>(c >> 8);
        p[2] = 9;
        p[3] = 255;
    }
    return picture;
}

// Each visible pixel's four bytes become one 32-bit key, so pixels that differ only in alpha count
// as different colours; fully transparent pixels are skipped whatever their RGB.
std::size_t visibleColourCount(const RgbaImage& image, bool& sawTransparent) {
    std::set<std::uint32_t> colours;
    sawTransparent = false;
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        if (image.pixels[i + 3] == 0) {
            sawTransparent = true;
            continue;
        }
        // Alpha is widened before the shift by 24, which would overflow a signed int for alpha
        // above 127.
        colours.insert(image.pixels[i] | image.pixels[i + 1] << 8 | image.pixels[i + 2] << 16 |
                       static_cast<std::uint32_t>(image.pixels[i + 3]) << 24);
    }
    return colours.size();
}

RgbaImage makeGradientAboveTransparency() {
    // Red steps by 6 across 40 columns and green by 12 down 20 rows, giving 40 x 20 = 800 distinct
    // opaque colours; rows 20 to 29 stay transparent from the blank start.
    RgbaImage picture = makeBlankImage(40, 30);
    for (std::int32_t y = 0; y < 20; ++y)
        for (std::int32_t x = 0; x < 40; ++x) {
            std::uint8_t* pixel = picture.row(y) + x * 4;
            pixel[0] = static_cast<std::uint8_t>(x * 6);
            pixel[1] = static_cast<std::uint8_t>(y * 12);
            pixel[2] = 100;
            pixel[3] = 255;
        }
    return picture;
}

}  // namespace kolvar::test
