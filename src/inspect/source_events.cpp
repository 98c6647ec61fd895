/*
 * Reads the source a stream was made from and turns each subtitle into a SourceEvent with its PTS
 * ticks, position and decoded picture. readSourceEvents makes the path absolute and chooses the
 * reader from the file's head: BDN XML when it starts with a BDN root, a script otherwise. Picture
 * names are taken relative to the source's directory. Either reader leaves events empty and fills
 * error when the source cannot be read. An event whose picture fails to load is kept with loaded
 * false.
 */
#include "inspect/source_events.h"

#include <memory>

#include "bdn/bdn_reader.h"
#include "bdn/events.h"
#include "image/image_loader.h"
#include "image/picture_pair.h"
#include "pgs/display_set_writer.h"
#include "platform/paths.h"
#include "script/entry_decoding.h"
#include "script/script_options.h"
#include "script/script_reader.h"

namespace kolvar::inspect {

namespace {

// The script reader speaks for itself; here only its result counts.
class QuietConsole final : public Console {
public:
    // Every console call is discarded, so loading a script prints nothing and never waits for a
    // key.
    void out(std::string_view) override {}
    void err(std::string_view) override {}
    void waitMs(int) override {}
    void keyPause() override {}
};

bool loadPlaced(const std::string& path, std::int32_t x, std::int32_t y, PlacedImage& placed) {
    placed.x = x;
    placed.y = y;
    // The position is set even when decoding fails, and only a Decoded status counts as loaded.
    return loadImage(path.c_str(), placed.image) == PngStatus::Decoded;
}

SourceEvents fromBdn(const std::string& path, std::string_view directory) {
    SourceEvents source;
    bdn::Document document;
    const bdn::ReadResult read = bdn::readBdnFile(path.c_str(), document);
    // A malformed file is reported with its line, column and reason; any other failure gets one
    // general message.
    if (read.status != bdn::ReadStatus::Read) {
        source.error = read.status == bdn::ReadStatus::Malformed
                           ? formatText("line %lld, column %lld: %s", static_cast<long long>(read.line),
                                        static_cast<long long>(read.column), read.reason.c_str())
                           : "it cannot be read as BDN XML";
        return source;
    }
    const bdn::FormatResult format = bdn::decodeFormat(document);
    if (!format.format) {
        source.error = "its Format cannot be used";
        return source;
    }
    for (const bdn::TimedEvent& event : bdn::planEvents(document, *format.format).events) {
        SourceEvent& expected = source.events.emplace_back();
        expected.number = event.number;
        // Start and end frames become ticks at the format's frame rate.
        expected.startTicks = bdn::ticksOfFrame(event.startFrame, *format.format->rate);
        expected.endTicks = bdn::ticksOfFrame(event.endFrame, *format.format->rate);
        std::vector<PlacedImage> pictures(event.pictures.size());
        expected.loaded = true;
        for (std::size_t k = 0; k < event.pictures.size(); ++k) {
            const bdn::PlacedPicture& placed = event.pictures[k];
            // A name that starts with '/' is used as it is, and any other name is joined onto the
            // source's directory.
            const std::string picturePath =
                placed.fileName.starts_with('/') ? placed.fileName : std::string(directory) + placed.fileName;
            // loadPlaced runs before the && so that every picture is tried and named even after an
            // earlier one failed.
            expected.loaded = loadPlaced(picturePath, placed.x, placed.y, pictures[k]) && expected.loaded;
            expected.name += (k == 0 ? "" : " + ") + placed.fileName;
        }
        // An event with any unreadable picture keeps its times and name but no picture or
        // position.
        if (!expected.loaded) continue;
        // Two pictures are drawn into one over their bounding box, while a single picture is moved
        // in as it is.
        PlacedImage shown = pictures.size() == 2 ? drawOver(pictures[0], pictures[1]) : std::move(pictures[0]);
        expected.x = shown.x;
        expected.y = shown.y;
        expected.picture = std::move(shown.image);
    }
    return source;
}

SourceEvents fromScript(const std::string& path, std::string_view directory) {
    SourceEvents source;
    ScriptSettings settings;
    auto table = std::make_unique<SubtitleTable>();
    QuietConsole quiet;
    if (!loadScript(path.c_str(), settings, *table, quiet)) {
        source.error = "it cannot be read as a script";
        return source;
    }
    decodeSettings(settings);
    // An option the converter would have refused keeps its default here:
    // such a script made no stream to check against.
    (void)decodeOptions(settings);
    // The script's own timing option picks between exact and stretched ticks.
    const TickClock clock =
        settings.options.timing == TimingOption::Exact ? TickClock::Exact : TickClock::Stretched;
    DecodedEntry decoded;
    // Entries are numbered from 1 up to entryCount, and each gives one event whether or not its
    // picture loads.
    for (std::int32_t number = 1; number <= table->entryCount(); ++number) {
        decodeEntry(table->entry(number), settings, directory, decoded);
        SourceEvent& expected = source.events.emplace_back();
        expected.number = number;
        const PresentationTimes times = computePresentationTimes(decoded.startMs, decoded.endMs, clock);
        expected.startTicks = times.startTicks;
        expected.endTicks = times.endTicks;
        expected.x = decoded.x;
        expected.y = decoded.y;
        expected.name = decoded.imageName.c_str();
        // As the converter looks for it: behind the script's directory
        // first, an absolute name as it is where nothing stands there.
        const bool absolute = decoded.imageName.view().starts_with('/') && !pathExists(decoded.imagePath.c_str());
        PlacedImage placed;
        expected.loaded = loadPlaced(absolute ? decoded.imageName.c_str() : decoded.imagePath.c_str(), decoded.x,
                                     decoded.y, placed);
        expected.picture = std::move(placed.image);
    }
    return source;
}

}  // namespace

SourceEvents readSourceEvents(const std::string& path) {
    const std::string absolute = absolutePath(path);
    const std::string_view directory = splitPath(absolute).directory;
    // Only the file's head is read to decide the format, and anything that does not start with a
    // BDN root is treated as a script.
    if (bdn::startsWithBdnRoot(bdn::readFileHead(absolute.c_str()))) return fromBdn(absolute, directory);
    return fromScript(absolute, directory);
}

}  // namespace kolvar::inspect
