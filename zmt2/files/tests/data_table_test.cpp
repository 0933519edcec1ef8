// The printed data table: titles, the values of the template, the page layout, the PDF
// that the painter draws (read back with pdftotext), the exports and the print command.
#include <gtest/gtest.h>

#include <QAction>
#include <QProcess>
#include <algorithm>

#include "platform/clock/virtual_clock.h"
#include "scripted_dialogs.h"
#include "test_missions.h"
#include "zmt2/files/data_table_exports.h"
#include "zmt2/files/data_table_layout.h"
#include "zmt2/files/data_table_preview.h"
#include "zmt2/files/data_table_values.h"
#include "zmt2/files/file_commands.h"

namespace zmt2::files {
namespace {

using zmt2::ChipKind;

using testing::At;
using testing::MakeMission;
using testing::ReadBytes;
using testing::ScriptedDialogs;
using testing::TempFolder;

// Builds a document with default header flags, titled from the mission's first sample time,
// through DataTableValues and PrepareDataTable.
DataTableDocument Document(ChipKind chip_type, const MissionData& mission,
                           const std::string& comment1 = "", const std::string& comment2 = "") {
    DataTableValues values(
        BuildReportTitles(comment1, comment2, HeaderFlags{}, mission.FirstSampleTime), chip_type,
        mission);
    return PrepareDataTable(values);
}

// The text of a PDF as pdftotext (poppler-utils) reads it; pages end with a form feed.
std::string PdfText(const std::string& path) {
    // -layout keeps the columns side by side and "-" sends the text to stdout; if the tool is
    // missing or runs past 60 s, the expectation fails and the text comes back empty.
    QProcess process;
    process.start("pdftotext", {"-layout", QString::fromStdString(path), "-"});
    EXPECT_TRUE(process.waitForFinished(60000)) << "pdftotext (poppler-utils) is needed";
    return process.readAllStandardOutput().toStdString();
}

bool Export(const DataTableDocument& document, ExportFormat format, const std::string& path) {
    return ExportDataTable(document, format, QString::fromStdString(path));
}

// Spaces and newlines vary with the layout, so a footer such as "- 2 -" is matched as "-2-".
std::string WithoutBlanks(std::string text) {
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
    return text;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(DataTableTitles, FollowTheCommentsAndTheHeaderSettings) {
    const DateTime first = At(2017, 1, 5, 9, 5);
    // The expected titles show that comments are trimmed (" Верх " gives "Верх"), report lines are
    // joined by a newline, and page parts are joined by two blanks even when the first part is
    // empty. The fixed heading "График температуры" stands in the report whenever no comment line
    // is used.
    const struct {
        std::string comment1;
        std::string comment2;
        HeaderFlags flags;
        std::string report;
        std::string page;
    } cases[] = {
        {"Комментарий",
         "",
         {true, true, true, true},
         "График температуры\n5 января 2017, 09:05",
         "  5 января 2017, 09:05"},
        {" Верх ", "Низ", {true, true, false, false}, "Верх\nНиз", "Верх  Низ"},
        {"Верх", "Низ", {false, true, true, false}, "Низ\n5 января 2017", "Низ  5 января 2017"},
        {"", "Комментарий", {true, true, false, true}, "График температуры\n09:05", "  09:05"},
        {"Верх", "", {false, false, false, false}, "График температуры", ""},
    };
    for (const auto& c : cases) {
        const ReportTitles titles = BuildReportTitles(c.comment1, c.comment2, c.flags, first);
        EXPECT_EQ(titles.Report, c.report);
        EXPECT_EQ(titles.Page, c.page);
    }
}

TEST(DataTableValues, AnswerTheTemplateNamesRecordByRecord) {
    // Three samples 30 minutes apart from 23:05 cross midnight at the third, so only rows 0 and 2
    // carry a date, and the time has no leading zero (0:05).
    auto mission = MakeMission(3, At(2017, 1, 5, 23, 5), 30, 23.5f, 1.2f);
    mission->Humidities[0] = 45.6f;
    const DataTableDocument plain = Document(ChipKind::DS1922L, *mission);
    EXPECT_EQ(plain.TemperatureHeading, "Температура, °С");
    ASSERT_EQ(plain.Rows.size(), 3u);
    const std::vector<std::vector<std::string>> expected = {{"5 января 2017", "1", "23:05", "23,5"},
                                                            {"", "2", "23:35", "24,7"},
                                                            {"6 января 2017", "3", "0:05", "25,9"}};
    for (std::size_t r = 0; r < 3; ++r) {
        const DataTableRow& row = plain.Rows[r];
        EXPECT_EQ((std::vector<std::string>{row.Date, row.Number, row.Time, row.Temperature}),
                  expected[r]);
    }

    // A DS1923 gets its own heading and merges humidity into the temperature cell.
    const DataTableDocument ds1923 = Document(ChipKind::DS1923, *mission);
    EXPECT_EQ(ds1923.TemperatureHeading, "Темп.,°С, влажн.,%");
    EXPECT_EQ(ds1923.Rows[0].Temperature, "23,5°, 45,6%");

    // Value answers template names for one record; an unknown name, or record 3 of a three-record
    // mission, yields no value.
    DataTableValues values(ReportTitles{"Заголовок", "Страница"}, ChipKind::DS1922L, *mission);
    EXPECT_EQ(values.Value("Заголовок страницы", 0), "Страница");
    EXPECT_FALSE(values.Value("Page#", 0).has_value());
    EXPECT_FALSE(values.Value("Время", 3).has_value());
}

// 2048 samples a minute apart from midnight: the days change at records 0 and 1440.
// Page 1 (title 15 mm): its columns hold 262 mm under their headers, the first one a date
// (10 mm) and 50 records (5 mm each), the other two 52 records: 154. Later pages: 277 mm
// a column, 55 records, and 53 in the column where the second date falls (record 1440 is
// the 22nd of the 24th column after page 1). 1894 records: 23 x 55 + 53 + 576 in 11
// further columns, 35 columns, so 12 more pages: 13.
constexpr int kFullReportPages = 13;

TEST(DataTableLayout, FillsThreeColumnsPerA4Page) {
    const DataTableDocument document =
        Document(ChipKind::DS1922L, *MakeMission(2048, At(2017, 1, 1, 0, 0), 1));
    const std::vector<DataTablePage> pages = LayOutDataTable(document, 0.0);
    ASSERT_EQ(static_cast<int>(pages.size()), kFullReportPages);
    int details = 0;
    int dates = 0;
    for (const DataTablePage& page : pages) {
        const auto count = [&](BandKind kind) {
            return std::count_if(page.Bands.begin(), page.Bands.end(),
                                 [&](const PlacedBand& band) { return band.Kind == kind; });
        };
        // Only page 1 carries the title and only later pages a footer; the 35 later columns fill
        // 11 pages of three and a last page of two.
        EXPECT_EQ(count(BandKind::Title), page.Number == 1 ? 1 : 0);
        EXPECT_EQ(count(BandKind::PageFooter), page.Number == 1 ? 0 : 1);
        EXPECT_EQ(count(BandKind::ColumnHeader), page.Number < kFullReportPages ? 3 : 2);
        details += static_cast<int>(count(BandKind::Detail));
        dates += static_cast<int>(count(BandKind::Date));
        // Every band must lie within x 20..205 mm and y 5..292 mm of the A4 sheet, with small
        // tolerances for rounding.
        for (const PlacedBand& band : page.Bands) {
            EXPECT_GE(band.Area.X, 20.0 - 1e-9);
            EXPECT_LE(band.Area.X + band.Area.Width, 205.0 + 1e-3);
            EXPECT_GE(band.Area.Y, 5.0 - 1e-9);
            EXPECT_LE(band.Area.Y + band.Area.Height, 292.0 + 1e-9);
        }
    }
    // Each of the 2048 samples is one detail band, and the two days give two date bands.
    EXPECT_EQ(details, 2048);
    EXPECT_EQ(dates, 2);
    // A higher title leaves less room on the first page only.
    EXPECT_EQ(LayOutDataTable(document, 40.0).size(), pages.size());
}

TEST(DataTablePdf, RendersAFullMissionOnA4PagesWithCyrillicText) {
    TempFolder folder;
    const std::string path = folder / "table.pdf";
    const DataTableDocument document =
        Document(ChipKind::DS1922L, *MakeMission(2048, At(2017, 1, 1, 0, 0), 1));
    // The same 2048-sample document goes through the PDF painter; the form feeds counted below
    // must match the layout's page count.
    ASSERT_TRUE(Export(document, ExportFormat::Pdf, path));
    const std::string text = PdfText(path);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), kFullReportPages);
    // 23:59 occurs only on the first day, since the second day ends at record 2047 = 10:07.
    for (const char* part : {"График температуры", "1 января 2017, 00:00", "2 января 2017",
                             "Температура, °С", "Время", "№", "2048", "23:59"}) {
        EXPECT_TRUE(Contains(text, part)) << part;
    }
    // Page footers from the second page on ("- 2 -"; the PDF keeps no blanks around the
    // number).
    const std::string footers = WithoutBlanks(text);
    // Footers run from "-2-" to "-13-": none on page 1 and none past the last page.
    EXPECT_TRUE(Contains(footers, "-2-"));
    EXPECT_TRUE(Contains(footers, "-13-"));
    EXPECT_FALSE(Contains(footers, "-1-"));
    EXPECT_FALSE(Contains(footers, "-14-"));
}

TEST(DataTablePdf, PrintsHumidityColumnsOfADs1923) {
    TempFolder folder;
    // Three DS1923 samples with both comments fit on one page, which must show the comments, the
    // start stamp, the humidity heading and the merged cell.
    auto mission = MakeMission(3, At(2017, 1, 5, 9, 5), 10, 23.5f, 1.2f);
    mission->Humidities[0] = 45.6f;
    ASSERT_TRUE(Export(Document(ChipKind::DS1923, *mission, "Склад", "Партия"), ExportFormat::Pdf,
                       folder / "ds1923.pdf"));
    const std::string text = PdfText(folder / "ds1923.pdf");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 1);
    for (const char* part :
         {"Склад", "Партия", "5 января 2017, 09:05", "влажн.,%", "23,5°, 45,6%"}) {
        EXPECT_TRUE(Contains(text, part)) << part;
    }
}

