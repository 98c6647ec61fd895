// kolvar-inspect as a user starts it: the program prints the same report
// as the library it is built on.
#include <gtest/gtest.h>

#include <string>

#include "inspect/inspection.h"
#include "inspect/report.h"
#include "support/pgs_film.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace kolvar::test {
namespace {

TEST(InspectBinary, TheProgramRunsAsItsOwnExecutable) {
    TempDir dir;
    const Bytes stream = makeFilm(2).stream;
    const std::string path = dir.write("film.sup", std::string(stream.begin(), stream.end()));
    const ProcessResult run = runProcess({KOLVAR_INSPECT_BINARY, path});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, inspect::textReport(inspect::inspectStream(stream, {})));
}

}  // namespace
}  // namespace kolvar::test
