// Outputs that appear whole or not at all. The bytes go to a temporary file
// beside the output, which replaces the output only once everything has
// been written; a run that fails, or is interrupted, leaves whatever stood
// at the output path as it was.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "platform/byte_sink.h"

namespace kolvar {

class WholeFileOutput final : public ByteSink {
public:
    WholeFileOutput() = default;
    // An output neither committed nor discarded is discarded.
    ~WholeFileOutput() override;
    WholeFileOutput(const WholeFileOutput&) = delete;
    WholeFileOutput& operator=(const WholeFileOutput&) = delete;

    // Checks that the output can be written and creates the temporary file.
    // A symbolic link at the path is followed: its target is what gets
    // replaced, and the link stays. False, with nothing created, when the
    // output could not be written: an existing file that may not be
    // written, a directory, a folder where no file can be created.
    bool open(const std::string& path);

    bool write(std::span<const std::uint8_t> bytes) override;
    // The temporary file as a C stream, for writers that take one (libspng).
    // What they write counts like write(); null when not open.
    std::FILE* stream() const { return file_; }

    // Flushes and syncs the temporary file and renames it over the output.
    // False when any byte could not be stored: the temporary file is then
    // removed and the output is as it was.
    bool commit();
    // Removes the temporary file; the output stays as it was.
    void discard();
    // Why open, a write or commit failed: the errno of the first failure
    // (EISDIR for a directory); 0 when nothing failed or the system gave
    // no reason.
    int error() const { return error_; }

private:
    void fail();  // keeps errno as the reason, unless an earlier failure gave one

    std::FILE* file_ = nullptr;
    std::string target_;     // where the output ends up, links followed
    std::string temporary_;  // empty when writing in place
    bool failed_ = false;
    int error_ = 0;
};

// Writes bytes as a whole file at path, as above. False when the output
// could not be opened or written; it is then as it was.
bool writeWholeFile(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace kolvar
