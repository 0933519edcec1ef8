/*
 * Checks the title lines of the graph and histogram windows. Comments are trimmed and dropped when
 * blank or equal to the placeholder "Комментарий". The four flags, as these cases show, switch the
 * first comment, the second comment, the date and the time. A title left with no lines falls back
 * to a fixed caption. The histogram writes the hour with two digits, the graph without a leading
 * zero.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zmt2/charts/chart_titles.h"
#include "zmt2/logger/text_format.h"

namespace zmt2::charts {
namespace {

using Lines = std::vector<std::string>;

const DateTime kMoment = EncodeDateTime({2017, 1, 5, 9, 5, 0, 0});

// Builds the lines first and then lets ReplaceGraphDateLine put in the date of kMoment.
Lines GraphTitle(const HeaderFlags& flags, const HeaderComments& comments) {
    Lines lines = GraphTitleLines(flags, comments);
    ReplaceGraphDateLine(lines, flags, kMoment);
    return lines;
}

TEST(ChartTitles, GraphTitleLines) {
    const HeaderComments none{"Комментарий", "  "};
    const HeaderComments both{"  Склад 3 ", "партия 17"};
    EXPECT_EQ(GraphTitle({}, none), Lines{"5 января 2017, 9:05"});
    EXPECT_EQ(GraphTitle({}, both), (Lines{"Склад 3", "партия 17", "5 января 2017, 9:05"}));
    // With the first comment off and the time off, the title is the second comment and the date
    // without the time.
    EXPECT_EQ(GraphTitle({false, true, true, false}, both), (Lines{"партия 17", "5 января 2017"}));
    EXPECT_EQ(GraphTitle({true, true, false, true}, none), Lines{"9:05"});
    EXPECT_EQ(GraphTitle({true, true, false, false}, none), Lines{"График температуры"});
    EXPECT_EQ(GraphTitle({true, false, false, false}, both), Lines{"Склад 3"});
}

TEST(ChartTitles, HistogramTitleLines) {
    const HeaderComments none{"Комментарий", ""};
    EXPECT_EQ(HistogramTitleLines({}, none, kMoment), Lines{"5 января 2017, 09:05"});
    EXPECT_EQ(HistogramTitleLines({true, true, false, true}, none, kMoment), Lines{"09:05"});
    EXPECT_EQ(HistogramTitleLines({true, true, false, false}, none, kMoment),
              Lines{"Гистограмма распределения температуры"});
    // An empty first comment adds no line, so the second comment stands alone and replaces the
    // fallback caption.
    EXPECT_EQ(HistogramTitleLines({true, true, false, false}, {"", "Линия 2"}, kMoment),
              Lines{"Линия 2"});
}

}  // namespace
}  // namespace zmt2::charts
