/*
 * Builds the readable report. Each display set gets one line with its times, composition, windows,
 * objects, palettes and byte count, followed by the findings about that set. The findings about no
 * display set come next, then a two-line summary. Unless every finding is asked for, FindingGroups
 * collapses findings that share a rule and a severity into the first of them, which then carries a
 * count and the display sets involved.
 */
#include <map>
#include <utility>

#include "inspect/clock.h"
#include "inspect/report.h"
#include "pgs/segment_layout.h"
#include "platform/console.h"

namespace kolvar::inspect {

namespace {

const char* severityWord(Severity severity) {
    switch (severity) {
        case Severity::Error: return "Error";
        case Severity::Warning: return "Warning";
        case Severity::Note: return "Note";
    }
    return "Error";
}

const char* stateText(std::uint8_t state) {
    switch (state) {
        case pgs::kStateEpochStart: return "epoch start";
        case pgs::kStateAcquisitionPoint: return "acquisition point";
        case pgs::kStateNormal: return "normal";
        default: return "unknown state";
    }
}

std::string windowsText(const DisplaySetRecord& r) {
    // A set with no window definitions adds nothing, whereas objectsText always says "no object"
    // when there are none.
    if (r.windows.empty()) return "";
    std::string text = r.windows.size() == 1 ? " | window" : " | windows";
    for (std::size_t k = 0; k < r.windows.size(); ++k) {
        const WindowDefinition& w = r.windows[k];
        // The first window has no comma, so two windows give " | windows 1 at 0,800 1920x280, 2 at
        // 0,0 1920x200".
        text += formatText("%s %u at %u,%u %ux%u", k == 0 ? "" : ",", w.id, w.x, w.y, w.width, w.height);
    }
    return text;
}

std::string objectsText(const DisplaySetRecord& r) {
    if (r.objects.empty()) return " | no object";
    std::string text = r.objects.size() == 1 ? " | object" : " | objects";
    for (std::size_t k = 0; k < r.objects.size(); ++k) {
        const ShownObject& o = r.objects[k];
        text += formatText("%s %u at %d,%d", k == 0 ? "" : ",", o.id, o.x, o.y);
        // An object the epoch has not defined has no size to show.
        text += o.known ? formatText(" %dx%d", o.width, o.height) : " (undefined)";
        if (o.cropped) text += " cropped";
        if (o.forced) text += " forced";
    }
    // The composition's palette id is printed only when there are objects, because an empty list
    // returns earlier.
    return text + formatText(", palette %u", r.paletteId);
}

std::string palettesText(const DisplaySetRecord& r) {
    std::string text;
    for (const PaletteSummary& p : r.palettes)
        text += formatText(" | palette %u v%u %zu entr%s", p.id, p.version, p.entries, p.entries == 1 ? "y" : "ies");
    return text;
}

std::string setLine(const DisplaySetRecord& r) {
    // For example: "#12 <pts> dts <dts> | composition 5 normal | object 1 at 100,800 1200x100,
    // palette 0 | 2048 bytes", where both times come from clockText.
    std::string line =
        formatText("#%zu %s dts %s | composition %u %s%s", r.number, clockText(r.pts).c_str(), clockText(r.dts).c_str(),
                   r.compositionNumber, stateText(r.state), r.paletteUpdateOnly ? ", palette update" : "");
    line += windowsText(r) + objectsText(r) + palettesText(r);
    return line + formatText(" | %zu bytes\n", r.byteCount);
}

// The rule a finding breaks, in brackets before its text.
std::string findingText(const Finding& f) {
    // An empty rule gives the text alone, with no brackets.
    return f.rule[0] == '\0' ? f.text : formatText("[%s] %s", f.rule, f.text.c_str());
}

std::string findingLine(const Finding& f, const std::string& repeats = {}) {
    // Display set 0 marks a finding about no display set, so that line has neither a set number
    // nor a time.
    if (f.displaySet == 0)
        return formatText("%s: %s%s\n", severityWord(f.severity), findingText(f).c_str(), repeats.c_str());
    return formatText("%s: display set %zu at %s: %s%s\n", severityWord(f.severity), f.displaySet,
                      clockText(f.pts).c_str(), findingText(f).c_str(), repeats.c_str());
}

// Display sets a grouped line names before "...".
constexpr std::size_t kGroupListedSets = 5;

// Findings of one rule and severity, when not every one is listed: the
// first is printed with how often the rule is broken and where.
class FindingGroups {
public:
    // Groups by rule and severity, so one rule broken as an error and as a warning gives two
    // groups. Findings with an empty rule are never grouped.
    explicit FindingGroups(const Findings& findings) {
        for (const Finding& f : findings.list()) {
            if (f.rule[0] == '\0') continue;
            Group& g = groups_[{f.rule, f.severity}];
            // The first finding of each group is kept by address. line later compares addresses,
            // so it must be called with findings from the same list.
            if (g.count++ == 0) g.first = &f;
            // Only a repeat of the display set just counted is skipped, so the findings of one set
            // that are next to each other count that set once.
            if (f.displaySet != 0 && (g.sets.empty() || g.sets.back() != f.displaySet)) {
                ++g.setCount;
                if (g.sets.size() <= kGroupListedSets) g.sets.push_back(f.displaySet);
            }
        }
    }

