/*
 * Builds the title lines of the graph and the histogram from the header flags, the comment edits
 * and a moment. Comment lines are trimmed, and dropped when empty or equal to the placeholder. The
 * graph first reserves a " " line, which ReplaceGraphDateLine later overwrites with a date line.
 * The histogram puts the first sample's date line in directly. Either falls back to its default
 * title when no line is left.
 */
#include "zmt2/charts/chart_titles.h"

#include <string_view>

#include "zmt2/files/mission_text_format.h"

namespace zmt2::charts {
namespace {

// The upper edit's initial text, which counts as no comment at all.
constexpr std::string_view kCommentPlaceholder = "Комментарий";

// Without leading and trailing blanks and control characters.
std::string Trimmed(const std::string& text) {
    // Every byte at or below space counts as blank; bytes of multi-byte UTF-8 characters are above
    // it as unsigned, so Cyrillic text is never trimmed.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    // An all-blank text leaves begin equal to end and gives an empty string.
    return text.substr(begin, end - begin);
}

std::vector<std::string> CommentLines(const HeaderFlags& flags, const HeaderComments& comments) {
    std::vector<std::string> lines;
    const auto add = [&lines](bool wanted, const std::string& comment) {
        if (!wanted) return;
        std::string line = Trimmed(comment);
        // The placeholder is compared after trimming, so "  Комментарий " is dropped too.
        if (!line.empty() && line != kCommentPlaceholder) lines.push_back(std::move(line));
    };
    add(flags.Comment1, comments.Upper);
    add(flags.Comment2, comments.Lower);
    return lines;
}

// The date, the time or both ("5 января 2017, 9:05"); the time through `clock`.
std::string DateLine(const HeaderFlags& flags, DateTime moment, std::string (*clock)(DateTime)) {
    std::string line;
    if (flags.Date) line = files::FormatDayGenitiveMonthYear(moment);
    // The comma appears only when both parts are present; with neither flag set, the line stays
    // empty.
    if (flags.Date && flags.Time) line += ", ";
    if (flags.Time) line += clock(moment);
    return line;
}

}  // namespace

HeaderFlags HeaderFlagsOf(const LoggerState& state) {
    return {state.FlagComment1ToHeader, state.FlagComment2ToHeader, state.FlagDateToHeader,
            state.FlagTimeToHeader};
}

std::vector<std::string> GraphTitleLines(const HeaderFlags& flags, const HeaderComments& comments) {
    std::vector<std::string> lines = CommentLines(flags, comments);
    // For example, empty comments with the date wanted give {" "}, which is not empty, so the
    // default title is not added.
    if (flags.Date || flags.Time) lines.emplace_back(" ");
    if (lines.empty()) lines.emplace_back(kGraphDefaultTitle);
    return lines;
}

void ReplaceGraphDateLine(std::vector<std::string>& lines, const HeaderFlags& flags,
                          DateTime moment) {
    if (!flags.Date && !flags.Time) return;
    // Whatever the last line is gets dropped, so `lines` should come from GraphTitleLines with the
    // same flags; an empty list just gains the date line.
    if (!lines.empty()) lines.pop_back();
    lines.push_back(DateLine(flags, moment, files::FormatHMm));
}

std::vector<std::string> HistogramTitleLines(const HeaderFlags& flags,
                                             const HeaderComments& comments,
                                             DateTime first_sample_time) {
    std::vector<std::string> lines = CommentLines(flags, comments);
    // The histogram's time goes through FormatHhMm, where the graph's goes through FormatHMm.
    std::string date_line = DateLine(flags, first_sample_time, files::FormatHhMm);
    if (!date_line.empty()) lines.push_back(std::move(date_line));
    if (lines.empty()) lines.emplace_back(kHistogramDefaultTitle);
    return lines;
}

}  // namespace zmt2::charts
