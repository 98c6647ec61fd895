/*
 * Makes a fresh directory under the system temporary path with mkdtemp and removes it with all its
 * contents when destroyed; file paths are joined with a slash.
 */
#include "support/temp_directory.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace kolvar::testing {

TempDirectory::TempDirectory() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::string pattern = (base / "kolvar-XXXXXX").string();
    // mkdtemp needs a writable, null-terminated buffer, so the pattern is copied into one.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("cannot create a temporary directory");
    path_ = buffer.data();
}

TempDirectory::~TempDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDirectory::file(const std::string& name) const { return path_ + "/" + name; }

}  // namespace kolvar::testing
