/*
 * Runs readVoltageSeries on real files: a case writes CSV text to the tests' temporary directory,
 * reads it back and compares the points or the exact SeriesError message. SeriesFile deletes its
 * file when it goes out of scope, so it must outlive the read. Accepted forms share one case, and
 * rejected ones come from a table.
 */
#include "voltage_series.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace lpc810cli {
namespace {

// A CSV file of its own per case, removed afterwards.
struct SeriesFile {
    // The name comes from the running test, so two objects in one test share a path: the later
    // overwrites the earlier one's text, which must have been read by then.
    std::string path = ::testing::TempDir() + "series-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".csv";
    // The stream is a temporary, closed at the end of this statement, so the text is written out
    // before the reader opens the path.
    explicit SeriesFile(const std::string &text) { std::ofstream(path) << text; }
    ~SeriesFile() { std::remove(path.c_str()); }
};

TEST(VoltageSeries, PointsWithNamesCommentsAndBlankLines) {
    SeriesFile file("seconds,volts\n0,0\n\n# up\n0.5, 3.3\r\n0.5,1.0 # a step\n1e-3,2\n");
    EXPECT_THROW(readVoltageSeries(file.path), SeriesError) << "1e-3 goes back";
    SeriesFile good("seconds,volts\n0,0\n\n# up\n0.5, 3.3\r\n0.5,1.0 # a step\n2,2\n");
    auto points = readVoltageSeries(good.path);
    ASSERT_EQ(points.size(), 4u);
    const double expected[][2] = {{0, 0}, {0.5, 3.3}, {0.5, 1.0}, {2, 2}};
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_DOUBLE_EQ(points[i].seconds, expected[i][0]);
        EXPECT_DOUBLE_EQ(points[i].volts, expected[i][1]);
    }
}

// Each error names the file and the line.
TEST(VoltageSeries, ErrorsWithTheLine) {
    const struct {
        const char *text;
        const char *error; // after "PATH:"
    } cases[] = {
        {"0,1\n0.5\n", "2: expected SECONDS,VOLTS, e.g. 0.5,1.25: 0.5"},
        {"0,1\n0.5,x\n", "2: expected SECONDS,VOLTS, e.g. 0.5,1.25: 0.5,x"},
        {"0,1,2\n", "1: expected SECONDS,VOLTS, e.g. 0.5,1.25: 0,1,2"},
        {"0,1\nvolts,2\n", "2: expected SECONDS,VOLTS, e.g. 0.5,1.25: volts,2"},
        {"-1,1\n", "1: a time before the start of the run"},
        {"1,1\n0.5,1\n", "2: the time goes back: the points go in order of time"},
        {"0,5.5\n", "1: give a voltage from 0 to 5 V, as the pads take"},
        {"0,-0.1\n", "1: give a voltage from 0 to 5 V, as the pads take"},
        {"0,nan\n", "1: expected SECONDS,VOLTS, e.g. 0.5,1.25: 0,nan"},
        {"seconds,volts\n# none\n", " no points (SECONDS,VOLTS per line)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        SeriesFile file(c.text);
        try {
            readVoltageSeries(file.path);
            // Without this, a text that is wrongly accepted would pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const SeriesError &e) {
            EXPECT_EQ(e.what(), file.path + ":" + c.error);
        }
    }
    EXPECT_THROW(readVoltageSeries(::testing::TempDir() + "no-such.csv"), SeriesError);
}

} // namespace
} // namespace lpc810cli
