#include "inspect/inspect_run.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "inspect/contact_sheet.h"
#include "inspect/options.h"
#include "inspect/png_file.h"
#include "inspect/report.h"
#include "platform/regular_file.h"

namespace kolvar::inspect {

namespace {

// Picture names have at least this many digits.
constexpr int kMinNameDigits = 4;

// Each shown display set's number in time order (from 1); stream order
// decides between equal times.
std::map<std::size_t, std::size_t> timeOrderNumbers(const Inspection& inspection) {
    std::vector<const DisplaySetRecord*> shown;
    for (const DisplaySetRecord& r : inspection.sets)
        if (r.shown()) shown.push_back(&r);
    std::stable_sort(shown.begin(), shown.end(),
                     [](const DisplaySetRecord* a, const DisplaySetRecord* b) { return a->pts < b->pts; });
    std::map<std::size_t, std::size_t> numbers;
    for (std::size_t k = 0; k < shown.size(); ++k) numbers[shown[k]->number] = k + 1;
    return numbers;
}

int nameDigits(std::size_t count) {
    int digits = 1;
    for (; count >= 10; count /= 10) ++digits;
    return std::max(digits, kMinNameDigits);
}

// Writes the pictures and the sheet that the command line asks for; false
// after saying what could not be written.
bool writePictures(const CommandLine& line, std::span<const std::uint8_t> stream, const Inspection& inspection,
                   Console& console) {
    const auto numbers = timeOrderNumbers(inspection);
    const int digits = nameDigits(numbers.size());
    if (!line.pngDirectory.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(line.pngDirectory, ignored);
    }
    ContactSheet sheet;
    std::size_t written = 0;
    bool ok = true;
    const PictureSink sink = [&](const DisplaySetRecord& record, const RgbaImage& picture) {
        const std::size_t number = numbers.at(record.number);
        if (!line.sheetPath.empty()) sheet.add(number, record.pts, record.forced(), picture);
        if (line.pngDirectory.empty() || !ok) return;
        const std::string name = formatText("%0*zu.png", digits, number);
        const std::string path = (std::filesystem::path(line.pngDirectory) / name).string();
        if (writeRgbaPng(path, picture)) {
            ++written;
        } else {
            printErr(console, "Error: the picture %s could not be written\n", path.c_str());
            ok = false;
        }
    };
    inspectStream(stream, line.inspect, &sink);
    if (!line.pngDirectory.empty() && ok)
        printErr(console, "Info: %zu picture%s written to %s\n", written, written == 1 ? "" : "s",
                 line.pngDirectory.c_str());
    if (!line.sheetPath.empty()) {
        if (sheet.write(line.sheetPath)) {
            printErr(console, "Info: sheet of %zu subtitle%s written to %s\n", sheet.size(), sheet.size() == 1 ? "" : "s",
                     line.sheetPath.c_str());
        } else {
            printErr(console, "Error: the sheet %s could not be written%s\n", line.sheetPath.c_str(),
                     sheet.size() == 0 ? " (no subtitle is shown)" : "");
            ok = false;
        }
    }
    return ok;
}

}  // namespace

bool readStreamFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& reason) {
    errno = 0;
    const FileDescriptor file = openRegularFile(path.c_str());
    if (!file.isOpen()) {
        // Opened but refused (errno untouched): not a regular file.
        if (errno != 0)
            reason = std::strerror(errno);
        else
            reason = std::filesystem::is_directory(path) ? std::strerror(EISDIR) : "not a regular file";
        return false;
    }
    bytes.clear();
    std::uint8_t buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got == 0) return true;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            reason = std::strerror(errno);
            return false;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
}

int runInspect(const std::vector<std::string>& arguments, Console& console) {
    std::string error;
    const auto line = parseCommandLine(arguments, error);
    if (!line) {
        printErr(console, "Error: %s\n", error.c_str());
        console.err(kUsage);
        return kExitFailure;
    }
    if (line->action == CommandLine::Action::Help) {
        console.out(helpText());
        return kExitClean;
    }
    if (line->action == CommandLine::Action::Version) {
        console.out("kolvar-inspect " KOLVAR_VERSION "\n");
        return kExitClean;
    }
    std::vector<std::uint8_t> stream;
    std::string reason;
    if (!readStreamFile(line->streamPath, stream, reason)) {
        printErr(console, "Error: %s cannot be read: %s\n", line->streamPath.c_str(), reason.c_str());
        return kExitFailure;
    }
    const Inspection inspection = inspectStream(stream, line->inspect);
    console.out(line->json ? jsonReport(inspection) : textReport(inspection));
    if ((!line->pngDirectory.empty() || !line->sheetPath.empty()) && !writePictures(*line, stream, inspection, console))
        return kExitFailure;
    return inspection.findings.count(Severity::Error) > 0 ? kExitStreamErrors : kExitClean;
}

}  // namespace kolvar::inspect
