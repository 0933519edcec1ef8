/*
 * Writes JSON text by hand. JsonString escapes a string, and PointNumber formats a number with a
 * decimal point. JsonObject appends keyed members after an opening brace and closes it only in
 * Text. Members keep the order of the Add calls, and repeated keys are not checked.
 */
#include "zmt2/cli/json_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "zmt2/logger/text_format.h"

namespace zmt2::cli {

std::string JsonString(std::string_view text) {
    std::string json = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                json += "\\\"";
                break;
            case '\\':
                json += "\\\\";
                break;
            case '\n':
                json += "\\n";
                break;
            case '\r':
                json += "\\r";
                break;
            case '\t':
                json += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                    json += escaped;
                } else {
                    json += c;
                }
        }
    }
    return json + "\"";
}

std::string PointNumber(double value, int decimals) {
    // Rounded as every view of the program rounds (halves away from zero, no "-0.0").
    std::string text = FormatFloat(value, decimals);
    // FormatFloat writes the program's decimal comma; JSON and CSV need a point, so 12,5 becomes
    // 12.5.
    std::replace(text.begin(), text.end(), ',', '.');
    return text;
}

void JsonObject::Key(std::string_view key) {
    // A size above one means a member already follows the opening brace, so a comma must separate
    // the next one.
    if (text_.size() > 1) text_ += ',';
    text_ += JsonString(key);
    text_ += ':';
}

JsonObject& JsonObject::Add(std::string_view key, std::string_view value) {
    Key(key);
    text_ += JsonString(value);
    return *this;
}

JsonObject& JsonObject::Add(std::string_view key, std::int64_t value) {
    Key(key);
    text_ += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::Add(std::string_view key, bool value) {
    Key(key);
    text_ += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::Add(std::string_view key, double value, int decimals) {
    Key(key);
    // JSON has no NaN or infinity, so a value that is not finite is written as null.
    text_ += std::isfinite(value) ? PointNumber(value, decimals) : "null";
    return *this;
}

JsonObject& JsonObject::AddRaw(std::string_view key, std::string_view json) {
    Key(key);
    // Inserted verbatim, so the caller must pass well-formed JSON.
    text_ += json;
    return *this;
}

}  // namespace zmt2::cli