TEST(DataTableExports, WriteOdtHtmlTextAndCsv) {
    TempFolder folder;
    auto mission = MakeMission(2, At(2017, 1, 5, 9, 5), 10, 23.5f, 1.2f);
    // The comment carries ";", the CSV separator, and a non-ASCII sign; the HTML title must keep
    // both.
    const DataTableDocument document = Document(ChipKind::DS1922L, *mission, "Склад; №3");
    for (const auto format :
         {ExportFormat::Odt, ExportFormat::Html, ExportFormat::Text, ExportFormat::Csv}) {
        // Each format overwrites one path without an extension, so the format comes from the
        // argument and not from the file name.
        ASSERT_TRUE(Export(document, format, folder / "export"));
        const std::string bytes = ReadBytes(folder / "export");
        switch (format) {
            case ExportFormat::Odt:
                // An ODT file is a zip package, so it starts with "PK" and contains the
                // OpenDocument text mimetype.
                EXPECT_TRUE(bytes.starts_with("PK"));
                EXPECT_TRUE(Contains(bytes, "application/vnd.oasis.opendocument.text"));
                break;
            case ExportFormat::Html:
                EXPECT_TRUE(Contains(bytes, "<title>Склад; №3  5 января 2017, 09:05</title>"));
                EXPECT_TRUE(
                    Contains(bytes, "<td colspan=\"3\" align=\"center\">5 января 2017</td>"));
                EXPECT_TRUE(Contains(bytes, "<th>Температура, °С</th>"));
                break;
            // Plain text lists the title lines and a blank line, then headings padded to fixed
            // widths, then each date on its own line before its records.
            case ExportFormat::Text:
                EXPECT_EQ(bytes,
                          "Склад; №3\n5 января 2017, 09:05\n\n"
                          "№       Время   Температура, °С\n"
                          "5 января 2017\n"
                          "1       9:05    23,5\n"
                          "2       9:15    24,7\n");
                break;
            // After the leading bytes, CSV separates fields with ";" and ends lines with CRLF; the
            // date fills only the first row of its day.
            case ExportFormat::Csv:
                EXPECT_EQ(bytes,
                          "\xEF\xBB\xBF№;Дата;Время;Температура, °С\r\n"
                          "1;5 января 2017;9:05;23,5\r\n"
                          "2;;9:15;24,7\r\n");
                break;
            case ExportFormat::Pdf:
                break;
        }
    }
    // Writing into a folder that does not exist must report failure.
    EXPECT_FALSE(Export(document, ExportFormat::Csv, folder / "missing/x.csv"));
}

