// An interrupt during a run, in-process: the run ends at its next safe
// point, the output stays as it was and the exit code names the signal.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run.h"
#include "platform/interrupt.h"
#include "support/recording_console.h"
#include "support/temp_dir.h"

namespace kolvar {
namespace {

using test::readFile;
using test::RecordingConsole;
using test::TempDir;

// Records like RecordingConsole and asks for a stop once `trigger` has
// been said on standard output.
class InterruptingConsole final : public Console {
public:
    InterruptingConsole(InterruptSource& source, std::string trigger, int signalNumber)
        : source_(source), trigger_(std::move(trigger)), signal_(signalNumber) {}
    void out(std::string_view text) override {
        record_.out(text);
        if (!trigger_.empty() && text.find(trigger_) != std::string_view::npos) source_.request(signal_);
    }
    void err(std::string_view text) override { record_.err(text); }
    void waitMs(int milliseconds) override { record_.waitMs(milliseconds); }
    void keyPause() override { record_.keyPause(); }
    const RecordingConsole& record() const { return record_; }

private:
    RecordingConsole record_;
    InterruptSource& source_;
    std::string trigger_;
    int signal_;
};

std::string filmOfSubtitles(int count) {
    std::string script = "<kolvar>\n";
    for (int k = 0; k < count; ++k)
        script += "<subtitle starttime=\"00:00:0" + std::to_string(k) + ".000\" endtime=\"00:00:0" +
                  std::to_string(k) + ".500\" image=\"sub00000.png\" />\n";
    return script + "</kolvar>\n";
}

struct Case {
    std::string trigger;  // what the run says just before the interrupt
    int signalNumber;
    int threads;
};

TEST(Interrupt, RunEndsWithTheSignalsCodeAndLeavesTheOutputAsItWas) {
    const std::vector<Case> cases = {
        {"Info: loading xml completed", SIGINT, 1},           // before the output is opened
        {"Info: including subtitle 2...", SIGTERM, 1},        // between subtitles
        {"Info: subtitle 1 was included", SIGHUP, 4},         // pictures prepared on threads
        {"Info: subtitle 6 was included", SIGINT, 4},         // after the last subtitle, before the rename
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::filesystem::copy_file(std::string(KOLVAR_SOURCE_DIR) + "/examples/sub00000.png",
                                   dir.file("sub00000.png"));
        const std::string script = dir.write("film.xml", filmOfSubtitles(6));
        const std::string output = dir.write("film.sup", "the previous stream");

        InterruptSource source;
        InterruptingConsole console(source, c.trigger, c.signalNumber);
        const char* argv[] = {"kolvar", script.c_str()};
        const int code = runKolvar(2, argv, console, {.onlineCpus = c.threads, .interrupt = &source});

        EXPECT_EQ(code, 128 + c.signalNumber) << c.trigger;
        EXPECT_EQ(readFile(output), "the previous stream") << c.trigger;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3) << "a temporary file is left";
        const std::string err = console.record().errText();
        EXPECT_EQ(err, "Error: interrupted; " + output + " was left as it was\n") << c.trigger;
        EXPECT_EQ(console.record().outText().find("Complete !"), std::string::npos) << c.trigger;
    }
}

// Once the new stream is in place there is nothing to take back: an
// interrupt in the closing wait only cuts it short.
TEST(Interrupt, AfterTheStreamIsInPlaceOnlyTheExitCodeTellsIt) {
    TempDir dir;
    std::filesystem::copy_file(std::string(KOLVAR_SOURCE_DIR) + "/examples/sub00000.png", dir.file("sub00000.png"));
    const std::string script = dir.write("film.xml", filmOfSubtitles(1));
    InterruptSource source;
    InterruptingConsole console(source, "Complete !", SIGINT);
    const char* argv[] = {"kolvar", script.c_str()};
    EXPECT_EQ(runKolvar(2, argv, console, {.interrupt = &source}), 128 + SIGINT);
    EXPECT_EQ(console.record().errText(), "");
    EXPECT_GT(readFile(dir.file("film.sup")).size(), 0u);

    // A stop asked for before the arguments are known has no output to name.
    InterruptSource early;
    early.request(SIGTERM);
    early.request(SIGINT);  // the first request counts
    RecordingConsole quiet;
    EXPECT_EQ(runKolvar(2, argv, quiet, {.interrupt = &early}), 128 + SIGTERM);
    EXPECT_EQ(quiet.errText(), "Error: interrupted\n");
    EXPECT_EQ(quiet.outText().find("parsing"), std::string::npos);
}

}  // namespace
}  // namespace kolvar
