// Whole films for the run benchmarks: a script and its PNG pictures,
// generated once per process into a temporary directory.
#pragma once

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kolvar::bench {

struct Film {
    test::TempDir directory;
    std::string scriptPath;
    // The same subtitles as a BDN XML file at 25 frames a second (times
    // rounded down to their frames), beside the script.
    std::string bdnPath;
    int subtitles = 0;
    std::vector<std::string> picturePaths;  // each subtitle's picture, in script order
};

// 200 text lines of 800 x 120 as subtitle renderers export them (white bold
// text, black outline, soft shadow), 480 to 500 colours each: every one goes
// through colour reduction.
const Film& renderedLinesFilm();

// 1500 subtitles of an HD film: cropped lines of plain text in many sizes,
// 8% full 1920 x 1080 frames and 4% rendered lines that need colour
// reduction. The pictures come from a pool and repeat.
const Film& hdMixFilm();

// Twelve full 3840 x 2160 frames: where a run's peak memory shows.
const Film& uhdFramesFilm();

}  // namespace kolvar::bench
