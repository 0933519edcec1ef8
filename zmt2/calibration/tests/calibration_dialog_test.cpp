// The calibration dialog: its code rules, its edits and buttons on the page images, and a
// round trip through the worker to an emulated DS1923.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/clock/virtual_clock.h"
#include "platform/onewire/emulated/emulated_adapter_library.h"
#include "platform/onewire/models/logger_factory.h"
#include "platform/onewire/rom_code.h"
#include "platform/profile/profile_file.h"
#include "zmt2/calibration/calibr_form.h"
#include "zmt2/calibration/calibration_codes.h"
#include "zmt2/calibration/hex_code_edit.h"
#include "zmt2/logger/ds1923.h"
#include "zmt2/logger/micro_lan_thread.h"
#include "zmt2/logger/tests/recording_window.h"
#include "zmt2/testing/qt_test_environment.h"

namespace {

namespace models = platform::onewire::models;
using zmt2::CalibrationScale;

// Short texts give 0 and a fifth character is ignored. Lower case follows the per-character
// arithmetic: 'd' is 100 - 55 = 45 and 'a' is 97 - 55 = 42, so 3da3 is 12288 + 11520 + 672 + 3 =
// 24483.
TEST(CalibrationCodes, TextToCode) {
    const struct {
        const char* text;
        std::uint16_t code;
    } cases[] = {
        {"3DA3", 0x3DA3},
        {"BC40", 0xBC40},
        {"0000", 0},
        {"FFFF", 0xFFFF},
        {"3DA", 0},
        {"", 0},
        {"84ED7", 0x84ED},  // only four digits count
        // Lower-case letters (only a paste could bring them) count by the digit rule.
        {"3da3", 3 * 4096 + 45 * 256 + 42 * 16 + 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zmt2::ParseCalibrationCode(c.text), c.code) << c.text;
    }
    EXPECT_EQ(zmt2::FormatCalibrationCode(0x3DA3), "3DA3");
    EXPECT_EQ(zmt2::FormatCalibrationCode(0x00B), "000B");
}

// Temperature codes are divided by 512, so their values are exact in binary and compared as text.
// The humidity scale has a decimal factor, so those values are compared within 0.005.
TEST(CalibrationCodes, FactoryValuesDecodeAsDesigned) {
    const char* const temperatures[] = {"-10,181640625", "-10,25", "25,462890625", "25,3125"};
    const double humidities[] = {20.05, 16.06, 59.98, 55.18, 90.00, 89.04};
    for (int field = 0; field < zmt2::kCalibrationValues; ++field) {
        const double value = zmt2::DecodedCalibrationValue(zmt2::kCalibrationFields[field].Scale,
                                                           zmt2::kFactoryCalibrationCodes[field]);
        if (field < 4) {
            EXPECT_EQ(zmt2::FormatGeneral(value), temperatures[field]);
        } else {
            EXPECT_NEAR(value, humidities[field - 4], 0.005) << field;
        }
    }
    // 20544 × 0.002495085 = 51.25902624; minus 31.2052 this gives 20.05382624, which 15
    // significant digits print without the double's rounding noise.
    EXPECT_EQ(
        zmt2::FormatGeneral(zmt2::DecodedCalibrationValue(CalibrationScale::Humidity, 0x5040)),
        "20,05382624");
}

// Blanks around the digits are trimmed but not blanks between them. Any length other than four, or
// a letter beyond F, gives nothing.
TEST(CalibrationCodes, PastedTextIsFourHexDigitsOrNothing) {
    const struct {
        const char* text;
        std::optional<std::string> code;
    } cases[] = {
        {"3DA3", "3DA3"},        {"3da3", "3DA3"},        {" 84ed\n", "84ED"},
        {"3DA", std::nullopt},   {"3DA30", std::nullopt}, {"3DG3", std::nullopt},
        {"3D A3", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zmt2::PastedCalibrationCode(c.text), c.code) << c.text;
    }
}

// The dialog on page images of its own, in a folder that holds ZMT2.ini.
class CalibrationDialog : public ::testing::Test {
protected:
    // Page 18 holds 0x1000 + field and page 19 holds 0x2000 + field, so each of the twenty edits
    // shows a different code.
    CalibrationDialog() {
        std::filesystem::create_directories(folder_);
        ini_path_ = (folder_ / "ZMT2.ini").string();
        for (int field = 0; field < zmt2::kCalibrationValues; ++field) {
            zmt2::SetCalibrationCode(state_.CalibrationPage18, field,
                                     static_cast<std::uint16_t>(0x1000 + field));
            zmt2::SetCalibrationCode(state_.CalibrationPage19, field,
                                     static_cast<std::uint16_t>(0x2000 + field));
        }
        // The ten codes fill bytes 0 to 19, so byte 25 shows whether a write strays outside them.
        state_.CalibrationPage18[25] = 0x77;  // beyond the ten values: never touched
        // The dialog has no parent and deletes itself when closed; the QPointer then reads null,
        // so the destructor's delete does nothing.
        dialog_ = new zmt2::TfrmCalibr(state_, platform::profile::ProfileFile(ini_path_));
    }
    ~CalibrationDialog() override {
        delete dialog_.data();
        std::filesystem::remove_all(folder_);
    }

