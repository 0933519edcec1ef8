#pragma once
// TAboutBox: the program's name, version and build date, its legal notice and the
// maker's contacts, shown modally from "&О программе". Contact rows the build names no
// contact for stay hidden; the web and e-mail links open with the desktop's handlers.
#include <QDialog>
#include <QUrl>
#include <optional>
#include <string>

class QFrame;
class QLabel;
class QPushButton;

namespace zmt2 {

// What the executable says about itself (the build's version information).
struct VersionInfo {
    std::string InternalName;
    std::string FileVersion;
    std::string LegalNotice;
};

struct ContactInfo {
    std::string Phone;
    std::string WebSite;  // without "http://"
    std::string GeneralEmail;
    std::string SupportEmail;
};

struct AboutContents {
    std::optional<VersionInfo> Version;  // nothing: the box keeps its design texts
    std::string BuildDate;               // "Feb 16 2017"
    ContactInfo Contacts;
};

// The contents this build carries.
AboutContents BuiltInAboutContents();

// " от 16 февраля 2017 г." from "Feb 16 2017"; empty when the date does not split into
// month, day and year.
std::string BuildDateText(const std::string& build_date);
QUrl MailUrl(const std::string& address);  // mailto:…?Subject=ZMT-2
QUrl WebUrl(const std::string& site);      // http://…

class TAboutBox final : public QDialog {
public:
    TAboutBox(const AboutContents& contents, bool service_mode, QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate(const AboutContents& contents, bool service_mode);
    // A row of the contact block: its caption and the value (a link when `url` is valid);
    // hidden when `value` is empty.
    void ContactRow(const char* name, const char* caption, const std::string& value, QUrl url,
                    int top);

    QFrame* panel_ = nullptr;
    QLabel* ProgramIcon = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QLabel* Copyright = nullptr;
    QPushButton* OKButton = nullptr;
    QUrl web_url_;
};

}  // namespace zmt2
