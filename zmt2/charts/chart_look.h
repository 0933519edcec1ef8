#pragma once
// What the graph and the histogram share of their look: the title in Arial, 13 pixels,
// black, one centred text line per title line; no animation; axis labels and titles in
// 11 pixels; their help.
#include <QtCharts/QAbstractAxis>
#include <QtCharts/QChart>
#include <string>
#include <vector>

namespace zmt2::charts {

// Their help context numbers: the window and its "OK" button, and the print button.
inline constexpr int kHelpContextWindow = 6;
inline constexpr int kHelpContextPrint = 8;

void SetChartLook(QChart& chart);
void SetAxisLook(QAbstractAxis& axis);
void SetTitleLines(QChart& chart, const std::vector<std::string>& lines);

}  // namespace zmt2::charts
