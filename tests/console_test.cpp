#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"

namespace kolvar {
namespace {

// Messages are formatted into a line-sized buffer first and again at their
// full length when they do not fit: every length around that edge comes
// out whole.
TEST(FormatText, KeepsEveryCharacterAroundTheLineBuffer) {
    for (std::size_t length = 500; length <= 530; ++length) {
        SCOPED_TRACE(length);
        std::string expected(length - 1, 'x');
        expected += 'z';
        EXPECT_EQ(formatText("%s", expected.c_str()), expected);
        EXPECT_EQ(formatText("%.*s%c", static_cast<int>(length - 1), expected.c_str(), 'z'),
                  expected.substr(0, length - 1) + 'z');
    }
    EXPECT_EQ(formatText("%s", ""), "");
}

}  // namespace
}  // namespace kolvar