TEST(DataTablePreview, PaintsThePrinterPagesAndOffersTheExports) {
    TempFolder folder;
    // 200 records exceed what page 1 holds, so the printer must get two pages.
    DataTablePreview preview(
        Document(ChipKind::DS1922L, *MakeMission(200, At(2017, 1, 5, 9, 5), 10)), nullptr);
    for (const auto format : {ExportFormat::Pdf, ExportFormat::Odt, ExportFormat::Html,
                              ExportFormat::Text, ExportFormat::Csv}) {
        // Every export format must have its action in the preview.
        EXPECT_NE(preview.ExportAction(format), nullptr);
    }
    QPrinter& printer = preview.Printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(folder / "printed.pdf"));
    // Emitting paintRequested by hand makes the preview paint its pages into the PDF printer
    // without showing the dialog.
    emit preview.Dialog().paintRequested(&printer);
    const std::string text = PdfText(folder / "printed.pdf");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 2);  // more than page 1 holds
    EXPECT_TRUE(Contains(WithoutBlanks(text), "-2-"));
}

TEST(PrintTableCommand, PreviewsTheLoadedMissionUnderItsTitles) {
    LoggerState state;
    ScriptedDialogs dialogs;
    platform::VirtualClock clock;
    FileCommands commands(
        state, dialogs, clock,
        MissionFolder(platform::profile::ProfileFile("/nonexistent/ZMT2.ini"), "/"));
    // With no samples loaded the print command shows no preview.
    commands.PrintTable({"Верх", "Низ"});
    EXPECT_TRUE(dialogs.Previews.empty());  // nothing loaded

    {
        auto lock = state.Lock();
        state.ChipType = ChipKind::DS1923;
        state.Mission = *MakeMission(5, At(2017, 1, 5, 9, 5), 10);
    }
    // With these two flags off only the trimmed lower comment and the date stay in the titles.
    state.FlagComment1ToHeader = false;
    state.FlagTimeToHeader = false;
    commands.PrintTable({"Верх", " Низ "});
    ASSERT_EQ(dialogs.Previews.size(), 1u);
    EXPECT_EQ(dialogs.Previews[0].Title, "Низ\n5 января 2017");
    EXPECT_EQ(dialogs.Previews[0].PageTitle, "Низ  5 января 2017");
    EXPECT_EQ(dialogs.Previews[0].TemperatureHeading, "Темп.,°С, влажн.,%");
    EXPECT_EQ(dialogs.Previews[0].Rows.size(), 5u);
}

}  // namespace
}  // namespace zmt2::files