    QLineEdit* Code(const char* field, int page) {
        return dialog_->findChild<QLineEdit*>(QStringLiteral("EditCode%1%2").arg(field).arg(page));
    }
    QLineEdit* Value(const char* field, int page) {
        return dialog_->findChild<QLineEdit*>(QStringLiteral("EditValue%1%2").arg(field).arg(page));
    }
    void Press(const char* button) { dialog_->findChild<QPushButton*>(button)->click(); }

    // One folder per test name keeps each test's ZMT2.ini apart.
    const std::filesystem::path folder_ =
        std::filesystem::path(::testing::TempDir()) /
        ("zmt2_calibr_" +
         std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::string ini_path_;
    zmt2::LoggerState state_;
    QPointer<zmt2::TfrmCalibr> dialog_;
};

TEST_F(CalibrationDialog, ShowsBothImagesAsCodesAndValues) {
    EXPECT_EQ(dialog_->windowTitle(), "Калибровка");
    EXPECT_EQ(dialog_->size(), QSize(423, 351));
    EXPECT_EQ(Code("ColdRef", 18)->text(), "1000");
    EXPECT_EQ(Code("HighCode", 19)->text(), "2009");
    EXPECT_EQ(Value("ColdRef", 18)->text(), "-33");  // 0x1000 / 512 - 41
    EXPECT_FALSE(Value("ColdRef", 18)->isEnabled());
    EXPECT_EQ(Value("HighCode", 19)->text(),
              QString::fromStdString(zmt2::FormatGeneral(0x2009 * 0.002495085 - 31.2052)));
}

TEST_F(CalibrationDialog, CodeEditsTakeOnlyHexDigitsAndDecodeAtOnce) {
    QLineEdit* cold = Code("ColdRef", 18);
    QLineEdit* low = Code("LowRef", 19);
    cold->clear();
    // 'g' and the space are swallowed and 'c' enters in upper case, leaving C.
    QTest::keyClicks(cold, "g c");
    EXPECT_EQ(cold->text(), "C");
    QTest::keyClick(cold, Qt::Key_Backspace);
    QTest::keyClicks(cold, "3DA");
    EXPECT_EQ(cold->text(), "3DA");
    EXPECT_EQ(Value("ColdRef", 18)->text(), "-41");  // fewer than four digits: code 0
    // setText also fires textChanged, so a change made by code decodes like typing; code 0 on the
    // humidity scale is -31.2052.
    low->setText("3DA");
    EXPECT_EQ(Value("LowRef", 19)->text(), "-31,2052");
    // The fourth digit makes 3DA3, which is 15779 / 512 - 41.
    QTest::keyClicks(cold, "3");
    EXPECT_EQ(Value("ColdRef", 18)->text(), "-10,181640625");
    QTest::keyClicks(cold, "C");  // a fifth digit does not go in
    EXPECT_EQ(cold->text(), "3DA3");
    // Editing changes no image until "Записать".
    EXPECT_EQ(zmt2::CalibrationCode(state_.CalibrationPage18, 0), 0x1000);
}

TEST_F(CalibrationDialog, PasteTakesFourHexDigitsOnly) {
    auto* edit = static_cast<zmt2::HexCodeEdit*>(Code("MidCode", 18));
    QApplication::clipboard()->setText("8ec0");
    // Ctrl+V reads the clipboard through PasteCode, which turns the lower-case digits into upper
    // case.
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), "8EC0");
    EXPECT_EQ(Value("MidCode", 18)->text(),
              QString::fromStdString(zmt2::FormatGeneral(0x8EC0 * 0.002495085 - 31.2052)));
    // Each refusal leaves the earlier 8EC0 in place.
    for (const char* refused : {"8EC", "8EC00", "8E C0", "x8EC"}) {
        EXPECT_FALSE(edit->PasteCode(refused)) << refused;
        EXPECT_EQ(edit->text(), "8EC0") << refused;
    }
}

