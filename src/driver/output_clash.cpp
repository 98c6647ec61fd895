/*
 * Lists the files a run reads and reports whether the output path is one of them. scriptInputs
 * replays the entry decoding over fresh running values, so its picture paths match those
 * startSubtitle will use. outputClash compares each input with an output that already exists and
 * builds the error line naming the script or the subtitle.
 */
#include "driver/output_clash.h"

#include "driver/convert_subtitle.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "script/entry_decoding.h"

namespace kolvar {

std::vector<RunInput> scriptInputs(const std::string& scriptPath, const SubtitleTable& table,
                                   const ScriptSettings& settings, std::string_view scriptDir) {
    // Subtitle 0 marks the script itself, and outputClash chooses its message from that.
    std::vector<RunInput> inputs = {{scriptPath, 0}};
    // Decoded in order from a fresh start, so left-out attributes carry over as they do in the
    // real run.
    DecodedEntry running;
    for (std::int32_t number = 1; number <= table.entryCount(); ++number) {
        decodeEntry(table.entry(number), settings, scriptDir, running);
        std::string picture = picturePath(running);
        // A film shows few pictures more than once in a row; each is looked at once.
        if (picture != inputs.back().path) inputs.push_back({std::move(picture), number});
    }
    return inputs;
}

std::string outputClash(const std::string& outputPath, const std::vector<RunInput>& inputs) {
    // Nothing there yet: no input can be it.
    if (!pathExists(outputPath.c_str())) return {};
    for (const RunInput& input : inputs) {
        if (!sameFile(outputPath.c_str(), input.path.c_str())) continue;
        // The first match is reported. A picture shared by consecutive subtitles is listed once,
        // under the first of them: subtitles 3, 4 and 5 with one picture are reported as subtitle
        // 3.
        if (input.subtitle == 0)
            return formatText("Error: the sup file \"%s\" is the script itself; nothing was written\n",
                              outputPath.c_str());
        return formatText("Error: the sup file \"%s\" is the picture of subtitle %d; nothing was written\n",
                          outputPath.c_str(), input.subtitle);
    }
    return {};
}

}  // namespace kolvar
