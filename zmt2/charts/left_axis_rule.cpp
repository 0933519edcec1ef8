#include "zmt2/charts/left_axis_rule.h"

#include "zmt2/logger/ds1923.h"

namespace zmt2::charts {

AxisLimits LeftAxisLimits(double smallest, double largest) {
    // Integer parts truncate toward zero, and so does the division.
    const long long a = IntegerPart(largest);
    const long long b = IntegerPart(smallest);
    AxisLimits limits;
    limits.Maximum = static_cast<double>(a < 0 ? a / 5 * 5 : a / 5 * 5 + 5);
    limits.Minimum = static_cast<double>(b < 0 ? b / 5 * 5 - 5 : b / 5 * 5);
    // A minimum between -1 and 0 truncates to 0; keep it on the axis.
    if (limits.Minimum > smallest) limits.Minimum -= 5;
    return limits;
}

}  // namespace zmt2::charts
