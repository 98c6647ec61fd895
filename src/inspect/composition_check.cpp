/*
 * Checks one composition against what its epoch defines. checkComposition checks the object count
 * and the palette, then for each placement checkPlacement looks the object up and works out its
 * shown size. It runs checkArea for the crop, video and window bounds, and checkPaletteCovers for
 * the palette entries the object's pixels use. Every problem goes to findings under the current
 * display set; checking goes on past each error, and every placement yields a ShownObject even
 * when its object is unknown.
 */
#include "inspect/composition_check.h"

#include "inspect/rules.h"
#include "pgs/decoding_model.h"
#include "pgs/pgs.h"
#include "platform/console.h"

namespace kolvar::inspect {

namespace {

using pgs::kMaxCompositionObjects;
// Undefined entries listed by number in a message; the rest are counted.
constexpr std::size_t kListedEntries = 8;

// Joins at most kListedEntries numbers with commas and counts the rest; e.g. ten entries give "0,
// 1, 2, 3, 4, 5, 6, 7 and 2 more". No entries give an empty string.
std::string entryList(const std::vector<int>& entries) {
    std::string text;
    for (std::size_t k = 0; k < entries.size() && k < kListedEntries; ++k)
        text += (k == 0 ? "" : ", ") + std::to_string(entries[k]);
    if (entries.size() > kListedEntries) text += formatText(" and %zu more", entries.size() - kListedEntries);
    return text;
}

void checkPaletteCovers(const Epoch& epoch, std::uint8_t paletteId, std::uint16_t objectId, const ObjectState& object,
                        Findings& findings) {
    const auto palette = epoch.palettes.find(paletteId);
    // A missing palette is skipped here because checkComposition reports it once for the whole
    // composition.
    if (palette == epoch.palettes.end()) return;
    std::vector<int> missing;
    // Only entries below kTransparentIndex are checked for being defined; the entry the messages
    // call 255 is judged on its own below.
    for (int i = 0; i < kTransparentIndex; ++i)
        if (object.used[static_cast<std::size_t>(i)] && !palette->second.defined[static_cast<std::size_t>(i)])
            missing.push_back(i);
    if (!missing.empty())
        findings.breaks(Severity::Error, rule::kPaletteEntries,
                        formatText("object %u uses palette entr%s %s, which palette %u does not define in this epoch",
                                   objectId, missing.size() == 1 ? "y" : "ies", entryList(missing).c_str(),
                                   paletteId));
    // For entry 255, when used: defined with alpha above 0 is an error, undefined is a note, and
    // defined with alpha 0 gives no finding.
    const auto transparent = static_cast<std::size_t>(kTransparentIndex);
    const PaletteEntry& last = palette->second.entries[transparent];
    if (object.used[transparent] && palette->second.defined[transparent] && last.alpha != 0)
        findings.breaks(Severity::Error, rule::kTransparentEntry,
                        formatText("object %u uses entry 255, which palette %u defines as a visible colour (alpha "
                                   "%u): hardware decoders show entry 255 transparent, so those pixels disappear",
                                   objectId, paletteId, last.alpha));
    if (object.used[transparent] && !palette->second.defined[transparent])
        findings.breaks(Severity::Note, rule::kTransparentEntry,
                        formatText("object %u uses entry 255, which palette %u does not define: hardware decoders "
                                   "show it transparent, FFmpeg shows whatever an earlier palette %u put there (it "
                                   "keeps stale entries)",
                                   objectId, paletteId, paletteId));
}

void checkArea(const CompositionObject& placement, const Rect& area, const ObjectState& object, const Epoch& epoch,
               const Rect& video, Findings& findings) {
    // The crop is compared with the object's own bounds placed at the origin, not with the video.
    if (placement.cropped && !Rect{placement.cropX, placement.cropY, placement.cropWidth, placement.cropHeight}.inside(
                                 {0, 0, object.width, object.height}))
        findings.breaks(Severity::Error, rule::kObjectPlacement, formatText("object %u: its crop reaches outside the %dx%d object", placement.objectId,
                                  object.width, object.height));
    // The area is the placement position with the shown size, which is the crop's size for a
    // cropped object.
    if (!area.inside(video))
        findings.breaks(Severity::Error, rule::kObjectPlacement, formatText("object %u at %s reaches outside the %lldx%lld video", placement.objectId,
                                  rectText(area).c_str(), static_cast<long long>(video.width),
                                  static_cast<long long>(video.height)));
    const auto window = epoch.windows.find(placement.windowId);
    // With no such window there is no rectangle to compare against, so its absence is reported
    // instead of the window containment check.
    if (window == epoch.windows.end())
        findings.breaks(Severity::Error, rule::kDefinedInEpoch, formatText("object %u refers to window %u, which this epoch does not define", placement.objectId,
                                  placement.windowId));
    else if (!area.inside(windowRect(window->second)))
        findings.breaks(Severity::Error, rule::kObjectPlacement, formatText("object %u at %s lies outside its window %u at %s", placement.objectId,
                                  rectText(area).c_str(), placement.windowId,
                                  rectText(windowRect(window->second)).c_str()));
}

ShownObject checkPlacement(const Composition& composition, const CompositionObject& placement, const Epoch& epoch,
                           const Rect& video, Findings& findings) {
    // known stays false and the size 0x0 until the object is found, which marks placements of
    // undefined objects.
    ShownObject shown{placement.objectId, placement.windowId, placement.x, placement.y, 0, 0,
                      placement.forced,   placement.cropped,  false};
    const auto object = epoch.objects.find(placement.objectId);
    if (object == epoch.objects.end()) {
        findings.breaks(Severity::Error, rule::kDefinedInEpoch,
                        formatText("object %u is not defined in this epoch", placement.objectId));
        return shown;
    }
    shown.known = true;
    const ObjectState& state = object->second;
    // A cropped object shows only its crop, so the bounds checks use the crop's size at the
    // placement position.
    shown.width = placement.cropped ? placement.cropWidth : state.width;
    shown.height = placement.cropped ? placement.cropHeight : state.height;
    checkArea(placement, {shown.x, shown.y, shown.width, shown.height}, state, epoch, video, findings);
    checkPaletteCovers(epoch, composition.paletteId, placement.objectId, state, findings);
    return shown;
}

}  // namespace

std::vector<ShownObject> checkComposition(const Composition& composition, const Epoch& epoch, const Rect& video,
                                          Findings& findings) {
    // An over-limit count is reported, yet every placement is still checked.
    if (composition.objects.size() > kMaxCompositionObjects)
        findings.breaks(Severity::Error, rule::kEpochLimits,
            formatText("%zu composition objects, more than %zu", composition.objects.size(), kMaxCompositionObjects));
    // A composition that places no objects needs no palette, so only one with objects is checked
    // for it.
    if (!composition.objects.empty() && epoch.palettes.find(composition.paletteId) == epoch.palettes.end())
        findings.breaks(Severity::Error, rule::kDefinedInEpoch,
                        formatText("palette %u is not defined in this epoch", composition.paletteId));
    std::vector<ShownObject> shown;
    // One result per placement, in placement order.
    for (const CompositionObject& placement : composition.objects)
        shown.push_back(checkPlacement(composition, placement, epoch, video, findings));
    return shown;
}

}  // namespace kolvar::inspect
