// Whole runs on one, two and eight threads must not be told apart: the same
// transcript (every text on its stream, every pause, in order), the same
// stream bytes and the same exit code, also when the output fails part-way.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console_events.h"
#include "driver/run.h"
#include "support/png_writer.h"
#include "support/recording_console.h"
#include "support/synthetic_pictures.h"
#include "support/temp_dir.h"

namespace kolvar {
namespace {

using test::eventWords;
using test::RecordingConsole;
using test::TempDir;
using test::TextStyle;

struct RunResult {
    int exitCode = -1;
    std::vector<std::string> events;
    std::optional<std::string> stream;  // the output file, when it exists
};

RunResult runWithThreads(const std::string& script, const std::string& output, const char* threads,
                         const char* layout = nullptr) {
    RecordingConsole console;
    std::vector<const char*> argv = {"kolvar", script.c_str()};
    if (layout != nullptr) argv.insert(argv.end(), {"--layout", layout});
    RunResult result;
    result.exitCode = runKolvar(static_cast<int>(argv.size()), argv.data(), console, {.threadsVariable = threads});
    result.events = eventWords(console);
    if (std::filesystem::exists(output)) result.stream = test::readFile(output);
    return result;
}

// One block of entries that meets every way of a subtitle: included, not
// loadable (missing, damaged), colour reduction, too many colours (key),
// too large to encode (key), forced, values carried over from the previous
// entry (an absent image, a time without milliseconds, an offset without
// its second number), pictures outside the video and times that overlap.
std::string scriptBlock(int minute) {
    const std::string at = "00:" + std::string(minute < 10 ? "0" : "") + std::to_string(minute) + ":";
    const auto entry = [&](const std::string& from, const std::string& rest) {
        return "  <subtitle starttime=\"" + at + from + "\" endtime=\"" + at + "59.500\" " + rest + " />\n";
    };
    return entry("01.000", "offset=\"100,900\" image=\"line.png\"") + entry("03.000", "image=\"missing.png\"") +
           entry("05.250", "view=\"forced\" image=\"rendered.png\"") + entry("07", "") +
           entry("09.000", "image=\"many.png\"") + entry("11.000", "image=\"broken.png\"") +
           entry("13.000", "image=\"busy.png\"") + entry("15.000", "offset=\"100\" image=\"frame.png\"") +
           entry("17.000", "view=\"forced\" image=\"line.png\"");
}

// More entries than two threads keep in flight, so the window fills.
constexpr int kBlocks = 4;
constexpr int kEntriesPerBlock = 9;
constexpr int kEntries = kBlocks * kEntriesPerBlock;

class WholeRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::writePng(dir_.file("line.png"), test::makeTextLine(300, 40, TextStyle::Plain)));
        ASSERT_TRUE(test::writePng(dir_.file("rendered.png"), test::makeTextLine(160, 40, TextStyle::Shadowed)));
        ASSERT_TRUE(test::writePng(dir_.file("many.png"), test::makeNoisePicture(20, 20, 300)));
        ASSERT_TRUE(test::writePng(dir_.file("busy.png"), test::makeNoisePicture(400, 100, 200)));
        ASSERT_TRUE(test::writePng(dir_.file("frame.png"),
                                   test::makeFullFrame(320, 180, 240, 30, TextStyle::Plain, 5)));
        dir_.write("broken.png", "\x89PNG\r\n\x1a\n not really");
        std::string script = "<kolvar resolution=\"320,180\" defaultoffset=\"20,140\">\n";
        for (int minute = 0; minute < kBlocks; ++minute) script += scriptBlock(minute);
        script_ = dir_.write("film.xml", script + "</kolvar>\n");
        output_ = dir_.file("film.sup");
    }

    RunResult run(const char* threads, const char* layout = nullptr) const {
        return runWithThreads(script_, output_, threads, layout);
    }

    TempDir dir_;
    std::string script_;
    std::string output_;
};

std::size_t countOf(const std::vector<std::string>& words, const std::string& part) {
    return static_cast<std::size_t>(std::count_if(words.begin(), words.end(), [&](const std::string& word) {
        return word.find(part) != std::string::npos;
    }));
}

TEST_F(WholeRun, AnyNumberOfThreadsGivesTheTranscriptAndStreamOfOne) {
    const RunResult one = run("1");
    // The script meets every case it is meant to.
    EXPECT_EQ(one.exitCode, 0);
    ASSERT_TRUE(one.stream.has_value());
    const auto perBlock = [](std::size_t count) { return count * kBlocks; };
    EXPECT_EQ(countOf(one.events, "out:Info: including subtitle"), perBlock(kEntriesPerBlock));
    EXPECT_EQ(countOf(one.events, " was included (bitmap: "), perBlock(5));
    EXPECT_EQ(countOf(one.events, "forced)\n"), perBlock(2));
    EXPECT_EQ(countOf(one.events, "err:beginning 1D learning"), perBlock(2));  // colour reductions
    // Warnings of every source: the entry's texts (decoded in script order),
    // the picture steps (on the threads) and the overlap check (committed
    // in script order), and the count at the end.
    EXPECT_EQ(countOf(one.events, "has no image; it shows the picture of the previous subtitle"), perBlock(1));
    EXPECT_EQ(countOf(one.events, "does not read as"), perBlock(2));
    EXPECT_EQ(countOf(one.events, "was skipped: "), perBlock(2));
    EXPECT_EQ(countOf(one.events, "does not fit inside the 320x180 video"), perBlock(3));
    EXPECT_EQ(countOf(one.events, "the stream's times go backwards there"), perBlock(4));
    EXPECT_EQ(one.events[one.events.size() - 3],
              "err:Warning: " + std::to_string(perBlock(4)) + " of " + std::to_string(kEntries) +
                  " subtitles were skipped\n");
    EXPECT_EQ(countOf(one.events, "out:Error: the png file \"many.png\" has more than 256 colors"), perBlock(1));
    EXPECT_EQ(countOf(one.events, "out:Error: subtitle picture is very complicated."), perBlock(1));
    EXPECT_EQ(countOf(one.events, "key"), perBlock(2));

    for (const char* threads : {"2", "8"}) {
        SCOPED_TRACE(threads);
        const RunResult many = run(threads);
        EXPECT_EQ(many.exitCode, one.exitCode);
        EXPECT_EQ(many.events, one.events);
        EXPECT_EQ(many.stream, one.stream);
    }
}

