/*
 * Builds the main window: a tab sheet of four pages sharing state_ and services_, sized from
 * dialog units. Only the Configuration page is made at construction. It lists ports and records
 * FirstPortName before any other page exists. The other pages are made and activated when their
 * tab becomes current. The Diagnostics page's busy callback locks the tabs and closing, and a
 * remap on the Global page accepts the dialog.
 */
#include "usbqsc/pages/utility_dialog.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "usbqsc/pages/advanced_page.h"
#include "usbqsc/pages/configuration_page.h"
#include "usbqsc/pages/diagnostics_page.h"
#include "usbqsc/pages/page_controls.h"
#include "usbqsc/pages/port_setting_page.h"

// The icon lives in this library's resources.
static void InitUtilityResources() { Q_INIT_RESOURCE(usbqsc); }

namespace usbqsc {

namespace {

// The window's size in dialog units, converted with the dialog font's base units.
constexpr int kWidthUnits = 272;
constexpr int kHeightUnits = 289;

// base_x is the average width of the 52 letters and base_y the font height. A dialog unit is
// base_x/4 wide and base_y/8 high. With base_x 7 and base_y 16, 272 by 289 units gives 476 by 578
// pixels.
QSize DialogUnitsToPixels(const QFont& font, int width, int height) {
    const QFontMetrics metrics(font);
    const double base_x =
        metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52.0;
    const double base_y = metrics.height();
    return {static_cast<int>(width * base_x / 4 + 0.5), static_cast<int>(height * base_y / 8 + 0.5)};
}

}  // namespace

CUtilityDialog::CUtilityDialog(UtilityServices services, QWidget* parent)
    : QDialog(parent), services_(std::move(services)) {
    InitUtilityResources();
    setWindowTitle("High-Speed USB Serial Port Properties");
    setWindowIcon(QIcon(":/usbqsc/usbqsc.svg"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    sheet_ = new QTabWidget(this);
    configuration_ = new CConfiguration(state_, services_);
    diagnostics_ = new CDiagnostics(state_, services_, [this](bool busy) { SetBusy(busy); });
    advanced_ = new CAdvancedPage(state_, services_);
    port_setting_ = new CPortSettingPage(state_, services_, [this] { accept(); });
    sheet_->addTab(configuration_, "Configuration");
    sheet_->addTab(diagnostics_, "Diagnostics");
    sheet_->addTab(advanced_, "Advanced Settings");
    sheet_->addTab(port_setting_, "Global Settings");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(7, 7, 7, 7);
    layout->addWidget(sheet_);
    // Fixed size also disables user resizing.
    setFixedSize(DialogUnitsToPixels(font(), kWidthUnits, kHeightUnits));
    OnInitDialog();
    // This is connected only after the tabs are added, so adding them activates no page; the
    // Configuration page is prepared by OnInitDialog instead.
    connect(sheet_, &QTabWidget::currentChanged, this, [this](int tab) {
        if (PropertyPage* page = Page(tab)) page->Activate();
    });
}

CUtilityDialog::~CUtilityDialog() = default;

void CUtilityDialog::OnInitDialog() {
    configuration_->Make();
    configuration_->ListPorts();
    configuration_->OnSelectPort();
    QComboBox* ports = configuration_->PortList();
    // This is the first list item cut to 11 characters, or empty when no port is listed.
    state_.FirstPortName = ports->count() > 0 ? ports->itemText(0).toStdString().substr(0, 11) : "";
    configuration_->ShowValues();
}

PropertyPage* CUtilityDialog::Page(int tab) const {
    return qobject_cast<PropertyPage*>(sheet_->widget(tab));
}

void CUtilityDialog::SetBusy(bool busy) {
    busy_ = busy;
    sheet_->tabBar()->setEnabled(!busy);
}

void CUtilityDialog::reject() {
    // Escape and other rejects are ignored while busy.
    if (!busy_) QDialog::reject();
}

void CUtilityDialog::closeEvent(QCloseEvent* event) {
    if (busy_) {
        // Ignoring the event keeps the window open while busy.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

}  // namespace usbqsc