    // The line of a finding: the first of a repeated rule with its count,
    // nothing for the others.
    std::string line(const Finding& f) const {
        // Findings with no rule were never entered into groups_ and are printed as they are.
        if (f.rule[0] == '\0') return findingLine(f);
        // Every finding with a rule was entered by the constructor, so at() finds the group when
        // the finding comes from the same list.
        const Group& g = groups_.at({f.rule, f.severity});
        if (g.count == 1) return findingLine(f);
        // Later findings of a repeated rule print nothing, and the first stands for all of them.
        if (g.first != &f) return {};
        std::string sets;
        // Example: 8 findings in display sets 3, 3, 4, 7, 9, 12, 15 and 20 give setCount 7 and
        // print " (8 times, in 7 display sets: 3, 4, 7, 9, 12, ...; --all lists every one)".
        for (std::size_t k = 0; k < g.sets.size() && k < kGroupListedSets; ++k)
            sets += (k == 0 ? "" : ", ") + std::to_string(g.sets[k]);
        if (g.setCount > kGroupListedSets) sets += ", ...";
        return findingLine(f, formatText(" (%zu times, in %zu display set%s: %s; --all lists every one)", g.count,
                                         g.setCount, g.setCount == 1 ? "" : "s", sets.c_str()));
    }

private:
    struct Group {
        std::size_t count = 0;
        std::size_t setCount = 0;
        std::vector<std::size_t> sets;
        const Finding* first = nullptr;
    };
    std::map<std::pair<std::string, Severity>, Group> groups_;
};

// "1 error", "2 errors".
std::string counted(std::size_t count, const char* noun) {
    // No special form exists for zero, which prints as "0 errors".
    return formatText("%zu %s%s", count, noun, count == 1 ? "" : "s");
}

std::string summaryText(const Inspection& inspection) {
    const StreamSummary& s = inspection.summary;
    std::string text = formatText("Summary: %zu subtitle%s shown (%zu forced) in %zu display sets", s.shown,
                                  s.shown == 1 ? "" : "s", s.forced, s.displaySets);
    // The first time is given only when a subtitle was shown, and the last only when there was a
    // display set.
    if (s.shown > 0) text += formatText(", first at %s", clockText(s.firstPts).c_str());
    if (s.displaySets > 0) text += formatText(", last display set at %s", clockText(s.lastPts).c_str());
    // largestDisplaySet stays 0 when no shown set had a defined object, and then the largest
    // object is left out.
    if (s.largestDisplaySet > 0)
        text += formatText("; largest object %dx%d (display set %zu)", s.largestWidth, s.largestHeight,
                           s.largestDisplaySet);
    text += formatText("; %zu bytes\n", s.streamBytes);
    const Findings& f = inspection.findings;
    return text + counted(f.count(Severity::Error), "error") + ", " + counted(f.count(Severity::Warning), "warning") +
           ", " + counted(f.count(Severity::Note), "note") + "\n";
}

}  // namespace

// Each set's line is followed by its findings, then come the set-less findings of group 0, then
// the summary. A grouped rule's line therefore appears under the display set of its first finding.
std::string textReport(const Inspection& inspection, bool everyFinding) {
    std::string text;
    const auto groups = findingsBySet(inspection.findings, inspection.sets.size());
    const FindingGroups repeated(inspection.findings);
    // With everyFinding, grouping is bypassed and each finding gets its own line.
    const auto lineOf = [&](const Finding& f) { return everyFinding ? findingLine(f) : repeated.line(f); };
    for (const DisplaySetRecord& r : inspection.sets) {
        text += setLine(r);
        for (const Finding* f : groups[r.number]) text += lineOf(*f);
    }
    for (const Finding* f : groups[0]) text += lineOf(*f);
    return text + summaryText(inspection);
}

}  // namespace kolvar::inspect
