#include "zmt2/files/mission_file_reader.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <streambuf>
#include <string_view>

#include "zmt2/files/data_line_scanner.h"
#include "zmt2/files/mission_text_format.h"
#include "zmt2/files/windows1251.h"
#include "zmt2/logger/download_rules.h"
#include "zmt2/logger/text_format.h"

namespace zmt2::files {
namespace {

constexpr double kValueOffset = 0.001;  // added to every value read
constexpr double kMaxPeriodMinutes = 65535.0;

// The month abbreviations as the Windows-1251 bytes of a Russian locale; May also in the
// nominative form.
struct MonthText {
    int Month;
    std::string_view Bytes;
};
constexpr std::array<MonthText, 13> kMonthTexts{{
    {1, "\xFF\xED\xE2"},
    {2, "\xF4\xE5\xE2"},
    {3, "\xEC\xE0\xF0"},
    {4, "\xE0\xEF\xF0"},
    {5, "\xEC\xE0\xFF"},
    {5, "\xEC\xE0\xE9"},
    {6, "\xE8\xFE\xED"},
    {7, "\xE8\xFE\xEB"},
    {8, "\xE0\xE2\xE3"},
    {9, "\xF1\xE5\xED"},
    {10, "\xEE\xEA\xF2"},
    {11, "\xED\xEE\xFF"},
    {12, "\xE4\xE5\xEA"},
}};

int MonthOf(std::string_view text) {
    for (const MonthText& month : kMonthTexts) {
        if (text == month.Bytes) return month.Month;
    }
    return 0;
}

bool IsBinaryByte(unsigned char c) {
    return (c < 0x20 && c != '\t' && c != '\r') || c == 0x7F || c == 0x98;
}

// Lines of a stream, each without its LF and at most one CR before it.
class LineSource {
public:
    explicit LineSource(std::istream& in) : in_(in) {}

    // The next line; nullopt at the end of the stream, or on a read error (Failed()).
    // A line too long for the reader comes back cut, still too long, and the rest of the
    // stream is left unread (the file is refused).
    std::optional<std::string> Next() {
        std::streambuf* buffer = in_.rdbuf();
        if (buffer == nullptr || failed_) return std::nullopt;
        std::string line;
        bool any = false;
        try {
            for (;;) {
                const auto c = buffer->sbumpc();
                if (c == std::char_traits<char>::eof()) break;
                any = true;
                if (c == '\n') break;
                line += static_cast<char>(c);
                if (line.size() > kMaxLineLength + 1) break;  // too long even without a CR
            }
        } catch (...) {
            failed_ = true;
            return std::nullopt;
        }
        if (!any) return std::nullopt;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }

    bool Failed() const { return failed_; }

private:
    std::istream& in_;
    bool failed_ = false;
};

std::optional<MissionFileProblem> CheckLine(std::string_view line) {
    if (line.size() > kMaxLineLength) return MissionFileProblem::LineTooLong;
    for (const char c : line) {
        if (IsBinaryByte(static_cast<unsigned char>(c))) return MissionFileProblem::BinaryData;
    }
    return std::nullopt;
}

// A temperature or humidity text: a comma at its second to fifth character is the
// decimal point; the longest number at its start is the value (none reads as 0), as the C
// library's atof reads, plus 0.001.
std::optional<float> ReadValue(std::string text) {
    for (std::size_t i = 1; i <= 4 && i < text.size(); ++i) {
        if (text[i] == ',') text[i] = '.';
    }
    std::string_view number = text;
    if (number.starts_with('+')) number.remove_prefix(1);
    double value = 0.0;
    std::from_chars(number.data(), number.data() + number.size(), value);
    value += kValueOffset;
    if (!std::isfinite(value) || std::fabs(value) > kMaxReading) return std::nullopt;
    return static_cast<float>(value);
}

// The time text read as hours and minutes, with a ":" at its second or third character as
// separator; 0:00 when two numbers cannot be read.
struct HourMinute {
    std::uint32_t Hour = 0;
    std::uint32_t Minute = 0;
};
HourMinute ReadTimeOfDay(std::string text) {
    for (std::size_t i = 1; i <= 2 && i < text.size(); ++i) {
        if (text[i] == ':') text[i] = ' ';
    }
    std::string_view rest = text;
    std::size_t taken = 0;
    const std::uint32_t hour = ScanUnsigned(rest, 2, taken);
    if (taken == 0) return {};
    rest.remove_prefix(taken);
    const std::uint32_t minute = ScanUnsigned(rest, 2, taken);
    if (taken == 0) return {};
    return {hour, minute};
}

// The date and time of a data line whose month is known, with its parts.
struct LineTime {
    DateTime Value = 0.0;
    int Year = 0;
    int Month = 0;
    int Day = 0;
    int Hour = 0;
    int Minute = 0;
};
std::optional<LineTime> ReadLineTime(const DataLineFields& fields, int month) {
    using namespace std::chrono;
    if (fields.Year < 2000 || fields.Year > 2099 || fields.Day < 1 || fields.Day > 31) {
        return std::nullopt;
    }
    const year_month_day date{year{static_cast<int>(fields.Year)},
                              std::chrono::month{static_cast<unsigned>(month)}, day{fields.Day}};
    const HourMinute time = ReadTimeOfDay(fields.Time);
    if (!date.ok() || time.Hour > 23 || time.Minute > 59) return std::nullopt;
    LineTime line;
    line.Year = static_cast<int>(fields.Year);
    line.Month = month;
    line.Day = static_cast<int>(fields.Day);
    line.Hour = static_cast<int>(time.Hour);
    line.Minute = static_cast<int>(time.Minute);
    line.Value =
        EncodeDateTime({line.Year, month, line.Day}) + time.Hour / 24.0 + time.Minute / 1440.0;
    return line;
}

class Reader {
public:
    Reader(std::istream& in, MissionFile& file) : lines_(in), file_(file) {}

