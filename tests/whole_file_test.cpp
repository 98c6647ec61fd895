// Outputs that appear whole or not at all.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/whole_file.h"
#include "support/temp_dir.h"

namespace kolvar {
namespace {

using test::readFile;
using test::TempDir;

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Every name in the folder, sorted: a leftover temporary file shows here.
std::vector<std::string> namesIn(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

TEST(WholeFile, OutputChangesOnlyAtTheCommit) {
    TempDir dir;
    const std::string path = dir.write("film.sup", "old stream");
    chmod(path.c_str(), 0640);
    {
        WholeFileOutput output;
        ASSERT_TRUE(output.open(path));
        EXPECT_TRUE(output.write(bytesOf("new ")));
        EXPECT_EQ(std::fputs("stream", output.stream()), 1);  // what a C stream writer adds counts too
        EXPECT_EQ(readFile(path), "old stream");
        EXPECT_EQ(namesIn(dir).size(), 2u);  // the output and its temporary file
        EXPECT_TRUE(output.commit());
    }
    EXPECT_EQ(readFile(path), "new stream");
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"film.sup"});
    EXPECT_EQ(modeOf(path), 0640u) << "the replacement keeps the permissions of the file it replaced";

    EXPECT_TRUE(writeWholeFile(dir.file("new.sup"), bytesOf("fresh")));
    EXPECT_EQ(readFile(dir.file("new.sup")), "fresh");
}

TEST(WholeFile, DiscardedOrAbandonedOutputLeavesTheOldFile) {
    TempDir dir;
    const std::string path = dir.write("film.sup", "old stream");
    {
        WholeFileOutput output;
        ASSERT_TRUE(output.open(path));
        output.write(bytesOf("half"));
        output.discard();
        EXPECT_FALSE(output.commit()) << "nothing is left to commit";
    }
    {
        WholeFileOutput abandoned;  // an exception or an early return
        ASSERT_TRUE(abandoned.open(path));
        abandoned.write(bytesOf("half"));
    }
    {
        WholeFileOutput neverThere;
        ASSERT_TRUE(neverThere.open(dir.file("other.sup")));
    }
    EXPECT_EQ(readFile(path), "old stream");
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"film.sup"});
}

// A link is followed: its target gets the new bytes and the link stays,
// also when the target does not exist yet or the link is relative.
TEST(WholeFile, SymbolicLinksAreFollowedAndKept) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("store"));
    dir.write("store/real.sup", "old");
    std::filesystem::create_symlink("store/real.sup", dir.file("relative.sup"));
    std::filesystem::create_symlink(dir.file("relative.sup"), dir.file("chain.sup"));
    std::filesystem::create_symlink(dir.file("store/missing.sup"), dir.file("dangling.sup"));

    EXPECT_TRUE(writeWholeFile(dir.file("chain.sup"), bytesOf("new")));
    EXPECT_TRUE(writeWholeFile(dir.file("dangling.sup"), bytesOf("made")));

    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("chain.sup")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("relative.sup")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("dangling.sup")));
    EXPECT_EQ(readFile(dir.file("store/real.sup")), "new");
    EXPECT_EQ(readFile(dir.file("store/missing.sup")), "made");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("store")),
                            std::filesystem::directory_iterator()),
              2) << "no temporary file is left beside the target";
}

TEST(WholeFile, OutputsThatCannotBeWrittenAreRefusedBeforeAnythingIsCreated) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("folder.sup"));
    WholeFileOutput output;
    EXPECT_FALSE(output.open(dir.file("folder.sup")));
    EXPECT_FALSE(output.open(dir.file("no/such/folder/film.sup")));
    EXPECT_FALSE(output.write(bytesOf("x")));
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"folder.sup"});

    // Permissions do not stop the superuser, who may write anything.
    if (geteuid() == 0) GTEST_SKIP() << "read-only files are writable for root";
    const std::string readOnly = dir.write("kept.sup", "old");
    chmod(readOnly.c_str(), 0444);
    EXPECT_FALSE(output.open(readOnly));
    EXPECT_EQ(readFile(readOnly), "old");
}

// A device cannot be replaced by a file: it is written as it is.
TEST(WholeFile, DeviceIsWrittenInPlace) {
    WholeFileOutput output;
    ASSERT_TRUE(output.open("/dev/null"));
    EXPECT_TRUE(output.write(bytesOf("gone")));
    EXPECT_TRUE(output.commit());
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

}  // namespace
}  // namespace kolvar
