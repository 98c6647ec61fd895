// The numbered pictures of one run in a folder (--png).
//
// A picture's number is its place in time order, known only once the
// whole stream is read; and the folder should never be left half old, half
// new. So each picture is written whole under a hidden staging name as it
// is drawn, and when every picture is drawn they all take their numbered
// names (0001.png, 0002.png, ...) at once. Numbered pictures of an earlier
// run that this one does not write again are then removed; nothing else in
// the folder is touched. A run that fails leaves the folder as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"

namespace kolvar::inspect {

class PictureFolder {
public:
    explicit PictureFolder(std::string directory);
    ~PictureFolder();  // removes staged pictures that were never named
    PictureFolder(const PictureFolder&) = delete;
    PictureFolder& operator=(const PictureFolder&) = delete;

    // Stages the picture shown at pts. After one failure every later call
    // fails too, and reason() says why.
    bool add(std::uint32_t pts, const RgbaImage& picture);
    // Gives the staged pictures their numbered names and removes the stale
    // ones; false with reason() when a picture cannot take its name.
    bool publish();

    std::size_t size() const { return staged_.size(); }
    const std::string& reason() const { return reason_; }

private:
    struct Staged {
        std::uint32_t pts = 0;
        std::string path;
    };
    bool fail(int error);
    bool createDirectory();
    void removeStaged();
    std::string outputPath(const std::string& name) const;
    void removeStaleNumberedPictures(const std::vector<std::string>& written) const;

    std::string directory_;
    std::vector<Staged> staged_;
    std::string reason_;
};

// Whether name is one this folder gives: at least four digits, then ".png".
bool isNumberedPictureName(const std::string& name);

}  // namespace kolvar::inspect
