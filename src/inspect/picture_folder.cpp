#include "inspect/picture_folder.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "inspect/clock.h"
#include "inspect/png_file.h"
#include "platform/console.h"

namespace kolvar::inspect {

namespace {

// Picture names have at least this many digits.
constexpr std::size_t kMinNameDigits = 4;
constexpr std::string_view kPictureSuffix = ".png";

std::size_t nameDigits(std::size_t count) {
    std::size_t digits = 1;
    for (; count >= 10; count /= 10) ++digits;
    return std::max(digits, kMinNameDigits);
}

}  // namespace

bool isNumberedPictureName(const std::string& name) {
    if (name.size() < kMinNameDigits + kPictureSuffix.size() || !name.ends_with(kPictureSuffix)) return false;
    return std::all_of(name.begin(), name.end() - static_cast<std::ptrdiff_t>(kPictureSuffix.size()),
                       [](char c) { return c >= '0' && c <= '9'; });
}

PictureFolder::PictureFolder(std::string directory) : directory_(std::move(directory)) {}

PictureFolder::~PictureFolder() { removeStaged(); }

bool PictureFolder::fail(int error) {
    if (reason_.empty()) reason_ = error != 0 ? std::strerror(error) : "the PNG encoder failed";
    removeStaged();
    return false;
}

void PictureFolder::removeStaged() {
    for (const Staged& picture : staged_)
        if (!picture.path.empty()) std::remove(picture.path.c_str());
    staged_.clear();
}

bool PictureFolder::add(std::uint32_t pts, const RgbaImage& picture) {
    if (!reason_.empty()) return false;
    if (staged_.empty() && !createDirectory()) return false;
    // Hidden, and never a numbered name: a run that is cut short leaves no
    // picture that looks like one of its results.
    const std::string path = (std::filesystem::path(directory_) /
                              formatText(".kolvar-inspect-%ld-%zu.png", static_cast<long>(::getpid()), staged_.size()))
                                 .string();
    // Written in place: the name is new ("x" fails on an existing file), and
    // the picture takes its real name only once it is complete.
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "wbx");
    if (file == nullptr) return fail(errno);
    staged_.push_back({pts, path});
    const bool written = writeRgbaPng(file, picture);
    const int error = errno;
    if (std::fclose(file) != 0 || !written) return fail(written ? errno : error);
    return true;
}

bool PictureFolder::createDirectory() {
    std::error_code error;
    std::filesystem::create_directories(directory_, error);
    return !error || fail(error.value());
}

bool PictureFolder::publish() {
    if (!reason_.empty()) return false;
    // A stream that shows nothing still leaves its (empty) folder.
    if (staged_.empty() && !createDirectory()) return false;
    std::vector<std::uint32_t> times;
    for (const Staged& picture : staged_) times.push_back(picture.pts);
    const std::vector<std::size_t> numbers = timeOrderNumbers(times);
    const int digits = static_cast<int>(nameDigits(staged_.size()));
    std::vector<std::string> written;
    for (std::size_t k = 0; k < staged_.size(); ++k) {
        written.push_back(formatText("%0*zu.png", digits, numbers[k]));
        if (std::rename(staged_[k].path.c_str(), outputPath(written.back()).c_str()) != 0) return fail(errno);
        staged_[k].path.clear();
    }
    staged_.clear();
    removeStaleNumberedPictures(written);
    return true;
}

// A symbolic link of that name is followed, as every whole output's is:
// the picture replaces its target and the link stays.
std::string PictureFolder::outputPath(const std::string& name) const {
    const std::filesystem::path path = std::filesystem::path(directory_) / name;
    std::error_code error;
    if (!std::filesystem::is_symlink(path, error)) return path.string();
    const std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
    return error ? path.string() : target.string();
}

void PictureFolder::removeStaleNumberedPictures(const std::vector<std::string>& written) const {
    std::error_code error;
    std::vector<std::filesystem::path> stale;
    for (std::filesystem::directory_iterator entry(directory_, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        std::error_code typeError;
        // Only regular files: a link or folder of that name is the user's.
        if (isNumberedPictureName(name) &&
            entry->symlink_status(typeError).type() == std::filesystem::file_type::regular &&
            std::find(written.begin(), written.end(), name) == written.end())
            stale.push_back(entry->path());
    }
    for (const auto& path : stale) std::filesystem::remove(path, error);
}

}  // namespace kolvar::inspect
