// Writing a film's display sets from encoded pictures: the classic layout
// (two display sets per subtitle, fixed offsets) against the compliant
// one (grouping into epochs, planning every set against the decoding
// model and the coded-data feed). Encoding is left out: it is the same for
// both.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_pictures.h"
#include "pgs/compliant_writer.h"
#include "pgs/display_set_writer.h"
#include "pgs/rle_encoder.h"
#include "support/first_seen_palette.h"

namespace kolvar {
namespace {

// Counts the bytes and keeps none: the writers' own work is measured, not
// a growing buffer's.
class CountingSink final : public ByteSink {
public:
    bool write(std::span<const std::uint8_t> bytes) override {
        count_ += bytes.size();
        return true;
    }
    std::size_t count() const { return count_; }

private:
    std::size_t count_ = 0;
};

constexpr int kSubtitles = 1500;
// Two seconds apart and shown for 1.5: every subtitle an epoch of its own.
constexpr std::int64_t kApartTicks = 180000;
constexpr std::int64_t kShownTicks = 135000;
// Back to back, a frame at 23.976 apart: one epoch for the whole film.
constexpr std::int64_t kFrameTicks = 3754;

struct Encoded {
    Palette palette;
    std::unique_ptr<RleBitmap> bitmap = std::make_unique<RleBitmap>();
};

const Encoded& encodedLine() {
    static const Encoded encoded = [] {
        Encoded e;
        e.palette = test::firstSeenPalette(bench::textLine());
        encodeRle(bench::textLine(), e.palette, *e.bitmap);
        return e;
    }();
    return encoded;
}

void BM_WriteFilm_Classic(benchmark::State& state) {
    const Encoded& line = encodedLine();
    const RgbaImage& picture = bench::textLine();
    for (auto _ : state) {
        CountingSink sink;
        for (int k = 0; k < kSubtitles; ++k) {
            const ShownObject object{0, 1, 160, 900, picture.width, picture.height, line.bitmap.get()};
            const ShownPictures shown{1920, 1080, false, {&object, 1}};
            const std::int64_t start = kApartTicks * (k + 1);
            writeDisplaySets(sink, presentationTimesAt(start, start + kShownTicks), shown, line.palette,
                             PaletteColours::Limited709);
        }
        benchmark::DoNotOptimize(sink.count());
    }
    state.SetItemsProcessed(state.iterations() * kSubtitles);
    state.counters["codeBytes"] = line.bitmap->byteCount;
}

void compliantFilm(benchmark::State& state, std::int64_t apart, std::int64_t shown) {
    const Encoded& line = encodedLine();
    const RgbaImage& picture = bench::textLine();
    const auto* code = line.bitmap->data.data();
    for (auto _ : state) {
        CountingSink sink;
        CompliantWriter writer(1920, 1080, PaletteColours::Limited709);
        for (int k = 0; k < kSubtitles; ++k) {
            CompliantSubtitle s;
            s.number = k + 1;
            s.startTicks = kApartTicks + apart * k;
            s.endTicks = s.startTicks + shown;
            s.palette = line.palette;
            s.objects.push_back({160, 900, picture.width, picture.height,
                                 std::vector<std::uint8_t>(code, code + line.bitmap->byteCount), false});
            writer.add(std::move(s), sink);
        }
        writer.finish(sink);
        benchmark::DoNotOptimize(sink.count());
        benchmark::DoNotOptimize(writer.takeChanges());
    }
    state.SetItemsProcessed(state.iterations() * kSubtitles);
}

void BM_WriteFilm_Compliant(benchmark::State& state) { compliantFilm(state, kApartTicks, kShownTicks); }
void BM_WriteFilm_CompliantBackToBack(benchmark::State& state) { compliantFilm(state, kFrameTicks, kFrameTicks); }

BENCHMARK(BM_WriteFilm_Classic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteFilm_Compliant)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteFilm_CompliantBackToBack)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kolvar
