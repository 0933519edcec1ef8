/*
 * Turns a store key into REGEDIT4-style text and applies such text back to a store. Export walks
 * the key depth first inside one Atomically call: the key line, its values in stored order, a
 * blank line, then each sub-key the same way, with names spelled as stored. Import first parses
 * the whole text into Entry steps, so a malformed line stops it before any write. The steps then
 * run inside one Atomically call, key lines as CreateKey and value lines as SetValue, so a refusal
 * by the store undoes the whole import.
 */
#include "platform/registry/reg_text.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "platform/registry/registry_path.h"

namespace platform::registry {

namespace {
constexpr std::string_view kHeader = "REGEDIT4";
constexpr std::string_view kDwordPrefix = "dword:";

// Escapes exactly the four characters ReadQuoted decodes, so a"b comes out as "a\"b" and a line
// break as \n, keeping each value on one line.
std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out + "\"";
}

// An empty name is written as @, which ParseValueLine reads back as the empty name. digits holds
// eight hex digits plus the terminator; %08x pads, so 3 becomes dword:00000003, and no uint32_t
// needs more than eight.
std::string ValueLine(const std::string& name, const Value& value) {
    std::string line = name.empty() ? "@" : Quoted(name);
    if (const auto* number = std::get_if<std::uint32_t>(&value)) {
        char digits[9];
        std::snprintf(digits, sizeof digits, "%08x", *number);
        return line + "=" + std::string(kDwordPrefix) + digits;
    }
    return line + "=" + Quoted(std::get<std::string>(value));
}

// The first failing GetValue stops the walk with text half written; ExportRegText then discards
// it.
Status ExportKey(RegistryStore& store, const std::string& path, std::string* text) {
    *text += "[" + path + "]\n";
    for (const std::string& name : store.ValueNames(path)) {
        Value value;
        if (const Status status = store.GetValue(path, name, &value); status != Status::Ok) {
            return status;
        }
        *text += ValueLine(name, value) + "\n";
    }
    *text += "\n";
    for (const std::string& sub_key : store.SubKeys(path)) {
        if (const Status status = ExportKey(store, path + "\\" + sub_key, text);
            status != Status::Ok) {
            return status;
        }
    }
    return Status::Ok;
}

// `key` with each name spelled as the store keeps it.
std::string StoredSpelling(RegistryStore& store, const std::string& key) {
    // Each level lists the siblings under the path built so far and takes the stored name whose
    // fold matches; without a match the caller's spelling stays. For example, hklm\software
    // against stored HKLM\Software yields HKLM\Software, which ExportKey then writes verbatim.
    std::string path;
    for (const std::string& name : SplitKeyPath(key)) {
        std::string spelled = name;
        for (const std::string& sibling : store.SubKeys(path)) {
            if (FoldName(sibling) == FoldName(name)) spelled = sibling;
        }
        path += (path.empty() ? "" : "\\") + spelled;
    }
    return path;
}

// One step of an import.
struct Entry {
    std::string key;
    std::optional<std::string> name;  // none: the key line itself
    Value value;
};

// Reads a quoted text starting at `at` (on the opening quote); leaves `at` after the
// closing quote. nullopt when it is unterminated or has an unknown escape.
std::optional<std::string> ReadQuoted(std::string_view line, std::size_t* at) {
    std::string out;
    // Starts one past the opening quote; on any nullopt *at is left unchanged.
    for (std::size_t i = *at + 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            *at = i + 1;
            return out;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i == line.size()) return std::nullopt;
        switch (line[i]) {
            case '\\':
            case '"':
                out += line[i];
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            default:
                return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> ReadDword(std::string_view digits) {
    // At most eight digits keeps the four-bit shifts inside 32 bits; "ff" gives 15, then 15 << 4 |
    // 15 = 255.
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    std::uint32_t number = 0;
    for (const char c : digits) {
        int nibble = 0;
        if (c >= '0' && c <= '9') {
            nibble = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            nibble = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            nibble = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        number = number << 4 | static_cast<std::uint32_t>(nibble);
    }
    return number;
}

// Parses a value line; on failure returns the fault in words.
std::optional<std::string> ParseValueLine(std::string_view line, Entry* entry) {
    std::size_t at = 0;
    if (line.starts_with('@')) {
        entry->name = "";
        at = 1;
    } else if (line.starts_with('"')) {
        entry->name = ReadQuoted(line, &at);
        if (!entry->name) return "the value name is not a proper quoted text";
    } else {
        return "expected a key in brackets or a value name in quotes";
    }
    // No spaces are allowed around '=': the name must end right before it, and the data starts
    // right after it.
    if (at >= line.size() || line[at] != '=') return "expected '=' after the value name";
    const std::string_view data = line.substr(at + 1);
    if (data.starts_with('"')) {
        std::size_t end = 0;
        const std::optional<std::string> text = ReadQuoted(data, &end);
        if (!text) return "the value is not a proper quoted text";
        if (end != data.size()) return "unexpected characters after the quoted text";
        entry->value = *text;
        return std::nullopt;
    }
    if (data.starts_with(kDwordPrefix)) {
        const std::optional<std::uint32_t> number = ReadDword(data.substr(kDwordPrefix.size()));
        if (!number) return "a dword needs 1 to 8 hexadecimal digits";
        entry->value = *number;
        return std::nullopt;
    }
    return "the value is neither a quoted text nor a dword";
}

std::string_view TrimEnd(std::string_view line) {
    // Stripping \r lets text with CRLF line ends parse; leading blanks are kept, so an indented
    // line is a fault.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    return line;
}

// The entries of `text`, or the first fault with its line number.
std::optional<std::vector<Entry>> Parse(std::string_view text, std::string* error) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<Entry> entries;
    std::optional<std::string> key;
    bool header_seen = false;
    int number = 0;
    while (!text.empty()) {
        // find gives npos on a last line without a break, and min turns that into the rest of the
        // text; the remove_prefix below is clamped the same way.
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = TrimEnd(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        // Every physical line counts, so the header, blank lines and comments are all included.
        ++number;
        const auto fault = [&](const std::string& what) {
            if (error) *error = "line " + std::to_string(number) + ": " + what;
            return std::nullopt;
        };
        // Only the very first line may be the header; a blank line or comment before it is a
        // fault.
        if (!header_seen) {
            if (line != kHeader) return fault("the text does not start with REGEDIT4");
            header_seen = true;
            continue;
        }
        if (line.empty() || line.starts_with(';')) continue;
        if (line.starts_with('[')) {
            if (!line.ends_with(']')) return fault("a key line must end with ']'");
            // The path is kept as written, and folding is left to the store. A key line without a
            // name, such as [] or [\], is refused here, so CreateKey is never given one.
            const std::string_view path = line.substr(1, line.size() - 2);
            if (SplitKeyPath(path).empty()) return fault("the key has no name");
            key = std::string(path);
            entries.push_back({*key, std::nullopt, Value{}});
            continue;
        }
        if (!key) return fault("a value before the first key");
        Entry entry{*key, std::nullopt, Value{}};
        if (const auto problem = ParseValueLine(line, &entry)) return fault(*problem);
        entries.push_back(std::move(entry));
    }
    // Reached only when the text is empty or holds only the three-byte mark, because then the loop
    // never ran.
    if (!header_seen) {
        if (error) *error = "line 1: the text does not start with REGEDIT4";
        return std::nullopt;
    }
    return entries;
}
}  // namespace

Status ExportRegText(RegistryStore& store, const std::string& key, std::string* text) {
    // out collects everything and reaches *text only on Ok, so a failed export leaves the caller's
    // text untouched.
    std::string out = std::string(kHeader) + "\n\n";
    const Status status = store.Atomically([&] {
        // Without this check a missing key would export as Ok, with only a key line and nothing
        // under it.
        if (!store.KeyExists(key)) return Status::NotFound;
        return ExportKey(store, StoredSpelling(store, key), &out);
    });
    if (status == Status::Ok) *text = std::move(out);
    return status;
}

bool ImportRegText(RegistryStore& store, std::string_view text, std::string* error) {
    const std::optional<std::vector<Entry>> entries = Parse(text, error);
    if (!entries) return false;
    const Status status = store.Atomically([&] {
        for (const Entry& entry : *entries) {
            // Entries run in text order, so a key line creates its key before the values below it.
            // SetValue would also create a missing key by itself.
            const Status step = entry.name ? store.SetValue(entry.key, *entry.name, entry.value)
                                           : store.CreateKey(entry.key);
            if (step != Status::Ok) return step;
        }
        return Status::Ok;
    });
    if (status != Status::Ok && error) {
        *error = "the registry store refused the import: " + store.LastError();
    }
    return status == Status::Ok;
}

}  // namespace platform::registry
