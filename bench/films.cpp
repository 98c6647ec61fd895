#include "films.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "support/png_writer.h"
#include "support/synthetic_pictures.h"

namespace kolvar::bench {

namespace {

using test::makeFullFrame;
using test::makeTextLine;
using test::TextStyle;

// Subtitles follow each other at this pace and show for two seconds.
constexpr int kSpacingMs = 2500;
constexpr int kShowMs = 2000;

// What the lines of a rendered-text film must have: enough colours for
// colour reduction, as many as real exports have.
constexpr std::size_t kFewestRenderedColours = 480;
constexpr std::size_t kMostRenderedColours = 500;

// The films' sizes, as the issue that asked for them measured them.
constexpr int kRenderedLineSubtitles = 200;
constexpr int kHdMixSubtitles = 1500;
// Enough 4K frames to fill the window of any thread count measured here.
constexpr int kUhdSubtitles = 12;

// The HD film's pictures come from pools of these sizes and repeat.
constexpr int kHdLinePool = 60;
constexpr int kHdFramePool = 10;
constexpr int kHdRenderedPool = 10;
constexpr int kUhdFramePool = 4;

std::string clockText(int ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                  ms % 1000);
    return text;
}

// The frame a time falls in at 25 frames a second, as a BDN time code.
std::string timeCodeText(int ms) {
    constexpr int kFrameMs = 40;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                  ms % 1000 / kFrameMs);
    return text;
}

struct Placement {
    std::string image;
    int x = 0;
    int y = 0;
};

// Writes the script of the placed pictures, one subtitle each, every tenth forced.
std::unique_ptr<Film> writeScript(std::unique_ptr<Film> film, const char* resolution,
                                  const std::vector<Placement>& subtitles) {
    std::string script = std::string("<kolvar resolution=\"") + resolution + "\" defaultoffset=\"0,0\">\n";
    for (std::size_t i = 0; i < subtitles.size(); ++i) {
        const int start = 1000 + static_cast<int>(i) * kSpacingMs;
        script += "  <subtitle starttime=\"" + clockText(start) + "\" endtime=\"" + clockText(start + kShowMs) +
                  "\" offset=\"" + std::to_string(subtitles[i].x) + "," + std::to_string(subtitles[i].y) + "\"" +
                  (i % 10 == 9 ? " view=\"forced\"" : "") + " image=\"" + subtitles[i].image + "\" />\n";
    }
    script += "</kolvar>\n";
    film->scriptPath = film->directory.write("film.xml", script);

    std::string videoFormat = resolution;  // "1920,1080" as BDN writes it, "1920x1080"
    std::replace(videoFormat.begin(), videoFormat.end(), ',', 'x');
    std::string bdn = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BDN Version=\"0.93\">\n") +
                      "<Description><Format VideoFormat=\"" + videoFormat + "\" FrameRate=\"25\" " +
                      "DropFrame=\"False\"/></Description>\n<Events>\n";
    for (std::size_t i = 0; i < subtitles.size(); ++i) {
        const int start = 1000 + static_cast<int>(i) * kSpacingMs;
        bdn += "  <Event InTC=\"" + timeCodeText(start) + "\" OutTC=\"" + timeCodeText(start + kShowMs) +
               "\" Forced=\"" + (i % 10 == 9 ? "True" : "False") + "\"><Graphic X=\"" +
               std::to_string(subtitles[i].x) + "\" Y=\"" + std::to_string(subtitles[i].y) + "\">" +
               subtitles[i].image + "</Graphic></Event>\n";
    }
    film->bdnPath = film->directory.write("film-bdn.xml", bdn + "</Events>\n</BDN>\n");
    film->subtitles = static_cast<int>(subtitles.size());
    for (const Placement& subtitle : subtitles) film->picturePaths.push_back(film->directory.file(subtitle.image));
    return film;
}

std::string writePicture(const Film& film, const std::string& name, const RgbaImage& picture) {
    if (!test::writePng(film.directory.file(name), picture)) throw std::runtime_error("cannot write " + name);
    return name;
}

