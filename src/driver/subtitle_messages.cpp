#include "driver/subtitle_messages.h"

#include "platform/console.h"

namespace kolvar {

namespace {

// The number the "very complicated" message has always shown for a picture
// in one object segment. The limit applied is kMaxRleBytes; the message
// keeps its wording.
constexpr int kStatedRleLimit = 65537;

// The bound the message states: the one it always stated, or, for a
// picture that may be split, the first size that is refused.
std::int32_t statedLimitOf(const RleBitmap& bitmap) {
    return bitmap.maxBytes == kMaxRleBytes ? kStatedRleLimit : bitmap.maxBytes + 1;
}

// Appends value as printf's "%0<width>d" does: at least width characters,
// the sign first and zeros after it.
void appendPadded(std::string& text, std::int32_t value, int width) {
    const bool negative = value < 0;
    std::uint32_t magnitude = negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) text += '-';
    for (int pad = width - count - (negative ? 1 : 0); pad > 0; --pad) text += '0';
    while (count > 0) text += digits[--count];
}

void appendClockTime(std::string& text, const ClockTime& time) {
    appendPadded(text, time.hours, 0);
    text += ':';
    appendPadded(text, time.minutes, 2);
    text += ':';
    appendPadded(text, time.seconds, 2);
    text += '.';
    appendPadded(text, time.millis, 3);
}

}  // namespace

// Built by hand rather than with printf: this line is printed for every
// entry of a long script.
std::string includingLine(std::int32_t number, const ClockTime& start, const ClockTime& end, bool forced) {
    std::string line = "Info: including subtitle ";
    line.reserve(80);
    appendPadded(line, number, 0);
    line += "... (";
    appendClockTime(line, start);
    line += " - ";
    appendClockTime(line, end);
    line += forced ? " forced)\n" : ")\n";
    return line;
}

std::string clockTimeText(const ClockTime& time) {
    std::string text;
    appendClockTime(text, time);
    return text;
}

void reportReduction(const PaletteResult& result, Console& console) {
    if (!result.reduction) return;
    printErr(console, "beginning 1D learning: initial radius=%d\n", result.reduction->initialRadius);
    printErr(console, "finished 1D learning: final alpha=%f !\n", static_cast<double>(result.reduction->finalAlpha));
}

bool reportSharedPalette(const PaletteResult& result, const std::array<std::string_view, 2>& names,
                         const std::array<const RgbaImage*, 2>& images, Console& console) {
    reportReduction(result, console);
    const std::string first(names[0]);
    const std::string second(names[1]);
    if (result.status == PaletteStatus::TooManyColours) {
        printOut(console, "Error: the png files \"%s\" and \"%s\" have more than %d colors together\n",
                 first.c_str(), second.c_str(), kMaxPaletteColours);
        return false;
    }
    printOut(console, "Info: the png files \"%s\" and \"%s\" have %d color(s) together; sizes: %dx%d and %dx%d\n",
             first.c_str(), second.c_str(), result.colourCount, images[0]->width, images[0]->height,
             images[1]->width, images[1]->height);
    return true;
}

bool reportPalette(const PaletteResult& result, std::string_view imageName, const RgbaImage& image,
                   Console& console) {
    reportReduction(result, console);
    const std::string name(imageName);
    if (result.status == PaletteStatus::TooManyColours) {
        printOut(console, "Error: the png file \"%s\" has more than %d colors\n", name.c_str(), kMaxPaletteColours);
        console.keyPause();
        return false;
    }
    printOut(console, "Info: the png file \"%s\" has %d color(s); size: %dx%d\n", name.c_str(), result.colourCount,
             image.width, image.height);
    return true;
}

bool reportBitmap(RleStatus status, const RleBitmap& bitmap, std::int32_t number, Console& console) {
    if (status == RleStatus::TooLarge) {
        printOut(console, "Error: subtitle picture is very complicated. (%d byte)\n", bitmap.byteCount);
        printOut(console, "       It should be less than %d bytes.\n", statedLimitOf(bitmap));
        // Said before the pause, so that it is read while the run waits.
        if (bitmap.maxBytes < kMaxSplitRleBytes && bitmap.byteCount <= kMaxSplitRleBytes)
            printErr(console,
                     "Warning: subtitle %d: split objects (objects=\"split\" in the kolvar tag, or --objects split) "
                     "would keep this picture, its %d bytes of code continued over several object segments\n",
                     number, bitmap.byteCount);
        console.keyPause();
    }
    return status == RleStatus::Encoded;
}

}  // namespace kolvar
