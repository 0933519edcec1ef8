// Save and open as the main window runs them: the dialog rules, the messages, the write
// that never destroys an existing file, and an open that changes nothing unless it loads.
#include "zmt2/files/file_commands.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "platform/clock/virtual_clock.h"
#include "scripted_dialogs.h"
#include "test_missions.h"
#include "zmt2/files/mission_file_writer.h"

namespace zmt2::files {
namespace {

using zmt2::ChipKind;

using testing::At;
using testing::Fixture;
using testing::MakeMission;
using testing::ReadBytes;
using testing::ScriptedDialogs;
using testing::TempFolder;

// A DS1922L mission of 3 samples started on 5 January 2017 at 9:05, as a download leaves it.
void LoadLoggerMission(LoggerState& state) {
    // Fills the state under its lock the way a download leaves it, with the start year kept as two
    // digits.
    auto lock = state.Lock();
    state.ChipType = ChipKind::DS1922L;
    state.Mission = *MakeMission(3, At(2017, 1, 5, 9, 5), 10);
    state.MissionSamples = 3;
    state.SampleRate = 10;
    state.MissionStartYear = 17;
    state.MissionStartMonth = 1;
    state.MissionStartDay = 5;
    state.MissionStartHour = 9;
    state.MissionStartMinute = 5;
}

class FileCommandsTest : public ::testing::Test {
protected:
    // The profile and the default folder both sit in the temporary folder, so remembered locations
    // stay inside the test; tests that need to control the write pass their own FileWriter.
    FileCommands Commands(FileWriter writer = {}) {
        return FileCommands(state_, dialogs_, clock_,
                            MissionFolder(platform::profile::ProfileFile(folder_ / "ZMT2.ini"),
                                          folder_.Path().string()),
                            std::move(writer));
    }

    // The bytes a save should produce, built by MissionFileBytes from the current chip type,
    // mission and comments.
    std::string ExpectedBytes(const CommentTexts& comments) {
        return MissionFileBytes(state_.ChipType, comments.Upper, comments.Lower, state_.Mission);
    }

    LoggerState state_;
    ScriptedDialogs dialogs_;
    platform::VirtualClock clock_;
    TempFolder folder_;
};

TEST_F(FileCommandsTest, SaveDoesNothingWithoutSamples) {
    // With nothing loaded the tab callback must not run; a mission with zero downloaded samples
    // must not open a dialog either.
    Commands().Save({}, [] { FAIL() << "no tab change without samples"; });
    LoadLoggerMission(state_);
    state_.Mission.SampleCount = 0;  // a mission recorded but not downloaded
    Commands().Save({}, {});
    EXPECT_TRUE(dialogs_.Setups.empty());
}

TEST_F(FileCommandsTest, SaveAsksUnderTheStartStampAndAppendsTheExtension) {
    LoadLoggerMission(state_);
    const CommentTexts comments{"Склад", "Комментарий"};
    // A name with a foreign extension gets ".zmt" appended and is shown again; the appended name
    // is then written, and B.ZMT serves the second save.
    dialogs_.Files = {folder_ / "data.txt", folder_ / "data.txt.zmt", folder_ / "B.ZMT"};
    int tab_changes = 0;
    Commands().Save(comments, [&] { ++tab_changes; });

    ASSERT_EQ(dialogs_.Setups.size(), 2u);
    const FileDialogSetup& first = dialogs_.Setups[0];
    EXPECT_EQ(first.Kind, FileDialogKind::Save);
    EXPECT_EQ(first.Title, "Сохранение 5 янв 2017 г  9:05.zmt");
    EXPECT_EQ(first.Folder, folder_.Path().string());
    // Without a previous file the suggested name is Untitle.zmt.
    EXPECT_EQ(first.FileName, "Untitle.zmt");
    EXPECT_EQ(dialogs_.Setups[1].FileName, folder_ / "data.txt.zmt");  // shown again
    EXPECT_EQ(ReadBytes(folder_ / "data.txt.zmt"), ExpectedBytes(comments));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "data.txt"));
    EXPECT_EQ(tab_changes, 1);  // the status tab was active outside file mode

