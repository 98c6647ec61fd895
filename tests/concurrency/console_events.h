// A recorded console's events as one word each, so that whole transcripts
// are compared at once: stream, text, pause and order.
#pragma once

#include <string>
#include <vector>

#include "support/recording_console.h"

namespace kolvar::test {

inline std::vector<std::string> eventWords(const RecordingConsole& console) {
    std::vector<std::string> words;
    for (const RecordingConsole::Event& event : console.events()) {
        switch (event.kind) {
            case RecordingConsole::Kind::Out:
                words.push_back("out:" + event.text);
                break;
            case RecordingConsole::Kind::Err:
                words.push_back("err:" + event.text);
                break;
            case RecordingConsole::Kind::Wait:
                words.push_back("wait:" + std::to_string(event.milliseconds));
                break;
            case RecordingConsole::Kind::Key:
                words.push_back("key");
                break;
        }
    }
    return words;
}

}  // namespace kolvar::test
