// A BDN XML file as read: the video, the frame rate and every event's raw
// texts in document order, before time codes or pictures are looked at.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kolvar::bdn {

// One Graphic of an event: a picture file placed on the video.
struct Graphic {
    std::string fileName;  // the element's text, white space around it removed
    std::string x;         // attribute texts, empty when absent
    std::string y;
    std::string width;
    std::string height;
};

// One Event in document order.
struct Event {
    std::int32_t number = 0;  // 1-based, in document order
    std::string inTc;
    std::string outTc;
    std::string forced;
    std::vector<Graphic> graphics;
};

// The texts of the Format element (empty when absent) and the events.
struct Document {
    std::string videoFormat;
    std::string frameRate;
    std::string dropFrame;
    std::vector<Event> events;
};

}  // namespace kolvar::bdn
