/*
 * Builds the about dialog: a raised panel with the program picture, name, version and legal
 * notice, a block of contact rows, and an OK button. The constructor lays out the design texts and
 * the contact rows from AboutContents. When version information is present, FormCreate then
 * replaces the design texts with the application title, the version with its Russian build date,
 * and the legal notice. BuildDateText turns the "Mon D YYYY" build date into Russian genitive
 * form. MailUrl and WebUrl make the links that the rows and the picture open through the desktop's
 * handlers.
 */
#include "zmt2/app/about_box.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <array>
#include <sstream>
#include <string_view>

#include "zmt2/app/app_icons.h"
#include "zmt2/app/application.h"
#include "zmt2/app/build_info.h"
#include "zmt2/app/form_controls.h"

namespace zmt2 {
namespace {

constexpr int kClientWidth = 304;
constexpr int kClientHeight = 269;
constexpr int kContactTop = 112;
constexpr int kContactRowHeight = 20;
constexpr int kPhoneRowHeight = 30;  // the numbers and "(многоканальный)" may take two lines
constexpr int kValueLeft = 104;

struct MonthName {
    std::string_view English;
    const char* Genitive;
};

// The English abbreviations match the build date's month field. Each genitive name carries its own
// surrounding spaces, so BuildDateText can put it between day and year without adding any.
constexpr std::array<MonthName, 12> kMonths{{{"Jan", " января "},
                                             {"Feb", " февраля "},
                                             {"Mar", " марта "},
                                             {"Apr", " апреля "},
                                             {"May", " мая "},
                                             {"Jun", " июня "},
                                             {"Jul", " июля "},
                                             {"Aug", " августа "},
                                             {"Sep", " сентября "},
                                             {"Oct", " октября "},
                                             {"Nov", " ноября "},
                                             {"Dec", " декабря "}}};

// An abbreviation that is not in the table gives January's name rather than failing.
const char* GenitiveMonth(std::string_view english) {
    for (const MonthName& month : kMonths) {
        if (month.English == english) return month.Genitive;
    }
    return kMonths[0].Genitive;
}

// Converts with the string's size rather than relying on a terminator.
QString Utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// Always carries a VersionInfo, so a box made from these contents always runs FormCreate.
AboutContents BuiltInAboutContents() {
    return {VersionInfo{build::kInternalName, build::kFileVersion, build::kLegalNotice},
            build::kBuildDate,
            {build::kPhone, build::kWebSite, build::kGeneralEmail, build::kSupportEmail}};
}

std::string BuildDateText(const std::string& build_date) {
    std::istringstream parts(build_date);
    std::string month;
    std::string day;
    std::string year;
    std::string extra;
    // Fewer than three words, or a fourth word, gives an empty string, and the version line then
    // shows no date. For example, "Feb 16 2017" splits into "Feb", "16", "2017" and gives " от 16
    // февраля 2017 г.". A space-padded day such as "Feb  6 2017" still splits, because >> skips
    // whitespace.
    if (!(parts >> month >> day >> year) || (parts >> extra)) return {};
    return " от " + day + GenitiveMonth(month) + year + " г.";
}

QUrl MailUrl(const std::string& address) {
    // The address is not checked. An empty address still yields a URL, and ContactRow then hides
    // that row because its value is empty.
    return QUrl(QStringLiteral("mailto:") + Utf8(address) + QStringLiteral("?Subject=ZMT-2"));
}

QUrl WebUrl(const std::string& site) {
    return QUrl(QStringLiteral("http://") + Utf8(site));
}

// The title bar is customised to show only a close button, and the box stays above other windows.
TAboutBox::TAboutBox(const AboutContents& contents, bool service_mode, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint) {
    setObjectName("AboutBox");
    setProperty("HelpContext", 2);
    setFont(ProgramFont());
    setFixedSize(kClientWidth, kClientHeight);
    setWindowTitle(QStringLiteral("О программе..."));

    panel_ = new QFrame(this);
    auto* panel = panel_;
    panel->setObjectName("Panel1");
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setGeometry(8, 8, 288, 218);

    ProgramIcon = new QLabel(panel);
    ProgramIcon->setObjectName("ProgramIcon");
    ProgramIcon->setGeometry(12, 12, 48, 48);
    ProgramIcon->setPixmap(ProgramPicture(48));
    // The dialog watches the picture's events, so that a mouse release on it can open the web site
    // (see eventFilter).
    ProgramIcon->installEventFilter(this);

    ProductName = new QLabel(QStringLiteral("ZMT-2"), panel);
    ProductName->setObjectName("ProductName");
    ProductName->setGeometry(72, 16, 208, 18);
    QFont bold = ProductName->font();
    bold.setBold(true);
    ProductName->setFont(bold);
    Version = new QLabel(QStringLiteral("Версия"), panel);
    Version->setObjectName("Version");
    Version->setGeometry(72, 40, 208, 16);
    Copyright = new QLabel(panel);
    Copyright->setObjectName("Copyright");
    Copyright->setGeometry(12, 70, 264, 40);
    Copyright->setWordWrap(true);
    Copyright->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    OKButton = MakeButton(this, "OKButton", "OK", {114, 236, 75, 25});
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    const ContactInfo& contacts = contents.Contacts;
    // The phone row gets no URL and so is plain wrapping text. The "(многоканальный)" suffix is
    // added only to a non-empty phone, so a missing phone stays empty and its row hides.
    ContactRow("LabelPhone", "тел./факс.",
               contacts.Phone.empty() ? std::string() : contacts.Phone + " (многоканальный)", {},
               kContactTop);
    // The link rows start below the taller phone row: 112 + 30 = 142, then 162 and 182.
    const int links_top = kContactTop + kPhoneRowHeight;
    ContactRow("LabelWebSite", "Сайт:", contacts.WebSite,
               contacts.WebSite.empty() ? QUrl() : WebUrl(contacts.WebSite), links_top);
    ContactRow("LabelGeneralEmail", "Общие вопросы:", contacts.GeneralEmail,
               MailUrl(contacts.GeneralEmail), links_top + kContactRowHeight);
    ContactRow("LabelSupportEmail", "Техподдержка:", contacts.SupportEmail,
               MailUrl(contacts.SupportEmail), links_top + 2 * kContactRowHeight);
    if (!contacts.WebSite.empty()) {
        web_url_ = WebUrl(contacts.WebSite);
        ProgramIcon->setCursor(Qt::PointingHandCursor);
        ProgramIcon->setToolTip(QStringLiteral("Открыть сайт производителя"));
    }

    // Without version information the design texts "ZMT-2" and "Версия" stay, and the legal notice
    // stays empty.
    if (contents.Version) FormCreate(contents, service_mode);
}

void TAboutBox::ContactRow(const char* name, const char* caption, const std::string& value,
                           QUrl url, int top) {
    auto* label = new QLabel(QString::fromUtf8(caption), panel_);
    label->setObjectName(QString::fromUtf8(name));
    // The caption column is 104 - 16 = 88 px wide, leaving a gap before the value column. The
    // value column runs from 104 to 280, which is 176 px.
    label->setGeometry(12, top, kValueLeft - 16, 16);
    auto* text = new QLabel(panel_);
    text->setObjectName(QString::fromUtf8(name) + QStringLiteral("Value"));
    text->setGeometry(kValueLeft, top, 280 - kValueLeft, 16);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A row becomes a link only when it has both a valid URL and visible text; otherwise it shows
    // plain text.
    if (url.isValid() && !value.empty()) {
        text->setTextFormat(Qt::RichText);
        text->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                          .arg(url.toString(QUrl::FullyEncoded), Utf8(value).toHtmlEscaped()));
        text->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        if (url.scheme() == QStringLiteral("mailto")) {
            text->setToolTip(QStringLiteral("Написать письмо"));
        } else {
            text->setToolTip(QStringLiteral("Открыть сайт производителя"));
        }
        // linkActivated hands back the href string, which is parsed into a URL again for the
        // desktop handler.
        connect(text, &QLabel::linkActivated, this,
                [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
    } else {
        text->setTextFormat(Qt::PlainText);
        text->setText(Utf8(value));
        text->setWordWrap(true);
        // Every plain row, not only the phone row, gets the 30 px height, so a wrapped value shows
        // two lines.
        text->resize(text->width(), kPhoneRowHeight);
    }
    // A hidden row keeps its place, and the rows below it do not move up.
    if (value.empty()) {
        label->hide();
        text->hide();
    }
}

void TAboutBox::FormCreate(const AboutContents& contents, bool service_mode) {
    // Precondition: contents.Version is set. The constructor calls this only in that case.
    const VersionInfo& version = *contents.Version;
    ProductName->setText(QString::fromUtf8(kApplicationTitle));
    // Depends on ContactRow having already named the phone caption "LabelPhone"; here the caption
    // gains its colon.
    findChild<QLabel*>("LabelPhone")->setText(QStringLiteral("тел./факс.:"));
    setWindowTitle(QStringLiteral("О программе ") + Utf8(version.InternalName) +
                   (service_mode ? QStringLiteral(" (супервизор)") : QString()));
    Version->setText(QStringLiteral("Версия ") + Utf8(version.FileVersion) +
                     Utf8(BuildDateText(contents.BuildDate)));
    Copyright->setText(Utf8(version.LegalNotice));
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
    // web_url_ is valid only when a site is known. Returning true consumes the release; every
    // other event goes to the base class.
    if (watched == ProgramIcon && event->type() == QEvent::MouseButtonRelease &&
        web_url_.isValid()) {
        QDesktopServices::openUrl(web_url_);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace zmt2
