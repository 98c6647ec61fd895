/*
 * Builds the JSON Lines form of an inspection. There is one object per display-set record, in the
 * order of inspection.sets, followed by one summary object. Each object is formatted with
 * formatText and ends with a newline. Lists of windows, objects, palettes and findings are joined
 * by the array template, and strings pass through quoted. Findings are sorted by display set
 * through findingsBySet: each set's line carries its own findings, and the summary line carries
 * group 0.
 */
#include "inspect/clock.h"
#include "inspect/report.h"
#include "pgs/segment_layout.h"
#include "platform/console.h"

namespace kolvar::inspect {

namespace {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += formatText("\\u%04x", static_cast<unsigned>(c));
        } else {
            out += c;
        }
    }
    return out + "\"";
}

const char* boolText(bool value) { return value ? "true" : "false"; }

const char* severityName(Severity severity) {
    switch (severity) {
        case Severity::Error: return "error";
        case Severity::Warning: return "warning";
        case Severity::Note: return "note";
    }
    // Reached only when severity holds a value outside the three enumerators.
    return "error";
}

// Any state byte other than the three known ones prints as "unknown" instead of failing.
const char* stateName(std::uint8_t state) {
    switch (state) {
        case pgs::kStateEpochStart: return "epoch start";
        case pgs::kStateAcquisitionPoint: return "acquisition point";
        case pgs::kStateNormal: return "normal";
        default: return "unknown";
    }
}

// Joins the JSON texts of items with commas inside brackets.
template <typename Items, typename ToJson>
std::string array(const Items& items, ToJson toJson) {
    std::string out = "[";
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += ",";
        out += toJson(item);
        first = false;
    }
    return out + "]";
}

std::string windowJson(const WindowDefinition& w) {
    return formatText("{\"id\":%u,\"x\":%u,\"y\":%u,\"width\":%u,\"height\":%u}", w.id, w.x, w.y, w.width, w.height);
}

std::string objectJson(const ShownObject& o) {
    return formatText(
        "{\"id\":%u,\"window\":%u,\"x\":%d,\"y\":%d,\"width\":%d,\"height\":%d,\"forced\":%s,"
        "\"cropped\":%s,\"defined\":%s}",
        o.id, o.windowId, o.x, o.y, o.width, o.height, boolText(o.forced), boolText(o.cropped), boolText(o.known));
}

std::string paletteJson(const PaletteSummary& p) {
    return formatText("{\"id\":%u,\"version\":%u,\"entries\":%zu}", p.id, p.version, p.entries);
}

std::string findingJson(const Finding* f) {
    // A finding whose rule is the empty string is written without a "rule" key.
    if (f->rule[0] == '\0')
        return formatText("{\"severity\":\"%s\",\"text\":%s}", severityName(f->severity), quoted(f->text).c_str());
    return formatText("{\"severity\":\"%s\",\"rule\":%s,\"text\":%s}", severityName(f->severity),
                      quoted(f->rule).c_str(), quoted(f->text).c_str());
}

std::string setJson(const DisplaySetRecord& r, const std::vector<const Finding*>& findings) {
    // The "time" field is the PTS as clockText renders it, next to the raw PTS and DTS numbers.
    return formatText(
        "{\"displaySet\":%zu,\"pts\":%u,\"time\":\"%s\",\"dts\":%u,\"compositionNumber\":%u,"
        "\"state\":\"%s\",\"paletteUpdateOnly\":%s,\"paletteId\":%u,\"windows\":%s,\"objects\":%s,"
        "\"palettes\":%s,\"bytes\":%zu,\"findings\":%s}\n",
        r.number, r.pts, clockText(r.pts).c_str(), r.dts, r.compositionNumber, stateName(r.state),
        boolText(r.paletteUpdateOnly), r.paletteId, array(r.windows, windowJson).c_str(),
        array(r.objects, objectJson).c_str(), array(r.palettes, paletteJson).c_str(), r.byteCount,
        array(findings, findingJson).c_str());
}

std::string summaryJson(const Inspection& inspection, const std::vector<const Finding*>& findings) {
    const StreamSummary& s = inspection.summary;
    const Findings& f = inspection.findings;
    return formatText(
        "{\"summary\":{\"displaySets\":%zu,\"shown\":%zu,\"forced\":%zu,\"firstPts\":%u,"
        "\"lastPts\":%u,\"largestObject\":{\"width\":%d,\"height\":%d,\"displaySet\":%zu},"
        "\"bytes\":%zu,\"errors\":%zu,\"warnings\":%zu,\"notes\":%zu,\"findings\":%s}}\n",
        s.displaySets, s.shown, s.forced, s.firstPts, s.lastPts, s.largestWidth, s.largestHeight, s.largestDisplaySet,
        s.streamBytes, f.count(Severity::Error), f.count(Severity::Warning), f.count(Severity::Note),
        array(findings, findingJson).c_str());
}

}  // namespace

std::string jsonReport(const Inspection& inspection) {
    // groups is indexed by display-set number, and index 0 holds the findings tied to no display
    // set.
    const auto groups = findingsBySet(inspection.findings, inspection.sets.size());
    std::string out;
    for (const DisplaySetRecord& r : inspection.sets) out += setJson(r, groups[r.number]);
    // The summary comes last and carries the set-less findings of group 0.
    return out + summaryJson(inspection, groups[0]);
}

}  // namespace kolvar::inspect
