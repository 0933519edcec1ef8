// Tables as download writes them: CSV that spreadsheet programs split as the table was
// meant (texts from mission files may hold commas, quotes and line breaks), JSON with
// numbers as numbers and what is not known as null.
#include "zmt2/cli/export_table.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using zmt2::cli::Cell;
using zmt2::cli::ExportTable;

TEST(ExportTable, CsvQuotesWhatWouldSplitAField) {
    struct Case {
        const char* text;
        const char* field;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"Склад 3, полка 2", "\"Склад 3, полка 2\""},
        {"a \"quoted\" word", "\"a \"\"quoted\"\" word\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ExportTable table;
        table.Columns = {"comment", "n"};
        table.Rows.push_back({Cell::Text(c.text), Cell::Whole(1)});
        EXPECT_EQ(table.Csv(), std::string("comment,n\n") + c.field + ",1\n");
    }
}

TEST(ExportTable, UnknownValuesAreEmptyInCsvAndNullInJson) {
    ExportTable table;
    table.Columns = {"rom", "dew_point", "rollover", "t", "name"};
    table.Rows.push_back({Cell::Unknown(), Cell::Decimal(std::nan(""), 2), Cell::Truth(false),
                          Cell::Decimal(-0.125, 2), Cell::Text("x\"y")});
    EXPECT_EQ(table.Csv(), "rom,dew_point,rollover,t,name\n,,false,-0.13,\"x\"\"y\"\n");
    EXPECT_EQ(table.Json(),
              "[{\"rom\":null,\"dew_point\":null,\"rollover\":false,\"t\":-0.13,"
              "\"name\":\"x\\\"y\"}]");
    EXPECT_EQ(ExportTable{}.Json(), "[]");
}

}  // namespace
