// The whole run in-process, over a script and one picture cut from the
// input: the script is the bytes before the first zero byte, the picture
// (chunk checksums made good) the bytes after it, stored as p.png beside
// the script. In inputs of odd length a stream from an earlier run is
// already where the output goes.
//
// Checks: a run that stops early ends with exit code 1, leaves no stream,
// and one that was there before stays as it was; a run that goes to
// "Complete !" leaves a stream of whole subtitles, each eight well-formed
// segments, one per "was included" line, and ends with 1 only when it
// included none, leaving the earlier stream (or none) as it was then. A
// script that may ask for the compliant layout, whose display sets are laid
// out across subtitles, is held to one shown display set per subtitle
// included and not left out afterwards.
// No temporary file is ever left beside the output.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run.h"
#include "fuzz_check.h"
#include "inspect/inspection.h"
#include "pgs_checks.h"
#include "platform/console.h"
#include "png_checksums.h"
#include "support/temp_dir.h"

namespace kolvar::fuzzing {
namespace {

// Says nothing and never waits; counts the lines the checks rely on.
class TallyConsole final : public Console {
public:
    void out(std::string_view text) override {
        if (text.starts_with("Info: subtitle ") && text.find(" was included ") != std::string_view::npos)
            ++included;
        if (text == "Complete !\n") completed = true;
    }
    void err(std::string_view text) override {
        // A subtitle said to be included that the compliant writer left out.
        if (text.find("; it is left out of the stream\n") != std::string_view::npos) --included;
    }
    void waitMs(int) override {}
    void keyPause() override {}

    int included = 0;
    bool completed = false;
};

// The number of subtitles in a stream that must hold nothing else.
int countSubtitles(const std::string& bytes) {
    std::span<const std::uint8_t> stream(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    int count = 0;
    while (!stream.empty()) {
        FUZZ_CHECK(readSubtitleSegments(stream).has_value());
        ++count;
    }
    return count;
}

// The display sets of a stream that show a subtitle.
int countShown(const std::string& bytes) {
    const std::span<const std::uint8_t> stream(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    const inspect::Inspection inspection = inspect::inspectStream(stream, {});
    return static_cast<int>(std::count_if(inspection.sets.begin(), inspection.sets.end(),
                                          [](const inspect::DisplaySetRecord& set) { return set.shown(); }));
}

}  // namespace
}  // namespace kolvar::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kolvar;
    const std::span<const std::uint8_t> input(data, size);
    const std::size_t cut = std::string_view(reinterpret_cast<const char*>(data), size).find('\0');
    const std::span<const std::uint8_t> script = input.first(std::min(cut, size));
    std::vector<std::uint8_t> picture;
    if (cut < size) picture.assign(input.begin() + static_cast<std::ptrdiff_t>(cut) + 1, input.end());
    fuzzing::makeChunkChecksumsGood(picture);

    const test::TempDir directory;
    const std::string scriptPath =
        directory.write("s.xml", std::string_view(reinterpret_cast<const char*>(script.data()), script.size()));
    directory.write("p.png", std::string_view(reinterpret_cast<const char*>(picture.data()), picture.size()));
    const std::string outputPath = directory.file("s.sup");
    const std::string earlier = "an earlier stream";
    const bool hadOutput = size % 2 == 1;
    if (hadOutput) directory.write("s.sup", earlier);

    fuzzing::TallyConsole console;
    const char* const argv[] = {"kolvar", scriptPath.c_str(), nullptr};
    const int exitCode = runKolvar(2, argv, console);

    FUZZ_CHECK(exitCode == 0 || exitCode == 1);
    if (!console.completed) {
        // Stopped early (the script failed): nothing written, nothing lost.
        FUZZ_CHECK(exitCode == 1 && console.included == 0);
        if (hadOutput)
            FUZZ_CHECK(test::readFile(outputPath) == earlier);
        else
            FUZZ_CHECK(!std::filesystem::exists(outputPath));
        return 0;
    }
    // Only the script, the picture and the output, if any.
    FUZZ_CHECK(std::distance(std::filesystem::directory_iterator(directory.path()), {}) <= 3);
    // A run that went to its end fails only when its script had subtitles
    // and none of them could be included; the output is then as it was.
    if (exitCode == 1) {
        FUZZ_CHECK(console.included == 0);
        if (hadOutput)
            FUZZ_CHECK(test::readFile(outputPath) == earlier);
        else
            FUZZ_CHECK(!std::filesystem::exists(outputPath));
        return 0;
    }
    FUZZ_CHECK(std::filesystem::exists(outputPath));
    const bool mayBeCompliant =
        std::string_view(reinterpret_cast<const char*>(script.data()), script.size()).find(" layout=\"compliant\"") !=
        std::string_view::npos;
    if (mayBeCompliant)
        FUZZ_CHECK(fuzzing::countShown(test::readFile(outputPath)) == console.included);
    else
        FUZZ_CHECK(fuzzing::countSubtitles(test::readFile(outputPath)) == console.included);
    return 0;
}
