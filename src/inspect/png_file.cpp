#include "inspect/png_file.h"

#include <spng.h>

namespace kolvar::inspect {

namespace {

constexpr std::uint8_t kBitDepth = 8;
// Subtitle pictures and the sheet are mostly flat rows: trying only these
// two filters per row encodes about a third faster than trying all five,
// and the files come out no larger.
constexpr int kRowFilters = SPNG_FILTER_CHOICE_SUB | SPNG_FILTER_CHOICE_UP;
// zlib level 3 instead of the default 6: for the pictures of a film about
// 40% less time for about 10% larger files; these are pictures to look at,
// not to keep.
constexpr int kCompressionLevel = 3;

}  // namespace

PngRowWriter::~PngRowWriter() { release(); }

void PngRowWriter::release() {
    if (context_ != nullptr) spng_ctx_free(context_);
    context_ = nullptr;
    output_.discard();
}

bool PngRowWriter::open(const std::string& path, std::uint32_t width, std::uint32_t height, Channels channels) {
    release();
    failed_ = true;
    return output_.open(path) && open(output_.stream(), width, height, channels);
}

bool PngRowWriter::open(std::FILE* file, std::uint32_t width, std::uint32_t height, Channels channels) {
    if (context_ != nullptr) spng_ctx_free(context_);
    failed_ = true;
    opaque_ = channels == Channels::OpaqueRgb;
    context_ = spng_ctx_new(SPNG_CTX_ENCODER);
    if (context_ == nullptr) return false;
    if (spng_set_png_file(context_, file) != 0) return false;
    spng_ihdr header{};
    header.width = width;
    header.height = height;
    header.bit_depth = kBitDepth;
    header.color_type = opaque_ ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    if (spng_set_ihdr(context_, &header) != 0) return false;
    if (spng_set_option(context_, SPNG_FILTER_CHOICE, kRowFilters) != 0) return false;
    if (spng_set_option(context_, SPNG_IMG_COMPRESSION_LEVEL, kCompressionLevel) != 0) return false;
    if (spng_encode_image(context_, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE) != 0)
        return false;
    failed_ = false;
    return true;
}

bool PngRowWriter::writeRow(std::span<const std::uint8_t> row) {
    if (failed_ || context_ == nullptr) return false;
    if (opaque_) {
        rgbRow_.resize(row.size() / 4 * 3);
        for (std::size_t in = 0, out = 0; out < rgbRow_.size(); in += 4, out += 3) {
            rgbRow_[out] = row[in];
            rgbRow_[out + 1] = row[in + 1];
            rgbRow_[out + 2] = row[in + 2];
        }
        row = rgbRow_;
    }
    // The last row ends the image: libspng answers SPNG_EOI then.
    const int result = spng_encode_row(context_, row.data(), row.size());
    if (result != 0 && result != SPNG_EOI) failed_ = true;
    return !failed_;
}

bool PngRowWriter::close() {
    if (context_ == nullptr) return false;
    spng_ctx_free(context_);
    context_ = nullptr;
    if (output_.stream() == nullptr) return !failed_;
    if (failed_) {
        output_.discard();
        return false;
    }
    return output_.commit();
}

namespace {

template <typename Target>
bool writeWholePicture(Target target, const RgbaImage& picture) {
    PngRowWriter writer;
    if (picture.width <= 0 || picture.height <= 0) return false;
    if (!writer.open(target, static_cast<std::uint32_t>(picture.width), static_cast<std::uint32_t>(picture.height)))
        return false;
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * 4;
    for (std::int32_t r = 0; r < picture.height; ++r)
        if (!writer.writeRow({picture.row(r), rowBytes})) return false;
    return writer.close();
}

}  // namespace

bool writeRgbaPng(const std::string& path, const RgbaImage& picture) { return writeWholePicture(path, picture); }

bool writeRgbaPng(std::FILE* file, const RgbaImage& picture) { return writeWholePicture(file, picture); }

}  // namespace kolvar::inspect