TEST_F(CalibrationDialog, ButtonsWorkOnTheImagesAndTheRequests) {
    Code("ColdRef", 18)->setText("ABCD");
    Code("HighCode", 19)->setText("12");  // too short: written as 0
    state_.ReadCalibrationRequest = true;
    // The press parses every edit, writes both images and replaces the read request with the write
    // request.
    Press("btnWrite");
    EXPECT_TRUE(state_.WriteCalibrationRequest);
    EXPECT_FALSE(state_.ReadCalibrationRequest);  // would overwrite the edits before the write
    EXPECT_EQ(zmt2::CalibrationCode(state_.CalibrationPage18, 0), 0xABCD);
    // Field 1 was not edited, so its initial 0x1001 goes back unchanged.
    EXPECT_EQ(zmt2::CalibrationCode(state_.CalibrationPage18, 1), 0x1001);
    EXPECT_EQ(zmt2::CalibrationCode(state_.CalibrationPage19, 9), 0);
    EXPECT_EQ(state_.CalibrationPage18[25], 0x77);

    Code("ColdRef", 18)->setText("0001");
    // Only the high byte changes, so page 19's field 0 becomes 0x5A00.
    state_.CalibrationPage19[0] = 0x5A;  // as the worker's read would
    Press("btnRead");
    EXPECT_TRUE(state_.ReadCalibrationRequest);
    EXPECT_FALSE(state_.WriteCalibrationRequest);
    // Read reloads the edits from the images and drops the unwritten 0001.
    EXPECT_EQ(Code("ColdRef", 18)->text(), "ABCD");  // the images as they are now
    EXPECT_EQ(Code("ColdRef", 19)->text(), "5A00");

    // Default clears both requests and puts the factory codes into both images and all the edits.
    Press("btnDefault");
    EXPECT_FALSE(state_.ReadCalibrationRequest);
    EXPECT_FALSE(state_.WriteCalibrationRequest);
    for (int field = 0; field < zmt2::kCalibrationValues; ++field) {
        const std::uint16_t code = zmt2::kFactoryCalibrationCodes[field];
        EXPECT_EQ(zmt2::CalibrationCode(state_.CalibrationPage18, field), code);
        EXPECT_EQ(zmt2::CalibrationCode(state_.CalibrationPage19, field), code);
        EXPECT_EQ(Code(zmt2::kCalibrationFields[field].Name, 19)->text().toStdString(),
                  zmt2::FormatCalibrationCode(code));
    }
    // The factory HotRef code 0x84ED is 34029; 34029 / 512 - 41 = 25.462890625.
    EXPECT_EQ(Value("HotRef", 18)->text(), "25,462890625");
    EXPECT_EQ(state_.CalibrationPage18[25], 0x77);
}

TEST_F(CalibrationDialog, ClosingKeepsThePositionAndSaysSo) {
    QSignalSpy closed(dialog_.data(), &zmt2::TfrmCalibr::Closed);
    dialog_->move(40, 30);
    Press("btnClose");
    // Closing queued the dialog for deferred deletion; delivering those events deletes it before
    // the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(dialog_.isNull());
    const platform::profile::ProfileFile ini(ini_path_);
    // The position is stored as text under the dialog's own section.
    EXPECT_EQ(ini.GetString("FormCalibr", "Left", ""), "40");
    EXPECT_EQ(ini.GetString("FormCalibr", "Top", ""), "30");
}

// Counts the worker's end-of-cycle calls in the recorded list.
std::ptrdiff_t Cycles(const zmt2::testing::CallList& calls) {
    return std::count_if(calls.begin(), calls.end(), [](const zmt2::testing::WindowCall& call) {
        return call.op == "EndOfCycle";
    });
}

// Still air at 25 °C and 50 %: every conversion gives the same codes, so a change of the
// values shown can only come from the calibration.
class StillAir final : public models::Environment {
public:
    // The same conditions hold at every instant.
    models::Conditions At(std::int64_t) const override { return {25.0, 50.0}; }
};