    // An upper-case extension is accepted as it is; in file mode the tab stays.
    state_.FileViewMode = true;
    Commands().Save(comments, [&] { ++tab_changes; });
    EXPECT_EQ(dialogs_.Setups.size(), 3u);
    EXPECT_EQ(ReadBytes(folder_ / "B.ZMT"), ExpectedBytes(comments));
    EXPECT_EQ(tab_changes, 1);
}

TEST_F(FileCommandsTest, AFailedWriteOffersAbortRetryIgnore) {
    // The writer fails on its first call and succeeds afterwards; the answer to the
    // Abort/Retry/Ignore question decides whether a second dialog appears and the file gets
    // written.
    const struct {
        ErrorChoice choice;
        bool written;
    } cases[] = {
        {ErrorChoice::Retry, true}, {ErrorChoice::Abort, false}, {ErrorChoice::Ignore, false}};
    LoadLoggerMission(state_);
    state_.ActivePage = zmt2::GaugePage::Data;
    for (const auto& c : cases) {
        // Each case starts with fresh dialogs and no file at the path.
        dialogs_ = ScriptedDialogs();
        const std::string path = folder_ / "retry.zmt";
        std::filesystem::remove(path);
        dialogs_.Files = {path, path};
        dialogs_.Choices = {c.choice};
        int attempts = 0;
        Commands([&](const std::filesystem::path& target, std::string_view bytes) {
            if (++attempts == 1) return false;
            std::ofstream(target, std::ios::binary) << bytes;
            return true;
        }).Save({}, {});

        ASSERT_EQ(dialogs_.Questions.size(), 1u);
        EXPECT_EQ(dialogs_.Questions[0].first, "Ошибка записи на диск");
        EXPECT_EQ(dialogs_.Questions[0].second,
                  "Не удается создать файл. Возможно, нет места на диске.");
        EXPECT_EQ(dialogs_.Setups.size(), c.written ? 2u : 1u);  // Retry shows the dialog again
        // After Abort or Ignore only the first dialog, with the suggested name, was shown.
        EXPECT_EQ(dialogs_.Setups.back().FileName, c.written ? path : "Untitle.zmt");
        EXPECT_EQ(std::filesystem::exists(path), c.written);
    }
}

