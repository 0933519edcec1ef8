#pragma once
// TfrmCalibr, the calibration dialog of the service mode: the ten calibration values of
// pages 18 and 19 of a family-0x41 logger, each as a decoded number and as an editable
// code of four hexadecimal digits. The dialog never talks to the logger: it edits the page
// images in LoggerState and asks the worker to read or write them
// (ReadCalibrationRequest, WriteCalibrationRequest); each look at or change of the images
// is made under LoggerState::Lock(), so the worker never sees half of it.
//
// The dialog does not block other windows. It keeps its position in the section
// "FormCalibr" of ZMT2.ini, says Closed() when it closes and then deletes itself.
#include <QWidget>
#include <array>

#include "platform/profile/profile_file.h"
#include "zmt2/calibration/calibration_codes.h"
#include "zmt2/logger/logger_state.h"

class QLineEdit;
class QPushButton;

namespace zmt2 {

class HexCodeEdit;

class TfrmCalibr final : public QWidget {
    Q_OBJECT

public:
    // Places the dialog and shows the values held in the images; the caller shows it.
    TfrmCalibr(LoggerState& state, platform::profile::ProfileFile ini, QWidget* parent = nullptr);

signals:
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    static constexpr int kPages = 2;  // 0: page 18, 1: page 19

    void FormCreate();
    void BuildPage(int page, QWidget& group);
    // The codes of both images into the code edits (the decoded values follow).
    void ShowValues();
    // Every decoded value from the text of its code edit.
    void CodeEditChange();
    void btnReadClick();
    void btnWriteClick();
    void btnDefaultClick();

    LoggerState& state_;
    const platform::profile::ProfileFile ini_;
    bool building_ = true;  // the change handler is inert until the dialog is built

    std::array<std::array<HexCodeEdit*, kCalibrationValues>, kPages> code_edits_{};
    std::array<std::array<QLineEdit*, kCalibrationValues>, kPages> value_edits_{};
    QPushButton* btnRead = nullptr;
    QPushButton* btnWrite = nullptr;
    QPushButton* btnDefault = nullptr;
    QPushButton* btnClose = nullptr;
};

}  // namespace zmt2