// Rendered lines of the next seeds whose colour count is in range.
std::vector<std::string> writeRenderedLines(const Film& film, int count, std::uint32_t& seed) {
    std::vector<std::string> names;
    while (static_cast<int>(names.size()) < count) {
        const RgbaImage line = makeTextLine(800, 120, TextStyle::Shadowed, ++seed);
        bool transparent = false;
        const std::size_t colours = test::visibleColourCount(line, transparent);
        if (colours < kFewestRenderedColours || colours > kMostRenderedColours) continue;
        names.push_back(writePicture(film, "rendered" + std::to_string(seed) + ".png", line));
    }
    return names;
}

std::unique_ptr<Film> makeRenderedLinesFilm() {
    auto film = std::make_unique<Film>();
    std::uint32_t seed = 0;
    std::vector<Placement> subtitles;
    for (const std::string& name : writeRenderedLines(*film, kRenderedLineSubtitles, seed))
        subtitles.push_back({name, 560, 920});
    return writeScript(std::move(film), "1920,1080", subtitles);
}

std::unique_ptr<Film> makeHdMixFilm() {
    auto film = std::make_unique<Film>();
    std::vector<Placement> lines, frames, rendered;
    for (int k = 0; k < kHdLinePool; ++k) {
        // One, two or three text rows of various lengths.
        const int width = 400 + (k * 137) % 1200;
        const int height = 60 + (k % 3) * 50;
        const std::string name = "line" + std::to_string(k) + ".png";
        writePicture(*film, name, makeTextLine(width, height, TextStyle::Plain, static_cast<std::uint32_t>(k + 1)));
        lines.push_back({name, (1920 - width) / 2, 1000 - height});
    }
    for (int k = 0; k < kHdFramePool; ++k) {
        const std::string name = "frame" + std::to_string(k) + ".png";
        const auto seed = static_cast<std::uint32_t>(k + 1);
        writePicture(*film, name, makeFullFrame(1920, 1080, 1600, 80, TextStyle::Plain, seed));
        frames.push_back({name, 0, 0});
    }
    std::uint32_t seed = 1000;  // other lines than the rendered-lines film's
    for (const std::string& name : writeRenderedLines(*film, kHdRenderedPool, seed))
        rendered.push_back({name, 560, 880});

    std::vector<Placement> subtitles;
    for (int i = 0; i < kHdMixSubtitles; ++i) {
        // Of every 25 subtitles, two are full frames (8%) and one a rendered line (4%).
        const int slot = i % 25;
        const std::vector<Placement>& pool = slot == 0 || slot == 12 ? frames : slot == 6 ? rendered : lines;
        subtitles.push_back(pool[static_cast<std::size_t>(i) % pool.size()]);
    }
    return writeScript(std::move(film), "1920,1080", subtitles);
}

std::unique_ptr<Film> makeUhdFramesFilm() {
    auto film = std::make_unique<Film>();
    std::vector<Placement> frames;
    for (int k = 0; k < kUhdFramePool; ++k) {
        const std::string name = "uhd" + std::to_string(k) + ".png";
        const auto seed = static_cast<std::uint32_t>(k + 1);
        // A line of text that still encodes within the size limit.
        writePicture(*film, name, makeFullFrame(3840, 2160, 1800, 100, TextStyle::Plain, seed));
        frames.push_back({name, 0, 0});
    }
    std::vector<Placement> subtitles;
    for (int i = 0; i < kUhdSubtitles; ++i) subtitles.push_back(frames[static_cast<std::size_t>(i) % frames.size()]);
    return writeScript(std::move(film), "3840,2160", subtitles);
}

}  // namespace

const Film& renderedLinesFilm() {
    static const std::unique_ptr<Film> film = makeRenderedLinesFilm();
    return *film;
}

const Film& hdMixFilm() {
    static const std::unique_ptr<Film> film = makeHdMixFilm();
    return *film;
}

const Film& uhdFramesFilm() {
    static const std::unique_ptr<Film> film = makeUhdFramesFilm();
    return *film;
}

}  // namespace kolvar::bench