// The disk fills up in the middle of the write (the file size limit stands in for a full
// disk, since a read-only folder does not stop root): the old file stays as it was and no
// temporary file is left behind.
TEST_F(FileCommandsTest, AWriteThatFailsHalfwayLeavesTheOldFileIntact) {
    LoadLoggerMission(state_);
    state_.Mission = *MakeMission(2048, At(2017, 1, 5, 9, 5), 10);
    state_.ActivePage = zmt2::GaugePage::Data;
    const std::string path = folder_ / "mission.zmt";
    const std::string old_content(3000, 'o');
    std::ofstream(path, std::ios::binary) << old_content;
    dialogs_.Files = {path};
    dialogs_.Choices = {ErrorChoice::Abort};

    // RLIMIT_FSIZE caps the size of any file this process writes; SIGXFSZ is ignored so that
    // exceeding the cap fails the write instead of ending the test.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto saved_handler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 16 * 1024;  // the new file needs about 50 KB
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The save runs under the cap, and the cap and signal handler are put back before the checks.
    Commands().Save({}, {});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, saved_handler);

    EXPECT_EQ(dialogs_.Questions.size(), 1u);
    EXPECT_EQ(ReadBytes(path), old_content);
    // Only one entry, the old file, may remain in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(FileCommandsTest, OpenReplacesTheMissionAndEntersFileMode) {
    {
        // A running DS1923 mission with events and alarm data, all of which the open must replace
        // or clear.
        auto lock = state_.Lock();
        state_.ChipType = ChipKind::DS1923;
        state_.GeneralStatus = 0x02;  // a logger with a running mission
        state_.Mission = *MakeMission(500, At(2020, 6, 1, 0, 0), 1);
        state_.Mission.LowEventCount = 2;
        state_.Mission.AlarmLogRaw[0] = 1;
    }
    // The fixture holds a DS1922L mission of three samples from 5 January 2017 at 9:05 with two
    // comment lines, as the expectations below show.
    dialogs_.Files = {Fixture("ds1922l_comments.zmt").string()};
    const OpenResult result = Commands().Open();

    ASSERT_EQ(dialogs_.Setups.size(), 1u);
    EXPECT_EQ(dialogs_.Setups[0].Kind, FileDialogKind::Open);
    EXPECT_EQ(dialogs_.Setups[0].Title, "Отрытие файла...");
    EXPECT_EQ(dialogs_.Setups[0].Folder, folder_.Path().string());
    ASSERT_TRUE(result.Loaded);
    EXPECT_EQ(result.Comments.Upper, "Склад №3");
    EXPECT_EQ(result.Comments.Lower, "Партия 17");
    EXPECT_EQ(result.StatusText, "Данные считаны из файла \"ds1922l_comments.zmt\"");
    EXPECT_EQ(result.Caption, "\"ds1922l_comments.zmt\"");

    EXPECT_TRUE(state_.FileViewMode);
    EXPECT_TRUE(state_.DataViewsStale);
    EXPECT_EQ(clock_.TickMs(), 200);  // file mode settled before the type changed
    auto lock = state_.Lock();
    EXPECT_EQ(state_.ChipType, ChipKind::DS1922L);
    EXPECT_FALSE(state_.MissionRunning());
    // Sample counts, rate and start stamp come from the file, while the event count and the alarm
    // log are reset.
    EXPECT_EQ(state_.Mission.SampleCount, 3);
    EXPECT_EQ(state_.MissionSamples, 3);
    EXPECT_EQ(state_.DeviceSamples, 3);
    EXPECT_EQ(state_.SampleRate, 10);
    EXPECT_EQ(state_.Mission.LowEventCount, 0);
    EXPECT_EQ(state_.Mission.AlarmLogRaw[0], 0);
    EXPECT_EQ(std::tie(state_.LowAlarmT, state_.HighAlarmT), std::make_tuple(0, 23));
    EXPECT_EQ(
        std::make_tuple(state_.MissionStartYear, state_.MissionStartMonth, state_.MissionStartDay,
                        state_.MissionStartHour, state_.MissionStartMinute),
        std::make_tuple(17, 1, 5, 9, 5));
    // The logger clock fields take the file's start stamp, with seconds zero.
    EXPECT_EQ(std::make_tuple(state_.ClockYear, state_.ClockMonth, state_.ClockDay,
                              state_.ClockHour, state_.ClockMinute, state_.ClockSecond),
              std::make_tuple(17, 1, 5, 9, 5, 0));
    EXPECT_EQ(state_.ClockWeekday, 5);  // a Thursday
}

TEST_F(FileCommandsTest, ABadFileIsRefusedAndNothingChanges) {
    LoadLoggerMission(state_);
    state_.ChipType = ChipKind::DS1923;
    const MissionData before = state_.Mission;
    // Each bad fixture must be refused with a warning that names the file and the reason, leaving
    // the mode, chip type and mission as loaded.
    for (const char* fixture : {"unknown_month.zmt", "binary.zmt", "no_data_line.zmt"}) {
        dialogs_.Files = {Fixture(fixture).string()};
        EXPECT_FALSE(Commands().Open().Loaded);
    }
    ASSERT_EQ(dialogs_.Warnings.size(), 3u);
    EXPECT_EQ(dialogs_.Warnings[0].first, "Ошибка чтения файла");
    EXPECT_EQ(dialogs_.Warnings[0].second,
              "Файл \"unknown_month.zmt\" не загружен.\nСтрока 2: название месяца не распознано.");
    EXPECT_EQ(dialogs_.Warnings[2].second,
              "Файл \"no_data_line.zmt\" не загружен.\nВ файле нет ни одной строки данных.");
    EXPECT_FALSE(state_.FileViewMode);
    EXPECT_FALSE(state_.DataViewsStale);
    EXPECT_EQ(state_.ChipType, ChipKind::DS1923);
    EXPECT_EQ(state_.Mission.Temperatures, before.Temperatures);
    EXPECT_EQ(state_.Mission.SampleCount, before.SampleCount);
}

