// The log and histogram copies: their texts, both clipboard formats and the messages.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "platform/clock/virtual_clock.h"
#include "scripted_dialogs.h"
#include "test_missions.h"
#include "zmt2/files/clipboard_export.h"
#include "zmt2/files/file_commands.h"

namespace zmt2::files {
namespace {

using zmt2::ChipKind;

using testing::At;
using testing::MakeMission;
using testing::ScriptedDialogs;

// Reads the clipboard's plain text back as UTF-8 for comparison.
std::string ClipboardText() {
    return QGuiApplication::clipboard()->text().toStdString();
}

class ClipboardTest : public ::testing::Test {
protected:
    // Sets up a three-sample mission ten minutes apart under the state lock; the expected texts
    // show it starts at 23.5 and rises by 1.2 per sample.
    void Load(ChipKind chip_type) {
        auto lock = state_.Lock();
        state_.ChipType = chip_type;
        state_.SampleRate = 10;
        state_.Mission = *MakeMission(3, At(2017, 1, 5, 9, 5), 10, 23.5f, 1.2f);
        state_.MissionSamples = 3;
    }
    // Builds fresh commands for each call, with the profile pointed at a path that does not exist.
    FileCommands Commands() {
        return FileCommands(
            state_, dialogs_, clock_,
            MissionFolder(platform::profile::ProfileFile("/nonexistent/ZMT2.ini"), "/"));
    }

    LoggerState state_;
    ScriptedDialogs dialogs_;
    platform::VirtualClock clock_;
};

TEST_F(ClipboardTest, CopiesTheLogInTheChosenViewWithoutHumidity) {
    // A temperature-only logger and a DS1923 must give the same two or three columns, because
    // humidity is left out of the log copy.
    for (const ChipKind chip_type : {ChipKind::DS1922L, ChipKind::DS1923}) {
        Load(chip_type);
        Commands().CopyLog(LogView::Minutes);
        EXPECT_EQ(ClipboardText(), "0\t23,5\r\n10\t24,7\r\n20\t25,9\r\n");
        Commands().CopyLog(LogView::DateAndTime);
        EXPECT_EQ(ClipboardText(),
                  "5 янв 2017\t09:05\t23,5\r\n5 янв 2017\t09:15\t24,7\r\n"
                  "5 янв 2017\t09:25\t25,9\r\n");
    }
    // The last copy also puts a Windows-1251 encoding of the same text on the clipboard under
    // kWindows1251TextType.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->data(kWindows1251TextType).toStdString(), ToWindows1251(ClipboardText()));
}

TEST_F(ClipboardTest, CopiesTheHistogramClassesOfTheLoggerType) {
    const struct {
        ChipKind chip_type;
        const char* first;
        const char* middle;
        const char* last;
    } cases[] = {{ChipKind::DS1922L, "-40...-38,1\t7", "-2...-0,1\t3", "84...85,9\t0"},
                 {ChipKind::DS1922T, "0...1,9\t7", "38...39,9\t3", "124...125,9\t0"}};
    for (const auto& c : cases) {
        Load(c.chip_type);
        // Classes 0 and 19 hold the first and middle labels checked; with a -40 base, class 19
        // starts at -40 + 2·19 = -2.
        state_.Mission.Histogram[0] = 7;
        state_.Mission.Histogram[19] = 3;
        state_.Mission.Histogram[63] = 9;  // the 64th class is not copied
        Commands().CopyHistogram();
        const std::string text = ClipboardText();
        // 63 line ends mean classes 0..62 only, so the count 9 of class 63 never appears and the
        // last line is class 62 with 0.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 63) << c.first;
        EXPECT_TRUE(text.starts_with(std::string(c.first) + "\r\n")) << text;
        EXPECT_NE(text.find(std::string("\n") + c.middle + "\r\n"), std::string::npos) << text;
        EXPECT_TRUE(text.ends_with(std::string(c.last) + "\r\n")) << text;
    }
}

TEST_F(ClipboardTest, AnnouncesCopiesOnlyWhenAskedAndCopiesNothingWithoutSamples) {
    Load(ChipKind::DS1922L);
    Commands().CopyLog(LogView::Minutes);
    Commands().CopyHistogram();
    EXPECT_EQ(dialogs_.Informations,
              (std::vector<std::string>{
                  "Данные журнала успешно скопированы в буфер обмена",
                  "Данные для построения гистограммы успешно скопированы в буфер обмена"}));
    // With FlagAskNeed off the copy still happens but adds no information message.
    state_.FlagAskNeed = false;
    Commands().CopyLog(LogView::Minutes);
    EXPECT_EQ(dialogs_.Informations.size(), 2u);

    // A known clipboard text shows that copies with zero samples leave the clipboard untouched and
    // add no message.
    PutTextOnClipboard("before");
    state_.FlagAskNeed = true;
    state_.Mission.SampleCount = 0;
    Commands().CopyLog(LogView::DateAndTime);
    Commands().CopyHistogram();
    EXPECT_EQ(ClipboardText(), "before");
    EXPECT_EQ(dialogs_.Informations.size(), 2u);
}

}  // namespace
}  // namespace zmt2::files
