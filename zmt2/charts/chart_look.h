#pragma once
// What the graph and the histogram share of their look: the title in Arial, 13 pixels,
// black, one centred text line per title line; no animation; axis labels and titles in
// 11 pixels.
#include <QtCharts/QAbstractAxis>
#include <QtCharts/QChart>
#include <string>
#include <vector>

namespace zmt2::charts {

void SetChartLook(QChart& chart);
void SetAxisLook(QAbstractAxis& axis);
void SetTitleLines(QChart& chart, const std::vector<std::string>& lines);

}  // namespace zmt2::charts
