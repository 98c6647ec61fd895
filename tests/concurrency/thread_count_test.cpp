/*
 * Checks chooseThreadCount. Without text it takes the online CPU count, kept within 1 and
 * kMaxThreads. With text it accepts only plain runs of digits for 1 to 1024, and refuses anything
 * else with nullopt. unusableThreadCountLine then gives the error line that quotes the refused
 * text.
 */
#include "driver/thread_count.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/cpus.h"

namespace kolvar {
namespace {

TEST(ThreadCount, UnsetTakesTheOnlineCpus) {
    const struct {
        int onlineCpus;
        int threads;
    } cases[] = {{1, 1}, {2, 2}, {32, 32}, {0, 1}, {kMaxThreads, kMaxThreads}, {kMaxThreads + 1, kMaxThreads}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.onlineCpus);
        EXPECT_EQ(chooseThreadCount(nullptr, c.onlineCpus), c.threads);
    }
    // The real online CPU count is at least 1.
    EXPECT_GE(onlineCpuCount(), 1);
}

TEST(ThreadCount, PlainPositiveNumbersAreTaken) {
    const struct {
        const char* text;
        int threads;
    } cases[] = {{"1", 1}, {"2", 2}, {"08", 8}, {"1024", 1024}, {"0000000000000000000003", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(chooseThreadCount(c.text, 4), c.threads);
    }
}

TEST(ThreadCount, AnythingElseIsRefusedWithItsText) {
    // Refused texts include empty text, zero, signs, spaces, decimals, exponents, words, 1025, and
    // a number too large for an int.
    for (const char* text : {"", "0", "00", "-1", "+2", " 2", "2 ", "2x", "2.0", "1e3", "four", "1025",
                             "99999999999999999999999"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(chooseThreadCount(text, 4), std::nullopt);
        EXPECT_EQ(unusableThreadCountLine(text), std::string("Error: KOLVAR_THREADS is \"") + text +
                                                     "\"; it must be a number of threads from 1 to 1024\n");
    }
}

}  // namespace
}  // namespace kolvar
