/*
 * Runs one inspection from command line to exit code. runInspect parses the arguments, reads the
 * whole stream and, with --against, the source, then calls inspectStream once with a picture sink
 * that feeds PictureOutputs (the --png folder and the --sheet) and collects the shown subtitles.
 * Only after that pass does it print the report, publish the pictures, give each collected
 * subtitle its end from the next display set and compare them with the source. An interrupt
 * noticed in the sink or after the pass stops every later output, and PictureFolder's destructor
 * removes what it staged.
 */
#include "inspect/inspect_run.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "inspect/against.h"
#include "inspect/contact_sheet.h"
#include "inspect/options.h"
#include "inspect/picture_folder.h"
#include "inspect/report.h"
#include "inspect/source_events.h"
#include "platform/regular_file.h"

namespace kolvar::inspect {

namespace {

// Far more than the subtitle stream of any film, and still a size to hold
// in memory.
constexpr std::size_t kMaxStreamBytes = std::size_t{2} << 30;

// The pictures and the sheet the command line asks for, drawn as the
// stream is checked and written when it has been read.
class PictureOutputs {
public:
    // The folder is built even without --png; add and finish use it only when pngDirectory is set.
    explicit PictureOutputs(const CommandLine& line) : line_(line), folder_(line.pngDirectory) {}

    // Also decides, together with --against, whether inspectStream is given a sink at all.
    bool wanted() const { return !line_.pngDirectory.empty() || !line_.sheetPath.empty(); }

    void add(const DisplaySetRecord& record, const RgbaImage& picture) {
        // Palette-only updates still go on the sheet and into the folder; they are counted so the
        // sheet's message can tell them apart from subtitles.
        if (record.paletteUpdateOnly) ++paletteChanges_;
        if (!line_.sheetPath.empty()) sheet_.add(record.pts, record.forced(), picture);
        if (!line_.pngDirectory.empty()) folder_.add(record.pts, picture);
    }

    // Names the pictures, writes the sheet and says how it went; false
    // after saying what could not be written.
    bool finish(Console& console) {
        bool ok = true;
        if (!line_.pngDirectory.empty()) ok = publishPictures(console);
        // The sheet is written even when publishing failed, and its result is combined after the
        // call so short-circuiting cannot skip it.
        if (!line_.sheetPath.empty()) ok = writeSheet(console) && ok;
        return ok;
    }

private:
    bool publishPictures(Console& console) {
        // Read before publish(), which clears the staged list, after which size() would be 0.
        const std::size_t count = folder_.size();
        if (!folder_.publish()) {
            printErr(console, "Error: the pictures could not be written to %s: %s; nothing in it was changed\n",
                     line_.pngDirectory.c_str(), folder_.reason().c_str());
            return false;
        }
        printErr(console, "Info: %zu picture%s written to %s\n", count, count == 1 ? "" : "s",
                 line_.pngDirectory.c_str());
        return true;
    }

    bool writeSheet(Console& console) {
        // Cleared so that a failure leaving errno at 0 can be put down to the PNG encoder rather
        // than the system.
        errno = 0;
        if (sheet_.write(line_.sheetPath)) {
            // Example: 12 pictures on the sheet, 3 of them palette changes, give "sheet of 9
            // subtitles and 3 palette changes".
            const std::size_t subtitles = sheet_.size() - paletteChanges_;
            const std::string changes =
                paletteChanges_ == 0
                    ? ""
                    : formatText(" and %zu palette change%s", paletteChanges_, paletteChanges_ == 1 ? "" : "s");
            printErr(console, "Info: sheet of %zu subtitle%s%s written to %s\n", subtitles, subtitles == 1 ? "" : "s",
                     changes.c_str(), line_.sheetPath.c_str());
            return true;
        }
        // Saved before any later call can overwrite it.
        const int error = errno;
        // A failed write of an empty sheet is put down to nothing being shown, not to errno.
        if (sheet_.size() == 0)
            printErr(console, "Error: the sheet %s could not be written (no subtitle is shown)\n",
                     line_.sheetPath.c_str());
        else
            printErr(console, "Error: the sheet %s could not be written: %s\n", line_.sheetPath.c_str(),
                     error != 0 ? std::strerror(error) : "the PNG encoder failed");
        return false;
    }

