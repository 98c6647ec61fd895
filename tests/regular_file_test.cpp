// Reading an input file whole: regular files only, within a limit, and the
// system's reason kept when it cannot be read.
#include "platform/regular_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kolvar::test {
namespace {

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

TEST(ReadRegularFile, ReadsTheWholeFileUpToAndIncludingItsLimit) {
    TempDir dir;
    const std::string text(70000, 'k');  // more than one read ahead
    const std::string path = dir.write("whole", text);
    for (const std::size_t limit : {text.size(), text.size() + 1, std::size_t{1} << 30}) {
        const FileContents contents = readRegularFile(path.c_str(), limit);
        EXPECT_EQ(contents.status, FileReadStatus::Read) << limit;
        EXPECT_EQ(contents.bytes, bytesOf(text)) << limit;
        EXPECT_EQ(contents.error, 0);
    }
    const FileContents empty = readRegularFile(dir.write("empty", "").c_str(), 0);
    EXPECT_EQ(empty.status, FileReadStatus::Read);
    EXPECT_TRUE(empty.bytes.empty());
}

TEST(ReadRegularFile, ReadsOnPastTheSizeAFileClaims) {
    // Files of /proc claim no size and hold text all the same.
    const FileContents contents = readRegularFile("/proc/self/status", 1 << 20);
    ASSERT_EQ(contents.status, FileReadStatus::Read);
    EXPECT_EQ(std::string(contents.bytes.begin(), contents.bytes.begin() + 5), "Name:");
}

TEST(ReadRegularFile, SaysWhyAFileCannotBeRead) {
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // no writer: a read would wait forever
    const std::string large = dir.write("large", "12345");
    struct Case {
        std::string path;
        std::size_t limit;
        FileReadStatus status;
        std::string reason;
    };
    std::vector<Case> cases = {
        {dir.file("missing"), 100, FileReadStatus::CannotOpen, "No such file or directory"},
        {dir.path().string(), 100, FileReadStatus::NotRegularFile, "Is a directory"},
        {fifo, 100, FileReadStatus::NotRegularFile, "not a regular file"},
        {"/dev/null", 100, FileReadStatus::NotRegularFile, "not a regular file"},
        {large, 4, FileReadStatus::TooLarge, "File too large"},
    };
    // A sysfs attribute states a page and holds a line.
    const std::string shortFile = "/sys/kernel/mm/transparent_hugepage/enabled";
    if (::access(shortFile.c_str(), R_OK) == 0)
        cases.push_back({shortFile, 100000, FileReadStatus::ReadFailed, "it ended before the size it stated"});
    for (const Case& c : cases) {
        const FileContents contents = readRegularFile(c.path.c_str(), c.limit);
        EXPECT_EQ(contents.status, c.status) << c.path;
        EXPECT_EQ(fileReadReason(contents), c.reason) << c.path;
        EXPECT_TRUE(contents.bytes.empty()) << c.path;
    }
}

}  // namespace
}  // namespace kolvar::test
