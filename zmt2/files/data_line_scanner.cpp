/*
 * Walks a data line with one Cursor whose position carries over from field to field: numbers go
 * through ScanUnsigned and texts through Word, each skipping leading white space and stopping at
 * its width. ScanDataLine stops at the first field that fails, so Count is the number of leading
 * fields found.
 */
#include "zmt2/files/data_line_scanner.h"

namespace zmt2::files {
namespace {

// White space as the C locale knows it; bytes above 0x7F never are.
bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t SkipSpace(std::string_view text, std::size_t at) {
    while (at < text.size() && IsSpace(text[at])) ++at;
    return at;
}

class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    bool Unsigned(std::size_t width, std::uint32_t& value) {
        std::size_t taken = 0;
        // `taken` counts from the cursor's position, so it includes the white space skipped before
        // the number.
        value = ScanUnsigned(text_.substr(at_), width, taken);
        at_ += taken;
        return taken != 0;
    }

    bool Word(std::size_t width, std::string& word) {
        at_ = SkipSpace(text_, at_);
        const std::size_t start = at_;
        while (at_ < text_.size() && at_ - start < width && !IsSpace(text_[at_])) ++at_;
        word.assign(text_.substr(start, at_ - start));
        return at_ != start;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

std::uint32_t ScanUnsigned(std::string_view text, std::size_t width, std::size_t& taken) {
    taken = 0;
    const std::size_t start = SkipSpace(text, 0);
    std::size_t at = start;
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    std::uint32_t value = 0;
    const std::size_t digits_start = at;
    // The width counts from the first non-space character, so a sign uses one of its places: "
    // -5x" with width 2 reads "-5" and takes 3 characters.
    while (at < text.size() && at - start < width && IsDigit(text[at])) {
        value = value * 10 + static_cast<std::uint32_t>(text[at] - '0');
        ++at;
    }
    // A sign with no digit after it is no number: `taken` stays 0.
    if (at == digits_start) return 0;
    taken = at;
    // A negative number wraps: -5 gives 0u - 5, that is 4294967291.
    return negative ? 0u - value : value;
}

DataLineFields ScanDataLine(std::string_view line) {
    DataLineFields fields;
    Cursor cursor(line);
    // Example: "123 abc" gives Day 12, then Month "3", because the day field ends at its width;
    // the year then fails, so Count is 2.
    if (!cursor.Unsigned(2, fields.Day)) return fields;
    ++fields.Count;
    if (!cursor.Word(3, fields.Month)) return fields;
    ++fields.Count;
    if (!cursor.Unsigned(4, fields.Year)) return fields;
    ++fields.Count;
    if (!cursor.Word(5, fields.Time)) return fields;
    ++fields.Count;
    if (!cursor.Word(6, fields.Temperature)) return fields;
    ++fields.Count;
    if (cursor.Word(6, fields.Humidity)) ++fields.Count;
    return fields;
}

}  // namespace zmt2::files
