/*
 * Converts between the 32-byte page images, their 16-bit codes, the four-character texts of the
 * code edits and the decoded numbers shown beside them. The functions are independent and keep no
 * state.
 */
#include "zmt2/calibration/calibration_codes.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace zmt2 {
namespace {

constexpr int kCodeDigits = 4;

bool IsHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

std::uint16_t CalibrationCode(std::span<const std::uint8_t, 32> image, int field) {
    // Field f takes bytes 2f and 2f + 1: bytes 0x3D and 0xA3 give 0x3DA3. Fields 0 to 9 only ever
    // reach the first 20 bytes.
    return static_cast<std::uint16_t>(image[2 * field] << 8 | image[2 * field + 1]);
}

void SetCalibrationCode(CalibrationImage image, int field, std::uint16_t code) {
    image[2 * field] = static_cast<std::uint8_t>(code >> 8);
    image[2 * field + 1] = static_cast<std::uint8_t>(code & 0xFF);
}

std::string FormatCalibrationCode(std::uint16_t code) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(code));
    return text;
}

std::uint16_t ParseCalibrationCode(std::string_view text) {
    if (text.size() < kCodeDigits) return 0;
    unsigned code = 0;
    for (const char c : text.substr(0, kCodeDigits)) {
        // There is no digit check: 'A' (65) gives 10 and 'd' (100) gives 45, and the final cast
        // keeps the low 16 bits of the sum.
        const int digit = static_cast<unsigned char>(c) - (c <= '9' ? 48 : 55);
        code = code * 16 + static_cast<unsigned>(digit);
    }
    return static_cast<std::uint16_t>(code);
}

std::optional<std::string> PastedCalibrationCode(std::string_view text) {
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    if (text.size() != kCodeDigits || !std::all_of(text.begin(), text.end(), IsHexDigit)) {
        return std::nullopt;
    }
    std::string code(text);
    for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return code;
}

double DecodedCalibrationValue(CalibrationScale scale, std::uint16_t code) {
    // 0x3DA3 is 15779; 15779 / 512 - 41 = -10.181640625.
    return scale == CalibrationScale::Temperature ? code / 512.0 - 41.0
                                                  : code * 0.002495085 - 31.2052;
}

std::string FormatGeneral(double value) {
    char text[32];
    // Fifteen significant digits hide the binary error: 0x5040 on the humidity scale prints as
    // 20,05382624.
    std::snprintf(text, sizeof text, "%.15G", value);
    std::string result(text);
    std::replace(result.begin(), result.end(), '.', ',');
    return result;
}

}  // namespace zmt2
