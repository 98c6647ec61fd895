/*
 * Splits the program path and the script path into a directory and a file name, and fills the
 * run's fixed-size path fields. The output path is the script's directory and file name with
 * ".sup" appended. Every length is checked before any field is written, so a refused call leaves
 * paths exactly as it was.
 */
#include "driver/run_paths.h"

#include <string>

#include "platform/paths.h"

namespace kolvar {

namespace {

constexpr std::string_view kOutputExtension = ".sup";

}  // namespace

RunPathsStatus deriveRunPaths(std::string_view programPath, std::string_view scriptPath, RunPaths& paths) {
    const PathParts program = splitPath(programPath);
    const PathParts script = splitPath(scriptPath);
    // The output length is summed from the three pieces it is built from, because no output string
    // exists yet to measure.
    const std::size_t outputLength = script.directory.size() + script.fileName.size() + kOutputExtension.size();

    // The program directory is checked first, so when both paths are too long the status is
    // ProgramPathTooLong.
    if (program.directory.size() > decltype(paths.programDir)::kMaxLength) return RunPathsStatus::ProgramPathTooLong;
    if (scriptPath.size() > decltype(paths.scriptPath)::kMaxLength ||
        script.fileName.size() > decltype(paths.scriptBaseName)::kMaxLength ||
        outputLength > decltype(paths.outputPath)::kMaxLength)
        return RunPathsStatus::ScriptPathTooLong;

    paths.programDir.assign(program.directory);
    paths.scriptPath.assign(scriptPath);
    paths.scriptDir.assign(script.directory);
    paths.scriptBaseName.assign(script.fileName);
    paths.outputPath.assign(script.directory);
    paths.outputPath.append(script.fileName);
    paths.outputPath.append(kOutputExtension);
    return RunPathsStatus::Derived;
}

}  // namespace kolvar
