#include "inspect/against.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>
#include <unordered_set>

#include "image/picture_fit.h"
#include "inspect/clock.h"
#include "platform/console.h"

namespace kolvar::inspect {

namespace {

// More visible colours than a palette holds beside the transparent entry:
// the converter had to reduce them.
constexpr std::size_t kPaletteWithTransparent = 255;

bool needsReduction(const RgbaImage& picture) {
    std::unordered_set<std::uint32_t> colours;
    bool transparent = false;
    for (std::size_t k = 0; k + 3 < picture.pixels.size(); k += 4) {
        const std::uint8_t* p = picture.pixels.data() + k;
        if (p[3] == 0) {
            transparent = true;
            continue;
        }
        colours.insert(std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3]);
        if (colours.size() > kPaletteWithTransparent + 1) return true;
    }
    return colours.size() > kPaletteWithTransparent + (transparent ? 0 : 1);
}

struct PixelComparison {
    std::int64_t alphaOff = 0;  // pixels whose alpha differs
    int worstColour = 0;        // the largest colour difference of a visible pixel
    double psnr = 0;            // over R, G, B weighted by alpha, and A, of every pixel
};

PixelComparison comparePixels(const RgbaImage& expected, const RgbaImage& shown) {
    PixelComparison result;
    double squares = 0;
    for (std::size_t k = 0; k + 3 < expected.pixels.size(); k += 4) {
        const std::uint8_t* e = expected.pixels.data() + k;
        const std::uint8_t* s = shown.pixels.data() + k;
        result.alphaOff += e[3] != s[3];
        for (int c = 0; c < 3; ++c) {
            if (e[3] != 0) result.worstColour = std::max(result.worstColour, std::abs(int{e[c]} - int{s[c]}));
            // What shows of a colour is its share by alpha: a faint pixel's
            // colour barely counts, as it barely shows.
            const double difference = (static_cast<double>(e[c]) * e[3] - static_cast<double>(s[c]) * s[3]) / 255.0;
            squares += difference * difference;
        }
        const double alpha = static_cast<double>(e[3]) - static_cast<double>(s[3]);
        squares += alpha * alpha;
    }
    const double mse = squares / static_cast<double>(std::max<std::size_t>(expected.pixels.size(), 1));
    result.psnr = mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
    return result;
}

// The picture cut to its visible pixels, where they are on the video; a
// picture with none keeps its place and has no size.
PlacedImage visiblePart(const RgbaImage& picture, std::int32_t x, std::int32_t y) {
    std::optional<PlacedImage> visible = cropToVisible(PlacedImage{picture, x, y});
    return visible ? std::move(*visible) : PlacedImage{RgbaImage{}, x, y};
}

// What the stream shows in the source picture's rectangle, so that the
// pixels compare one for one whatever margins either has.
RgbaImage inRectangle(const ShownSubtitle& shown, std::int32_t x, std::int32_t y, std::int32_t width,
                      std::int32_t height) {
    if (shown.x == x && shown.y == y && shown.picture.width == width && shown.picture.height == height)
        return shown.picture;
    RgbaImage result;
    result.width = width;
    result.height = height;
    result.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    const std::int32_t left = std::max(x, shown.x);
    const std::int32_t right = std::min(x + width, shown.x + shown.picture.width);
    for (std::int32_t row = std::max(y, shown.y); row < std::min(y + height, shown.y + shown.picture.rowCount());
         ++row) {
        if (left >= right) break;
        std::copy_n(shown.picture.row(row - shown.y) + static_cast<std::size_t>(left - shown.x) * 4,
                    static_cast<std::size_t>(right - left) * 4,
                    result.row(row - y) + static_cast<std::size_t>(left - x) * 4);
    }
    return result;
}

std::string timeText(std::int64_t ticks) {
    return clockText(ticks) + " (tick " + std::to_string(ticks) + ")";
}

// What is off about one event, or nothing; `note` takes what is worth
// saying about one that is right.
std::string problemsOf(const SourceEvent& event, const ShownSubtitle& shown, std::string& note) {
    std::string problems;
    const auto add = [&problems](const std::string& text) { problems += (problems.empty() ? "" : "; ") + text; };
    const auto endTicks = static_cast<std::uint32_t>(event.endTicks);
    if (!shown.ends || shown.endPts != endTicks)
        add("ends at " + (shown.ends ? timeText(shown.endPts) : std::string("the stream's end")) + ", not " +
            timeText(endTicks));
    // What a viewer sees is the visible pixels: a stream may cut away a
    // picture's transparent margins or pad it, and show the same.
    const PlacedImage expected = visiblePart(event.picture, event.x, event.y);
    const PlacedImage seen = visiblePart(shown.picture, shown.x, shown.y);
    if (seen.x != expected.x || seen.y != expected.y || seen.image.width != expected.image.width ||
        seen.image.height != expected.image.height) {
        add(formatText("shown %dx%d at %d,%d, not %dx%d at %d,%d", seen.image.width, seen.image.height, seen.x,
                       seen.y, expected.image.width, expected.image.height, expected.x, expected.y));
        return problems;
    }
    const PixelComparison pixels =
        comparePixels(event.picture, inRectangle(shown, event.x, event.y, event.picture.width, event.picture.height));
    // A reduced picture cannot keep its alpha and colours: how close it
    // came is its PSNR.
    if (needsReduction(event.picture)) {
        note = formatText(" (colours reduced: PSNR %.1f dB)", pixels.psnr);
        return problems;
    }
    if (pixels.alphaOff > 0) add(formatText("alpha differs in %lld pixels", static_cast<long long>(pixels.alphaOff)));
    if (pixels.worstColour > kColourTolerance)
        add(formatText("colours up to %d levels off (at most %d allowed)", pixels.worstColour, kColourTolerance));
    return problems;
}

}  // namespace

AgainstResult compareWithSource(const SourceEvents& source, const std::vector<ShownSubtitle>& shown,
                                const std::string& sourcePath) {
    AgainstResult result;
    std::vector<bool> used(shown.size(), false);
    std::size_t right = 0, off = 0, unchecked = 0;
    for (const SourceEvent& event : source.events) {
        const std::string head =
            formatText("Against: event %d (%s) at %s", event.number, event.name.c_str(), clockText(event.startTicks).c_str());
        if (!event.loaded) {
            result.text += head + ": not checked: its picture cannot be read, so the converter left it out\n";
            ++unchecked;
            continue;
        }
        const auto start = static_cast<std::uint32_t>(event.startTicks);
        std::size_t match = 0;
        while (match < shown.size() && (used[match] || shown[match].pts != start)) ++match;
        std::string problems;
        std::string note;
        if (match == shown.size()) {
            problems = "nothing is shown at " + timeText(event.startTicks);
        } else {
            used[match] = true;
            problems = problemsOf(event, shown[match], note);
        }
        if (problems.empty()) {
            result.text += head + ": as the source has it" + note + "\n";
            ++right;
        } else {
            result.text += head + ": off: " + problems + "\n";
            ++off;
        }
    }
    result.text += formatText("Against %s: %zu events, %zu as the source has them, %zu off, %zu not checked\n",
                              sourcePath.c_str(), source.events.size(), right, off, unchecked);
    result.anyOff = off > 0;
    return result;
}

}  // namespace kolvar::inspect