    const CommandLine& line_;
    PictureFolder folder_;
    ContactSheet sheet_;
    std::size_t paletteChanges_ = 0;  // pictures drawn for palette-only updates
};

// Ends an interrupted run: nothing was written, and the outputs asked for
// are named so the user knows they are untouched.
int endInterrupted(const CommandLine& line, const InterruptSource& interrupt, Console& console) {
    const bool png = !line.pngDirectory.empty(), sheet = !line.sheetPath.empty();
    if (png && sheet)
        printErr(console, "Error: interrupted; %s and %s were left as they were\n", line.pngDirectory.c_str(),
                 line.sheetPath.c_str());
    else if (png || sheet)
        printErr(console, "Error: interrupted; %s was left as it was\n",
                 png ? line.pngDirectory.c_str() : line.sheetPath.c_str());
    else
        console.err("Error: interrupted\n");
    // Example: SIGINT, number 2, gives exit code 130.
    return kExitSignalBase + interrupt.signalNumber();
}

// A shown display set for the comparison with a source; its end comes
// from the display set after it, once the stream is read.
ShownSubtitle shownSubtitle(const DisplaySetRecord& record, const RgbaImage& picture) {
    ShownSubtitle shown;
    shown.pts = record.pts;
    shown.displaySet = record.number;
    // Starts at the first object and takes the smallest x and y over all of them, the top-left of
    // their bounding box; front() needs at least one object.
    shown.x = record.objects.front().x;
    shown.y = record.objects.front().y;
    for (const ShownObject& object : record.objects) {
        shown.x = std::min(shown.x, object.x);
        shown.y = std::min(shown.y, object.y);
    }
    shown.picture = picture;
    return shown;
}

void endShownSubtitles(const Inspection& inspection, std::vector<ShownSubtitle>& shown) {
    for (ShownSubtitle& subtitle : shown) {
        // Display sets are numbered from 1, so set n's successor is sets[n]: set 4 ends at
        // sets[4].pts, the fifth set. The last set has none and is marked as not ending, with
        // endPts 0.
        const std::size_t next = subtitle.displaySet;  // numbered from 1: the index of the set after it
        subtitle.ends = next < inspection.sets.size();
        subtitle.endPts = subtitle.ends ? inspection.sets[next].pts : 0;
    }
}

}  // namespace

bool readStreamFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& reason) {
    // The size limit is passed to readRegularFile; any status but Read becomes a reason and false.
    FileContents file = readRegularFile(path.c_str(), kMaxStreamBytes);
    if (file.status != FileReadStatus::Read) {
        reason = fileReadReason(file);
        return false;
    }
    bytes = std::move(file.bytes);
    return true;
}

int runInspect(const std::vector<std::string>& arguments, Console& console, const InterruptSource* interrupt) {
    // Without an interrupt source the run is never interrupted.
    const auto interrupted = [interrupt] { return interrupt != nullptr && interrupt->requested(); };
    std::string error;
    const auto line = parseCommandLine(arguments, error);
    if (!line) {
        printErr(console, "Error: %s\n", error.c_str());
        console.err(kUsage);
        return kExitFailure;
    }
    // Answered before the stream is read, so help and version need no stream file.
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
    SourceEvents source;
    const bool against = !line->againstPath.empty();
    if (against) {
        // The source is read and checked before the stream pass, so a source that cannot be used
        // gives exit 2 before any picture is drawn.
        source = readSourceEvents(line->againstPath);
        if (!source.error.empty()) {
            printErr(console, "Error: %s cannot be used: %s\n", line->againstPath.c_str(), source.error.c_str());
            return kExitFailure;
        }
    }
    // The pictures are drawn as the stream is checked, in the same pass.
    PictureOutputs pictures(*line);
    std::vector<ShownSubtitle> shown;
    const PictureSink sink = [&](const DisplaySetRecord& record, const RgbaImage& picture) {
        // After an interrupt, each further picture is dropped here rather than staged or
        // collected.
        if (interrupted()) return;
        if (pictures.wanted()) pictures.add(record, picture);
        // Palette-only updates show no new subtitle, so they are not compared with the source.
        if (against && !record.paletteUpdateOnly) shown.push_back(shownSubtitle(record, picture));
    };
    const Inspection inspection =
        inspectStream(stream, line->inspect, pictures.wanted() || against ? &sink : nullptr);
    // Checked before anything is printed or published, so an interrupted run leaves its outputs
    // untouched.
    if (interrupted()) return endInterrupted(*line, *interrupt, console);
    console.out(line->json ? jsonReport(inspection) : textReport(inspection, line->everyFinding));
    // Pictures that could not be written give exit 2 even though the report is already printed,
    // ahead of the stream's own errors.
    if (pictures.wanted() && !pictures.finish(console)) return kExitFailure;
    const bool errors = inspection.findings.count(Severity::Error) > 0;
    if (!against) return errors ? kExitStreamErrors : kExitClean;
    // Each end needs the pts of the following set, which is known only once the whole stream is
    // read.
    endShownSubtitles(inspection, shown);
    const AgainstResult compared = compareWithSource(source, shown, line->againstPath);
    console.out(compared.text);
    // Stream errors, or any subtitle off from its source, give exit 1.
    return errors || compared.anyOff ? kExitStreamErrors : kExitClean;
}

}  // namespace kolvar::inspect