TEST_F(FileCommandsTest, AFileThatCannotBeOpenedOffersRetry) {
    // The first open fails, Retry shows the dialog again and the user cancels; the second open
    // fails and Ignore ends it, giving three dialogs and two questions.
    dialogs_.Files = {folder_ / "missing.zmt", std::nullopt, folder_ / "missing.zmt"};
    dialogs_.Choices = {ErrorChoice::Retry, ErrorChoice::Ignore};
    EXPECT_FALSE(Commands().Open().Loaded);  // retry, then cancel
    EXPECT_FALSE(Commands().Open().Loaded);  // ignore
    EXPECT_EQ(dialogs_.Setups.size(), 3u);
    ASSERT_EQ(dialogs_.Questions.size(), 2u);
    EXPECT_EQ(dialogs_.Questions[0],
              std::make_pair(std::string("Ошибка чтения файла"),
                             std::string("Не могу открыть файл \"missing.zmt\"")));
}

// The dialogs open in the documents folder until a file is opened or saved, then in that
// file's folder, which ZMT2.ini keeps for the next run, while it exists.
TEST_F(FileCommandsTest, DialogsOpenWhereTheLastFileWasOpenedOrSaved) {
    // A folder with a non-ASCII name, removed later so that the dialogs must fall back.
    const std::filesystem::path saved = folder_.Path() / "Склад 3";
    std::filesystem::create_directory(saved);
    LoadLoggerMission(state_);
    state_.FileViewMode = true;
    // In order: save into that folder, cancel an open there, cancel one after the removal, open
    // the fixture, then cancel an open that starts in the fixture's folder.
    dialogs_.Files = {(saved / "a.zmt").string(), std::nullopt, std::nullopt,
                      Fixture("ds1922l_comments.zmt").string(), std::nullopt};
    Commands().Save({}, {});
    Commands().Open();
    std::filesystem::remove_all(saved);
    Commands().Open();
    Commands().Open();
    Commands().Open();
    ASSERT_EQ(dialogs_.Setups.size(), 5u);
    EXPECT_EQ(dialogs_.Setups[0].Folder, folder_.Path().string());
    EXPECT_EQ(dialogs_.Setups[1].Folder, saved.string());
    EXPECT_EQ(dialogs_.Setups[2].Folder, folder_.Path().string());  // gone: documents
    EXPECT_EQ(dialogs_.Setups[4].Folder, Fixture("ds1922l_comments.zmt").parent_path().string());
}

TEST_F(FileCommandsTest, OpenSaysWhenItLoadedOnlyTheFirst2048Lines) {
    std::string text = "05 янв 2017\t09:05\t1,0\r\n05 янв 2017\t09:06\t1,0\r\n";
    // Two distinct lines plus 2100 repeats make 2102 data lines, more than the 2048 the open
    // loads.
    for (int i = 0; i < 2100; ++i) text += "05 янв 2017\t09:07\t1,0\r\n";
    // The text is written as Windows-1251 bytes, from which the open still parses the Russian
    // month names.
    std::ofstream(folder_ / "long.zmt", std::ios::binary) << ToWindows1251(text);
    dialogs_.Files = {folder_ / "long.zmt"};
    const OpenResult result = Commands().Open();
    EXPECT_EQ(result.StatusText,
              "Данные считаны из файла \"long.zmt\" (загружены первые 2048 строк данных)");
    EXPECT_EQ(state_.Mission.SampleCount, kMaxSamples);
}

}  // namespace
}  // namespace zmt2::files