    std::optional<MissionFileError> Run() {
        file_ = MissionFile{};
        DataLineFields fields;
        if (auto error = ReadHeader(fields)) return error;
        if (auto error = ReadFirstLine(fields)) return error;
        for (;;) {
            if (auto error = AddSample(fields)) return error;
            std::optional<std::string> line = lines_.Next();
            ++line_number_;
            if (!line) break;
            if (auto problem = CheckLine(*line)) return Error(*problem);
            fields = ScanDataLine(*line);
            if (fields.Count < 5) break;
            const int month = MonthOf(fields.Month);
            if (month == 0) return Error(MissionFileProblem::UnknownMonth);
            if (file_.Mission.SampleCount == kMaxSamples) {
                file_.Truncated = true;
                break;
            }
            if (file_.Mission.SampleCount == 1) {
                if (auto error = ReadPeriod(fields, month)) return error;
            }
        }
        if (lines_.Failed()) return Error(MissionFileProblem::ReadFailed);
        return std::nullopt;
    }

private:
    MissionFileError Error(MissionFileProblem problem) const { return {problem, line_number_}; }

    // Type and comment lines, up to the first data line (left in `fields`).
    std::optional<MissionFileError> ReadHeader(DataLineFields& fields) {
        for (;;) {
            std::optional<std::string> line = lines_.Next();
            ++line_number_;
            if (!line) {
                if (lines_.Failed()) return Error(MissionFileProblem::ReadFailed);
                return MissionFileError{MissionFileProblem::NoDataLine, 0};
            }
            if (auto problem = CheckLine(*line)) return Error(*problem);
            fields = ScanDataLine(*line);
            if (fields.Count >= 5) return std::nullopt;
            std::string_view text = *line;
            text = text.substr(0, text.find('\r'));
            if (text.empty()) continue;
            bool type_line = false;
            for (const ChipProfile& profile : kChipProfiles) {
                if (IsFamily41(profile.Kind) && text == profile.Name) {
                    file_.ChipType = profile.Kind;
                    type_line = true;
                }
            }
            if (type_line) continue;
            // CheckLine has ruled out the one byte that does not convert.
            const std::string comment = FromWindows1251(text).value_or(std::string());
            (file_.Comment1.empty() ? file_.Comment1 : file_.Comment2) = comment;
        }
    }

    std::optional<MissionFileError> ReadFirstLine(const DataLineFields& fields) {
        const int month = MonthOf(fields.Month);
        if (month == 0) return Error(MissionFileProblem::UnknownMonth);
        const std::optional<LineTime> time = ReadLineTime(fields, month);
        if (!time) return Error(MissionFileProblem::BadDateTime);
        first_time_ = time->Value;
        file_.Mission.FirstSampleTime = time->Value;
        file_.Year = time->Year;
        file_.Month = time->Month;
        file_.Day = time->Day;
        file_.Hour = time->Hour;
        file_.Minute = time->Minute;
        return std::nullopt;
    }

    std::optional<MissionFileError> ReadPeriod(const DataLineFields& fields, int month) {
        const std::optional<LineTime> time = ReadLineTime(fields, month);
        if (!time) return Error(MissionFileProblem::BadDateTime);
        // To the nearest whole minute, and held exactly from here on: the later lines, which
        // a writer that summed the period up may have put a minute early, do not count.
        const double minutes = std::round((time->Value - first_time_) * 1440.0);
        if (minutes < 1.0 || minutes > kMaxPeriodMinutes)
            return Error(MissionFileProblem::BadPeriod);
        file_.SampleRate = static_cast<std::uint16_t>(minutes);
        file_.Mission.SampleInterval = std::chrono::minutes(file_.SampleRate);
        return std::nullopt;
    }

    std::optional<MissionFileError> AddSample(const DataLineFields& fields) {
        MissionData& mission = file_.Mission;
        const std::optional<float> temperature = ReadValue(fields.Temperature);
        std::optional<float> humidity = 0.0f;
        if (fields.Count == 6) humidity = ReadValue(fields.Humidity);
        if (!temperature || !humidity) return Error(MissionFileProblem::BadValue);
        const float t = *temperature;
        const auto index = static_cast<std::size_t>(mission.SampleCount);
        mission.Temperatures[index] = t;
        mission.Humidities[index] = *humidity;
        if (file_.LowAlarmT > t) file_.LowAlarmT = static_cast<std::int32_t>(t);
        if (!(file_.HighAlarmT >= t)) file_.HighAlarmT = static_cast<std::int32_t>(t);
        AddToHistogram(file_.Mission.Histogram, file_.ChipType, t);
        ++mission.SampleCount;
        return std::nullopt;
    }

    LineSource lines_;
    MissionFile& file_;
    int line_number_ = 0;
    DateTime first_time_ = 0.0;
};

}  // namespace

std::optional<MissionFileError> ReadMissionFile(std::istream& in, MissionFile& file) {
    return Reader(in, file).Run();
}

}  // namespace zmt2::files
