/*
 * Works out which time range the axis shows: the range kept in own_ while zoomed or scrolled, else
 * the data's extent. From that range it derives the scroll bar's position and page size as
 * percents of the data's span. It also picks the span that chooses the label format and the moment
 * shown in the title.
 */
#include "zmt2/charts/time_axis_view.h"

#include <cmath>
#include <utility>

#include "zmt2/logger/ds1923.h"

namespace zmt2::charts {

TimeRange TimeAxisView::Visible() const {
    if (own_) return *own_;
    return data_.value_or(TimeRange{});
}

void TimeAxisView::Zoom(DateTime from, DateTime to) {
    if (from > to) std::swap(from, to);
    if (!(to > from)) return;
    own_ = TimeRange{from, to};
}

void TimeAxisView::Pan(double delta) {
    const TimeRange visible = Visible();
    own_ = TimeRange{visible.Minimum + delta, visible.Maximum + delta};
}

ScrollBarState TimeAxisView::ScrollBar() const {
    const TimeRange visible = Visible();
    const double d = DataSpan();
    ScrollBarState state;
    if (d > 0) {
        // The position is floored. For data from day 100 to day 102 with the visible start at
        // 100.5, it is floor(0.5 * 100 / 2) = 25.
        state.Position = IntegerPart(std::floor((visible.Minimum - DataStart()) * 100 / d));
    }
    if (d != 0) state.PageSize = IntegerPart(visible.Span() / d * 100);
    return state;
}

void TimeAxisView::ScrollTo(int position) {
    const double width = Visible().Span();
    // This reverses ScrollBar: position 25 over a 2-day span puts the start half a day after the
    // data start, and the width stays what it was.
    const DateTime maximum = DataStart() + position * DataSpan() * 0.01 + width;
    own_ = TimeRange{maximum - width, maximum};
}

double TimeAxisView::LabelSpan() const {
    const double span = Visible().Span();
    return span != 0 ? span : DataSpan();
}

DateTime TimeAxisView::TitleMoment(DateTime first_sample_time) const {
    const DateTime start = Visible().Minimum;
    return start != 0 ? start : first_sample_time;
}

}  // namespace zmt2::charts
