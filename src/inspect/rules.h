// The names of the rules the inspector checks: those of the decoding model
// and those a compliant stream keeps to. Each finding about a rule names
// it, so that repeated findings can be told apart and grouped.
#pragma once

namespace kolvar::inspect::rule {

// Inside one display set.
inline constexpr const char* kSegmentAfterComposition = "segment after composition";
inline constexpr const char* kDtsBeforeComposition = "DTS before composition";
inline constexpr const char* kPresentedBeforeDecoded = "shown before decoded";
inline constexpr const char* kSecondWait = "wait of a second";
inline constexpr const char* kDtsOrder = "DTS order";
inline constexpr const char* kNoDecodingTimes = "no decoding times";
inline constexpr const char* kDecodeTime = "decode time";
inline constexpr const char* kWindowWait = "window wait";
inline constexpr const char* kDecoderBusy = "decoder busy";
// Between display sets.
inline constexpr const char* kTimeOrder = "time order";
inline constexpr const char* kEpochOverlap = "epoch overlap";
inline constexpr const char* kWindowGap = "window gap";
inline constexpr const char* kPaletteGap = "palette gap";
inline constexpr const char* kCodedDataFeed = "coded-data feed";
// Within an epoch.
inline constexpr const char* kWindowsFixed = "windows fixed";
inline constexpr const char* kWindowLimits = "window limits";
inline constexpr const char* kObjectPlacement = "object placement";
inline constexpr const char* kCompositionNumber = "composition number";
inline constexpr const char* kPaletteVersion = "palette version";
inline constexpr const char* kObjectVersion = "object version";
inline constexpr const char* kEpochLimits = "epoch limits";
inline constexpr const char* kObjectSize = "object size";
inline constexpr const char* kCodedDataBuffer = "coded-data buffer";
inline constexpr const char* kLimitedRange = "limited range";
inline constexpr const char* kPaletteEntries = "palette entries";
inline constexpr const char* kTransparentEntry = "transparent entry";
inline constexpr const char* kDefinedInEpoch = "defined in epoch";

}  // namespace kolvar::inspect::rule