// The dialog against the worker and an emulated DS1923: factory defaults, a write, the
// worker's read-back and refit, and the humidity values the new curve gives.
TEST(CalibrationRoundTrip, WrittenValuesReachTheLoggerAndItsReadings) {
    // A DS1923 is attached to an emulated line under a virtual clock, and the worker reports its
    // calls to the recording window.
    platform::VirtualClock clock;
    auto line = std::make_shared<platform::onewire::EmulatedLine>();
    line->Attach(models::MakeLogger(
        models::LoggerKind::Ds1923,
        platform::onewire::MakeRom(models::FamilyCode(models::LoggerKind::Ds1923),
                                   models::SerialNumber(models::LoggerKind::Ds1923, 0)),
        {&clock, 0, 1.0, {}, std::make_unique<StillAir>()}));
    platform::onewire::EmulatedAdapterLibrary library(line);
    zmt2::LoggerState state;
    zmt2::testing::RecordingWindow window(clock);
    zmt2::MicroLanThread worker(state, library, window, clock);

    // Waits until the worker has made `done` hold.
    const auto wait_for = [&](const std::function<bool()>& done) {
        return window.WaitUntil([&](const zmt2::testing::CallList&) {
            // The state is read under its lock because the worker writes it from its own thread.
            auto lock = state.Lock();
            return done();
        });
    };
    // The worker must have found the DS1923 and finished its first conversion request.
    ASSERT_TRUE(wait_for([&] {
        return state.CurrentDevice.Present && state.ChipType == zmt2::ChipKind::DS1923 &&
               !state.ConvertRequest;
    }));
    // The registers show the conversion from the next cycle on.
    const std::ptrdiff_t converted_at = Cycles(window.Calls());
    ASSERT_TRUE(window.WaitUntil(
        [&](const zmt2::testing::CallList& calls) { return Cycles(calls) >= converted_at + 2; }));
    float factory_humidity = 0.0f;
    zmt2::CalibrationCoefficients factory_fit;
    {
        auto lock = state.Lock();
        // The factory reading and fit coefficients are kept to compare with those after each
        // write.
        factory_humidity = state.CurrentH;
        factory_fit = {state.TempCoeffA, state.TempCoeffB, state.TempCoeffC,
                       state.HumCoeffA,  state.HumCoeffB,  state.HumCoeffC};
    }
    EXPECT_NEAR(factory_humidity, 50.0f, 0.1f);

    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) / "zmt2_calibr_round_trip";
    std::filesystem::create_directories(folder);
    // The dialog is built after detection and shows the page-18 codes already in the state; the
    // loop below expects them to be the factory ones.
    auto* dialog = new zmt2::TfrmCalibr(state, platform::profile::ProfileFile(folder / "ZMT2.ini"));
    const auto code = [&](int field, int page) {
        return dialog->findChild<QLineEdit*>(
            QStringLiteral("EditCode%1%2").arg(zmt2::kCalibrationFields[field].Name).arg(page));
    };
    const auto press = [&](const char* button) {
        dialog->findChild<QPushButton*>(button)->click();
    };
    for (int field = 0; field < zmt2::kCalibrationValues; ++field) {
        EXPECT_EQ(code(field, 18)->text().toStdString(),
                  zmt2::FormatCalibrationCode(zmt2::kFactoryCalibrationCodes[field]));
    }

    // Every humidity reading of page 18 raised by the same step moves the error curve up by
    // that step: the logger's humidity reads that much lower.
    constexpr std::uint16_t kStep = 0x100;
    // 256 × 0.002495085 = 0.63874176, the humidity change one step makes.
    const float shift = static_cast<float>(kStep * 0.002495085);
    // Fields 5, 7 and 9 are LowCode, MidCode and HighCode of page 18.
    for (const int field : {5, 7, 9}) {
        code(field, 18)->setText(QString::fromStdString(zmt2::FormatCalibrationCode(
            static_cast<std::uint16_t>(zmt2::kFactoryCalibrationCodes[field] + kStep))));
    }
    // A page-19 temperature change shows that the second image also reaches the logger.
    code(0, 19)->setText("1234");
    press("btnWrite");
    // The write is complete once its request is cleared, HumCoeffC has risen by the shift and the
    // reading has fallen by it.
    ASSERT_TRUE(wait_for([&] {
        return !state.WriteCalibrationRequest &&
               std::abs(state.HumCoeffC - (factory_fit.HumC + shift)) < 1e-3f &&
               std::abs(state.CurrentH - (factory_humidity - shift)) < 0.01f;
    }));
    {
        auto lock = state.Lock();
        // Among the coefficients checked, only HumCoeffC moved.
        EXPECT_NEAR(state.HumCoeffA, factory_fit.HumA, 1e-6f);
        EXPECT_NEAR(state.TempCoeffC, factory_fit.TempC, 1e-6f);
    }
    press("btnRead");  // shows what the worker read back from the logger
    // 0x4A00 + 0x100 = 0x4B00, now read back from the logger.
    EXPECT_EQ(code(5, 18)->text().toStdString(),
              zmt2::FormatCalibrationCode(zmt2::kFactoryCalibrationCodes[5] + kStep));
    EXPECT_EQ(code(0, 19)->text(), "1234");

    // Restoring the factory codes and writing them must bring back the exact factory coefficient
    // and reading.
    press("btnDefault");
    press("btnWrite");
    ASSERT_TRUE(wait_for([&] {
        return !state.WriteCalibrationRequest && !state.ReadCalibrationRequest &&
               state.HumCoeffC == factory_fit.HumC &&
               std::abs(state.CurrentH - factory_humidity) < 0.01f;
    }));
    press("btnRead");
    // 3DA3 is the factory ColdRef code, in place of the 1234 written before.
    EXPECT_EQ(code(0, 19)->text(), "3DA3");
    EXPECT_EQ(code(5, 18)->text(), "4A00");

    // The worker is stopped and any window calls it holds are released before the dialog and
    // folder are removed.
    worker.Terminate();
    window.CancelHeld();
    delete dialog;
    std::filesystem::remove_all(folder);
}

}  // namespace