// Lowers this process's file size limit for the life of the guard; a write
// beyond it then fails (EFBIG) instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    sighandler_t previousHandler_ = SIG_DFL;
};

// The number in the last "including" line.
int lastIncludedNumber(const std::vector<std::string>& words) {
    const std::string head = "out:Info: including subtitle ";
    for (auto word = words.rbegin(); word != words.rend(); ++word)
        if (word->rfind(head, 0) == 0) return std::stoi(word->substr(head.size()));
    return 0;
}

TEST_F(WholeRun, OutputFailingPartWayStopsAtTheSameSubtitleOnAnyNumberOfThreads) {
    const RunResult whole = run("1");
    ASSERT_TRUE(whole.stream.has_value());

    std::vector<RunResult> failed;
    {
        const FileSizeLimit limit(whole.stream->size() / 2);
        for (const char* threads : {"1", "2", "8"}) failed.push_back(run(threads));
    }
    const RunResult& one = failed[0];
    EXPECT_EQ(one.exitCode, 1);
    EXPECT_EQ(one.stream, whole.stream);  // the previous stream stays, never an incomplete one

    // Everything up to the failing subtitle's bytes, as in the whole run;
    // then the error and its key, and nothing of any later subtitle.
    const int failing = lastIncludedNumber(one.events);
    ASSERT_GT(failing, 0);
    ASSERT_LT(failing, kEntries);
    const std::string includedLine = "out:Info: subtitle " + std::to_string(failing) + " was included";
    const auto cut = std::find_if(whole.events.begin(), whole.events.end(),
                                  [&](const std::string& word) { return word.rfind(includedLine, 0) == 0; });
    ASSERT_NE(cut, whole.events.end());
    std::vector<std::string> expected(whole.events.begin(), cut);
    expected.push_back("out:Error: the sup file \"" + output_ + "\" could not be written\n");
    expected.push_back("err:Warning: the sup file \"" + output_ + "\": File too large\n");
    expected.push_back("key");
    EXPECT_EQ(one.events, expected);

    for (std::size_t k = 1; k < failed.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(failed[k].exitCode, one.exitCode);
        EXPECT_EQ(failed[k].events, one.events);
        EXPECT_EQ(failed[k].stream, one.stream);
    }
}

// The compliant layout takes the subtitles in order and lays out their
// times across them (the overlapping ones are cut short): the same on any
// number of threads, also when the output fails part-way, which leaves the
// previous stream as it was.
TEST_F(WholeRun, TheCompliantLayoutIsTheSameOnAnyNumberOfThreads) {
    const RunResult one = run("1", "compliant");
    EXPECT_EQ(one.exitCode, 0);
    ASSERT_TRUE(one.stream.has_value());
    EXPECT_EQ(countOf(one.events, "as the compliant layout shows one subtitle at a time"), std::size_t{4 * kBlocks});  // four of five in each block
    for (const char* threads : {"2", "8"}) {
        SCOPED_TRACE(threads);
        const RunResult many = run(threads, "compliant");
        EXPECT_EQ(many.exitCode, one.exitCode);
        EXPECT_EQ(many.events, one.events);
        EXPECT_EQ(many.stream, one.stream);
    }

    std::vector<RunResult> failed;
    {
        const FileSizeLimit limit(one.stream->size() / 2);
        for (const char* threads : {"1", "2", "8"}) failed.push_back(run(threads, "compliant"));
    }
    EXPECT_EQ(failed[0].exitCode, 1);
    EXPECT_EQ(failed[0].stream, one.stream);
    ASSERT_GE(failed[0].events.size(), 3u);
    const std::vector<std::string> end(failed[0].events.end() - 3, failed[0].events.end());
    EXPECT_EQ(end, (std::vector<std::string>{"out:Error: the sup file \"" + output_ + "\" could not be written\n",
                                             "err:Warning: the sup file \"" + output_ + "\": File too large\n",
                                             "key"}));
    for (std::size_t k = 1; k < failed.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(failed[k].exitCode, failed[0].exitCode);
        EXPECT_EQ(failed[k].events, failed[0].events);
        EXPECT_EQ(failed[k].stream, failed[0].stream);
    }
}

TEST_F(WholeRun, UnusableThreadSettingEndsTheRunBeforeAnyFileIsTouched) {
    const RunResult result = run("0");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(result.stream.has_value());
    ASSERT_FALSE(result.events.empty());
    EXPECT_EQ(result.events.back(),
              "out:Error: KOLVAR_THREADS is \"0\"; it must be a number of threads from 1 to 1024\n");
    EXPECT_EQ(countOf(result.events, "parsing xml"), 0u);  // the script was never read
    EXPECT_EQ(countOf(result.events, "key") + countOf(result.events, "wait:"), 1u);  // the banner's wait only
}

}  // namespace
}  // namespace kolvar
