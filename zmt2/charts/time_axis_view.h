#pragma once
// The visible part of the graph's time axis. Unzoomed it shows all the data; zooming,
// panning and the time scroll bar set a range of their own, which an undo-zoom drops.
//
// The scroll bar counts in percent of the data's span: its position is where the visible
// range starts, its page size how much of the span is visible. Moving it keeps the
// visible width.
#include <optional>

#include "zmt2/logger/logger_state.h"

namespace zmt2::charts {

struct TimeRange {
    DateTime Minimum = 0.0;
    DateTime Maximum = 0.0;
    double Span() const { return Maximum - Minimum; }
    bool operator==(const TimeRange&) const = default;
};

struct ScrollBarState {
    std::optional<int> Position;  // none while the data has no span: the bar keeps its own
    int PageSize = 50;            // also the large change
    bool operator==(const ScrollBarState&) const = default;
};

class TimeAxisView {
public:
    // The extent of the data after a fill; none when nothing is drawn.
    void SetData(std::optional<TimeRange> data) { data_ = data; }
    const std::optional<TimeRange>& Data() const { return data_; }

    // The range the axis shows: its own while zoomed or scrolled, else the data's (0 to 0
    // without data).
    TimeRange Visible() const;
    bool IsZoomed() const { return own_.has_value(); }

    // Shows `from` to `to` (either order); an empty range is ignored.
    void Zoom(DateTime from, DateTime to);
    // Moves the visible range by `delta` days.
    void Pan(double delta);
    void UndoZoom() { own_.reset(); }

    // The scroll bar for the visible range.
    ScrollBarState ScrollBar() const;
    // The user moved the scroll bar to `position`.
    void ScrollTo(int position);

    // The span that chooses the label format: the visible one, or the data's when that
    // is 0.
    double LabelSpan() const;
    // The moment of the title's date line: the visible start, or `first_sample_time`
    // when that is 0.
    DateTime TitleMoment(DateTime first_sample_time) const;

private:
    double DataSpan() const { return data_ ? data_->Span() : 0.0; }
    DateTime DataStart() const { return data_ ? data_->Minimum : 0.0; }

    std::optional<TimeRange> data_;
    std::optional<TimeRange> own_;
};

}  // namespace zmt2::charts
