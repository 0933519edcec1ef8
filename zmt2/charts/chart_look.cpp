#include "zmt2/charts/chart_look.h"

#include <QFont>
#include <QGraphicsLayout>
#include <QStringList>

namespace zmt2::charts {

void SetChartLook(QChart& chart) {
    QFont title_font("Arial");
    title_font.setPixelSize(13);
    chart.setTitleFont(title_font);
    chart.setTitleBrush(Qt::black);
    chart.setAnimationOptions(QChart::NoAnimation);
    chart.setBackgroundRoundness(0);
    chart.layout()->setContentsMargins(0, 0, 0, 0);
    chart.setMargins(QMargins(4, 4, 4, 4));
    chart.legend()->hide();
}

void SetAxisLook(QAbstractAxis& axis) {
    QFont font = axis.labelsFont();
    font.setPixelSize(11);
    axis.setLabelsFont(font);
    axis.setTitleFont(font);
    // Labels that would overlap are left out rather than cut short.
    axis.setTruncateLabels(false);
}

void SetTitleLines(QChart& chart, const std::vector<std::string>& lines) {
    // The title is rich text: comments are escaped, lines are broken explicitly.
    QStringList html;
    for (const std::string& line : lines) html << QString::fromStdString(line).toHtmlEscaped();
    chart.setTitle("<p align=center>" + html.join("<br>") + "</p>");
}

}  // namespace zmt2::charts
