/*
 * Builds the data tab's three groups and fills them from the shared LoggerState: the log grid with
 * its view switch and graph button, the out-of-range event memo, and the histogram grid. Each fill
 * reads the state under its lock. FillLogGrid and FillEventMemo keep the lock while they walk the
 * mission's arrays; the other fills release it before writing widgets. The layout follows the chip
 * profile's Humidity flag: a humidity logger gets an extra log column and has no event group, and
 * the histogram is stretched in its place. PrepareGrids must run before the histogram fills,
 * because it sets the row count they write into. Selections reach the clipboard in two ways: each
 * grid through a context-menu action with Ctrl+C, the memo through an event filter that converts
 * its line separators to CR LF.
 */
#include "zmt2/app/data_tab.h"

#include <QAction>
#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <algorithm>

#include "zmt2/app/form_controls.h"
#include "zmt2/app/log_text.h"
#include "zmt2/files/histogram_classes.h"
#include "zmt2/files/mission_text_format.h"
#include "zmt2/logger/event_log.h"
#include "zmt2/logger/sample_time.h"
#include "zmt2/logger/text_format.h"

namespace zmt2 {
namespace {

// Histogram rows below the heading row. The grid gets kHistogramBins + 1 rows, and the fills show
// only classes 0 to 62.
constexpr int kHistogramBins = 63;
// Rows left by ClearLog: the heading row and 19 empty data rows.
constexpr int kClearedLogRows = 20;
// Group rectangles as x, y, width, height in pixels. FillEventMemo switches the histogram group
// between kHistGroup and a rectangle with the log group's top and height.
const QRect kLogGroup{4, 2, 201, 225};
const QRect kEventsGroup{211, 2, 185, 73};
const QRect kHistGroup{211, 80, 185, 145};
// The histogram grid's top and normal height inside its group. The stretched grid is the log
// group's height less kHistGridMargin: 225 - 57 = 168.
constexpr int kHistGridTop = 48;
constexpr int kHistGridHeight = 88;
constexpr int kHistGridMargin = 57;  // the group's height less the grid's

// One log column: its starting width in pixels and its UTF-8 heading.
struct Column {
    int width;
    const char* heading;
};

// The log grid's columns by view and logger type.
std::vector<Column> LogColumns(bool minutes, bool humidity) {
    // The minutes view has one time column, the date view splits date and time. A humidity logger
    // adds a humidity column after temperature. The widths are only starting points, since
    // SetColumns then calls FitColumnsToTexts.
    if (minutes) {
        if (humidity) return {{80, " Время, мин."}, {41, " Темпер."}, {41, " Влажн."}};
        return {{80, " Время, мин."}, {82, " Температура"}};
    }
    if (humidity) return {{50, " Дата"}, {39, " Время"}, {36, " Темп."}, {36, " Влажн."}};
    return {{68, " Дата"}, {50, " Время"}, {43, " Темп."}};
}

void SetColumns(StringGrid& grid, const std::vector<Column>& columns) {
    // The column count is set first, so that every later SetColWidth and SetCell index is in
    // range. Headings go into row 0.
    grid.SetColCount(static_cast<int>(columns.size()));
    for (int col = 0; col < static_cast<int>(columns.size()); ++col) {
        const Column& column = columns[static_cast<std::size_t>(col)];
        grid.SetColWidth(col, column.width);
        grid.SetCell(col, 0, QString::fromUtf8(column.heading));
    }
    grid.FitColumnsToTexts();
}

void PutOnClipboard(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

// A text cursor's selection separates lines with paragraph and line separators.
QString WithCrLf(QString text) {
    // Both separators become CR LF. For example, a selection of the two lines "a" and "b" becomes
    // "a\r\nb".
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return text;
}

QString FromUtf8(const std::string& text) {
    // Uses the string's explicit size, so an embedded NUL does not cut the text short.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// The widgets are placed at fixed pixel positions inside their groups, with the date/time view
// checked. The grids get their columns and rows later, from PrepareGrids.
DataTab::DataTab(LoggerState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName("TabSheetData");

    GroupBoxLog = MakeGroupBox(this, "GroupBoxLog", "Журнал", kLogGroup);
    // Hints have the form "short|long": the part before the bar is the tooltip, the part after it
    // the status tip.
    const char* const view_hint = "Переключение вида показа данных|Переключение вида показа данных";
    RadioButtonDateTime = new QRadioButton(QStringLiteral("Дата, время"), GroupBoxLog);
    RadioButtonDateTime->setObjectName("RadioButtonDateTime");
    RadioButtonDateTime->setGeometry(8, 15, 100, 17);
    RadioButtonDateTime->setChecked(true);
    SetHint(*RadioButtonDateTime, view_hint);
    RadioButtonMinutes = new QRadioButton(QStringLiteral("Минуты"), GroupBoxLog);
    RadioButtonMinutes->setObjectName("RadioButtonMinutes");
    RadioButtonMinutes->setGeometry(8, 32, 100, 17);
    SetHint(*RadioButtonMinutes, view_hint);
    for (QRadioButton* radio : {RadioButtonDateTime, RadioButtonMinutes}) {
        // clicked is emitted only on user action, not by setChecked. So CheckDateTimeView does not
        // run RadioButtonViewClick.
        connect(radio, &QRadioButton::clicked, this, [this] { RadioButtonViewClick(); });
    }
    ButtonGraph = MakeButton(GroupBoxLog, "ButtonGraph", "График", {118, 18, 75, 25},
                             "Построение графика|Построение графика");
    StringGridLog = new StringGrid(GroupBoxLog);
    StringGridLog->setObjectName("StringGridLog");
    StringGridLog->setGeometry(8, 50, 185, 168);
    SetHint(*StringGridLog, "Данные журнала|Данные журнала");
    AddCopyMenu(*StringGridLog, "PopupMenuLog", "MenuItemCopyLog");

    GroupBoxEvents =
        MakeGroupBox(this, "GroupBoxEvents", "Выход за пределы диапазона", kEventsGroup);
    MemoEvents = new QPlainTextEdit(GroupBoxEvents);
    MemoEvents->setObjectName("MemoEvents");
    MemoEvents->setGeometry(8, 16, 169, 50);
    MemoEvents->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoEvents->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The filter sees Ctrl+C before the editor's own copy handler.
    MemoEvents->installEventFilter(this);
    SetHint(*MemoEvents,
            "События выхода температуры из диапазона|События выхода температуры из диапазона");

    GroupBoxHist = MakeGroupBox(this, "GroupBoxHist", "Гистограмма температуры ", kHistGroup);
    ButtonHist = MakeButton(GroupBoxHist, "ButtonHist", "График", {8, 16, 75, 25},
                            "Построение гистограммы|Построение гистограммы");
    StringGridHist = new StringGrid(GroupBoxHist);
    StringGridHist->setObjectName("StringGridHist");
    StringGridHist->setGeometry(8, kHistGridTop, 169, kHistGridHeight);
    SetHint(*StringGridHist, "Данные гистограммы|Данные гистограммы");
    AddCopyMenu(*StringGridHist, "PopupMenuHist", "MenuItemCopyHist");
}

// The menu and the action are children of the grid, so the lambdas' references to the grid last as
// long as they do. The action goes into the popup menu and also into the grid's own action list.
void DataTab::AddCopyMenu(StringGrid& grid, const char* menu_name, const char* item_name) {
    auto* menu = new QMenu(&grid);
    menu->setObjectName(QString::fromUtf8(menu_name));
    auto* copy = new QAction(QStringLiteral("Копировать"), &grid);
    copy->setObjectName(QString::fromUtf8(item_name));
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QAction::triggered, &grid, [&grid] { PutOnClipboard(grid.SelectionText()); });
    menu->addAction(copy);
    grid.addAction(copy);  // the shortcut works while the grid has the focus
    grid.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&grid, &QWidget::customContextMenuRequested, menu,
            [menu, &grid](const QPoint& at) { menu->popup(grid.viewport()->mapToGlobal(at)); });
}

void DataTab::PrepareGrids() {
    // The log grid starts with the three date-view columns. The histogram grid gets 64 rows
    // (heading plus 63 bins) before its labels are written into them.
    SetColumns(*StringGridLog, {{68, "Дата"}, {50, "Время"}, {43, "Темп."}});
    StringGridHist->SetColCount(2);
    StringGridHist->SetRowCount(kHistogramBins + 1);
    StringGridHist->SetColWidth(0, 73);
    StringGridHist->SetColWidth(1, 73);
    StringGridHist->SetCell(0, 0, QStringLiteral("Диапазон"));
    StringGridHist->SetCell(1, 0, QStringLiteral("Кол-во"));
    TableHistDiapasonFill();
}

void DataTab::TableHistDiapasonFill() {
    // The Family21 value is overwritten by the chip type read under the lock. The lock is released
    // before any widget is touched.
    ChipKind kind = ChipKind::Family21;
    {
        auto lock = state_.Lock();
        kind = state_.ChipType;
    }
    StringGridHist->BeginUpdate();
    for (int bin = 0; bin < kHistogramBins; ++bin) {
        // Labels go into column 0 of rows 1 to 63, so row 0 keeps its heading.
        StringGridHist->SetCell(0, bin + 1, FromUtf8(files::HistogramClassLabel(kind, bin)));
    }
    StringGridHist->EndUpdate();
    StringGridHist->FitColumnsToTexts();
}

bool DataTab::MinutesView() const {
    return RadioButtonMinutes->isChecked();
}

void DataTab::CheckDateTimeView() {
    RadioButtonDateTime->setChecked(true);
}

void DataTab::RadioButtonViewClick() {
    SetUpLogView();
    if (OnViewChange) OnViewChange();
}

void DataTab::SetUpLogView() {
    bool humidity = false;
    {
        auto lock = state_.Lock();
        // Only the humidity flag is copied under the lock. SetColumns runs after the lock is
        // released.
        humidity = ProfileOf(state_.ChipType).Humidity;
    }
    SetColumns(*StringGridLog, LogColumns(MinutesView(), humidity));
}

void DataTab::FillLogGrid() {
    // The columns are rebuilt first, because the chip type or the checked view may have changed
    // since the last fill.
    SetUpLogView();
    const bool minutes = MinutesView();
    auto lock = state_.Lock();
    const MissionData& mission = state_.Mission;
    // The count is clamped to 0..kMaxSamples before it is used as an index. With 0 samples only
    // the heading row remains.
    const int samples = std::clamp(mission.SampleCount, 0, kMaxSamples);
    StringGridLog->SetRowCount(samples + 1);
    if (samples == 0) return;

    const bool humidity = ProfileOf(state_.ChipType).Humidity;
    // Two decimals only for a humidity logger in service mode in the date view. The minutes view
    // or a temperature-only logger gives one decimal.
    const int decimals = humidity && state_.ServiceMode && !minutes ? 2 : 1;
    StringGridLog->BeginUpdate();
    for (int i = 0; i < samples; ++i) {
        const auto sample = static_cast<std::size_t>(i);
        const int row = i + 1;
        int col = 0;
        if (minutes) {
            // The minutes column is the sample index times SampleRate. For example, index 3 at
            // rate 10 shows 30.
            StringGridLog->SetCell(col++, row, QString::number(i * state_.SampleRate));
        } else {
            // Each row's time is derived from the first sample's time, the interval and the sample
            // index.
            const DateTime time = SampleTime(mission.FirstSampleTime, mission.SampleInterval, i);
            StringGridLog->SetCell(col++, row, FromUtf8(LogDateText(time, humidity)));
            StringGridLog->SetCell(col++, row, FromUtf8(files::FormatHhMm(time)));
        }
        StringGridLog->SetCell(col++, row,
                               FromUtf8(FormatFloat(mission.Temperatures[sample], decimals)));
        if (humidity) {
            StringGridLog->SetCell(col, row,
                                   FromUtf8(FormatFloat(mission.Humidities[sample], decimals)));
        }
    }
    StringGridLog->EndUpdate();
    StringGridLog->FitColumnsToTexts();
    // A view that followed the end of the log keeps following it.
    const int last = StringGridLog->RowCount() - 1;
    // With 100 samples there are 101 rows and last is 100. A current row of 97 or more jumps to
    // row 100; an earlier row stays where it is.
    if (StringGridLog->Row() > last - 4) StringGridLog->SelectRow(last);
}

void DataTab::FillHistogramGrid() {
    // The classes are computed from the mission under the lock. The counts are then written into
    // column 1 without holding it.
    std::array<files::HistogramClass, kHistogramClasses> classes;
    bool humidity = false;
    {
        auto lock = state_.Lock();
        classes = files::HistogramClasses(state_.ChipType, state_.Mission);
        humidity = ProfileOf(state_.ChipType).Humidity;
    }
    // The first of the fullest bins (every count is 0 without samples: bin 0).
    int fullest = 0;
    StringGridHist->BeginUpdate();
    for (int bin = 0; bin < kHistogramBins; ++bin) {
        const int count = classes[static_cast<std::size_t>(bin)].Count;
        StringGridHist->SetCell(1, bin + 1, QString::number(count));
        // The strict comparison keeps the first bin on ties. For example, counts 0, 5, 5 give
        // fullest = 1.
        if (count > classes[static_cast<std::size_t>(fullest)].Count) fullest = bin;
    }
    StringGridHist->EndUpdate();

    // The fullest bin shows with some bins around it: the first two rows only scroll
    // the grid (the taller DS1923 grid shows more of them).
    const auto select = [this](int row) {
        StringGridHist->SelectRow(std::clamp(row, 1, kHistogramBins));
    };
    // For fullest = 30 on a temperature logger, rows 28, 33 and then 31 are selected, and 31 is
    // the bin's own row. Near either end, the guards and the clamp to 1..63 keep every row inside
    // the grid.
    if (fullest > 2) select(humidity ? fullest - 5 : fullest - 2);
    if (fullest < 60) select(humidity ? fullest + 6 : fullest + 3);
    select(fullest + 1);
}

// The layout is set for the logger type before any text is built. A humidity logger leaves the
// memo and the stored event arrays untouched.
void DataTab::FillEventMemo() {
    bool humidity = false;
    bool loaded = false;
    {
        auto lock = state_.Lock();
        humidity = ProfileOf(state_.ChipType).Humidity;
        loaded = state_.Mission.SampleCount > 0;
    }
    if (humidity) {
        // A DS1923 has no event log: the histogram takes the group's place.
        GroupBoxEvents->hide();
        // The stretched group takes the log group's top (2) and height (225). Its grid becomes 225
        // - 57 = 168 pixels tall.
        GroupBoxHist->setGeometry(kHistGroup.left(), kLogGroup.top(), kHistGroup.width(),
                                  kLogGroup.height());
        StringGridHist->setGeometry(8, kHistGridTop, 169, kLogGroup.height() - kHistGridMargin);
        return;
    }
    GroupBoxEvents->show();
    GroupBoxHist->setGeometry(kHistGroup);
    StringGridHist->setGeometry(8, kHistGridTop, 169, kHistGridHeight);
    MemoEvents->clear();
    // Without samples the memo stays empty, and the mission's stored event counts keep their old
    // values.
    if (!loaded) return;
    // Built off screen, shown in one step; the events are kept in the mission.
    QString text;
    {
        auto lock = state_.Lock();
        MissionData& mission = state_.Mission;
        // The counts are reset and refilled from ListedEvents, so the stored start and stop arrays
        // match the memo's text.
        mission.LowEventCount = 0;
        mission.HighEventCount = 0;
        for (const ListedEvent& listed : ListedEvents(state_)) {
            const OutOfRangeEvent& event = listed.Event;
            auto& count = listed.High ? mission.HighEventCount : mission.LowEventCount;
            // count refers to the matching counter, so count++ both gives this event's slot and
            // advances the counter. For example, the third high event goes to index 2.
            const auto j = static_cast<std::size_t>(count++);
            (listed.High ? mission.HighEventStart : mission.LowEventStart)[j] = event.Start;
            (listed.High ? mission.HighEventStop : mission.LowEventStop)[j] = event.Stop;
            // Each event gives three lines: a header with '>' for a high event or '<' for a low
            // one and its threshold, then its start line, then its stop line.
            text += FromUtf8(EventHeaderLine(listed.High ? '>' : '<', listed.Threshold) + "\n" +
                             EventStartLine(event.Start) + "\n" + EventStopLine(event.Stop) + "\n");
        }
    }
    MemoEvents->setPlainText(text);
}

void DataTab::ClearLog() {
    // The current columns and the headings in row 0 stay. Only the row count changes, and rows 1
    // to 19 are blanked.
    StringGridLog->SetRowCount(kClearedLogRows);
    StringGridLog->BeginUpdate();
    for (int row = 1; row < kClearedLogRows; ++row) {
        for (int col = 0; col < StringGridLog->ColCount(); ++col) {
            StringGridLog->SetCell(col, row, {});
        }
    }
    StringGridLog->EndUpdate();
}

void DataTab::ClearEventMemo() {
    MemoEvents->clear();
}

std::string DataTab::LogGridFirstTimeCell() const {
    // Column 1 holds the time only in the date view. In the minutes view it holds the temperature.
    return StringGridLog->Cell(1, 1).toStdString();
}

// Ctrl+C in the memo copies its selection with CR LF line ends.
bool DataTab::eventFilter(QObject* watched, QEvent* event) {
    // Only Ctrl+C in the memo is taken here, and returning true keeps the memo from handling it
    // again. Other keys and other objects go to the base filter.
    if (watched == MemoEvents && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_C && (key->modifiers() & Qt::ControlModifier)) {
            PutOnClipboard(WithCrLf(MemoEvents->textCursor().selectedText()));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace zmt2
