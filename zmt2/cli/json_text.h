#pragma once
// The little JSON that --json prints: one object per line, keys in the order added.
#include <cstdint>
#include <string>
#include <string_view>

namespace zmt2::cli {

// A string as a JSON string literal (UTF-8 passes through; quotes, backslashes and
// control characters are escaped).
std::string JsonString(std::string_view text);

class JsonObject {
public:
    JsonObject& Add(std::string_view key, std::string_view value);
    JsonObject& Add(std::string_view key, const char* value) {
        return Add(key, std::string_view(value));
    }
    JsonObject& Add(std::string_view key, std::int64_t value);
    JsonObject& Add(std::string_view key, int value) { return Add(key, std::int64_t{value}); }
    JsonObject& Add(std::string_view key, bool value);
    // A number with `decimals` digits after the point.
    JsonObject& Add(std::string_view key, double value, int decimals);
    // `json` is already JSON (an object or an array).
    JsonObject& AddRaw(std::string_view key, std::string_view json);

    std::string Text() const { return text_ + "}"; }

private:
    void Key(std::string_view key);

    std::string text_ = "{";
};

// A number with `decimals` digits after a decimal point (not the program's comma).
std::string PointNumber(double value, int decimals);

}  // namespace zmt2::cli
