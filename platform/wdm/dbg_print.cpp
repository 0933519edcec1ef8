// DbgPrint: printf formatting with the kernel's wide-string conversions.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/wdm/dbg.h"
#include "platform/wdm/kernel.h"
#include "platform/wdm/wide_text.h"

namespace {

// Formats one conversion with the C library into a 512-byte buffer. Longer output is cut to 511
// characters, and a formatting error yields an empty piece instead of ending the whole print.
std::string Printf(const char* spec, ...) {
    va_list args;
    va_start(args, spec);
    char buffer[512];
    const int n = std::vsnprintf(buffer, sizeof buffer, spec, args);
    va_end(args);
    if (n < 0) return {};
    return std::string(buffer,
                       std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));
}

// Pads `text` to the conversion's width the way %s would (precision already applied).
std::string Pad(const std::string& flags, int width, const std::string& text) {
    // Only space padding is done here, so the 0 flag does nothing for strings and characters.
    // Width counts bytes, so wide text turned into multi-byte UTF-8 gets less padding than its
    // visible length. Example: width 5 with "ab" gives "   ab", or "ab   " with the - flag.
    const bool left = flags.find('-') != std::string::npos;
    if (width <= 0 || static_cast<int>(text.size()) >= width) return text;
    const std::string fill(static_cast<std::size_t>(width) - text.size(), ' ');
    return left ? text + fill : fill + text;
}

// A null pointer prints as "(null)" instead of being read. Precision cuts the text: precision 3
// turns "abcdef" into "abc".
std::string Narrow(const char* text, int precision) {
    if (text == nullptr) return "(null)";
    std::string s(text);
    if (precision >= 0 && static_cast<std::size_t>(precision) < s.size()) s.resize(precision);
    return s;
}

// Precision counts UTF-16 units before conversion, not output bytes.
std::string Wide(std::u16string_view text, int precision) {
    if (precision >= 0 && static_cast<std::size_t>(precision) < text.size()) {
        text = text.substr(0, static_cast<std::size_t>(precision));
    }
    return platform::wdm::Utf16ToUtf8(text);
}

// Walks the format once, copying plain characters and taking arguments from args in the order the
// conversions appear. Each branch must consume exactly the argument its conversion names, or every
// later argument is misread.
std::string Format(const char* format, va_list args) {
    std::string out;
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        ++p;
        std::string flags;
        while (*p != '\0' && std::string("-+ #0").find(*p) != std::string::npos) flags += *p++;
        // -1 means no width was given; '*' reads the width from the arguments, ahead of the value
        // it applies to.
        int width = -1;
        if (*p == '*') {
            width = va_arg(args, int);
            ++p;
        } else if (*p >= '0' && *p <= '9') {
            width = 0;
            while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
        }
        // As with width, -1 means no precision and '*' takes it from the arguments.
        int precision = -1;
        if (*p == '.') {
            ++p;
            precision = 0;
            if (*p == '*') {
                precision = va_arg(args, int);
                ++p;
            } else {
                while (*p >= '0' && *p <= '9') precision = precision * 10 + (*p++ - '0');
            }
        }
        // Sizes as the kernel reads them: l is 32 bits like LONG, ll and I64 are 64.
        enum class Size { Normal, Short, Char, Long64, Pointer } size = Size::Normal;
        // Both l and w mark the wide forms (%ls, %wZ, %wc). With d, u or x, an l leaves the size
        // at 32 bits.
        bool wide = false;
        if (p[0] == 'h' && p[1] == 'h') {
            size = Size::Char;
            p += 2;
        } else if (*p == 'h') {
            size = Size::Short;
            ++p;
        } else if (p[0] == 'l' && p[1] == 'l') {
            size = Size::Long64;
            p += 2;
        } else if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
            size = Size::Long64;
            p += 3;
        } else if (*p == 'z' || *p == 'I') {
            size = Size::Pointer;
            ++p;
        } else if (*p == 'l' || *p == 'w') {
            wide = true;
            ++p;
        }
        // A format that ends inside a conversion drops the unfinished part and ends the output.
        if (*p == '\0') break;
        // Appended piece by piece: GCC 12 misreads "%" + flags as overlapping copies.
        std::string spec = "%";
        spec += flags;
        if (width >= 0) spec += std::to_string(width);
        if (precision >= 0) spec.append(".").append(std::to_string(precision));
        const char conversion = *p;
        switch (conversion) {
            case 'd':
            case 'i':
                if (size == Size::Long64 || size == Size::Pointer) {
                    out += Printf((spec + "lld").c_str(), va_arg(args, long long));
                } else {
                    // Narrow sizes arrive promoted to int and are cut down here: %hhd of 300
                    // prints 44, and %hd of 70000 prints 4464.
                    int v = va_arg(args, int);
                    if (size == Size::Short) v = static_cast<short>(v);
                    if (size == Size::Char) v = static_cast<signed char>(v);
                    out += Printf((spec + "d").c_str(), v);
                }
                break;
            case 'u':
            case 'x':
            case 'X':
            case 'o':
                if (size == Size::Long64 || size == Size::Pointer) {
                    out += Printf((spec + "ll" + conversion).c_str(),
                                  va_arg(args, unsigned long long));
                } else {
                    // Example: %hx of 0x12345 prints 2345.
                    unsigned v = va_arg(args, unsigned);
                    if (size == Size::Short) v = static_cast<unsigned short>(v);
                    if (size == Size::Char) v = static_cast<unsigned char>(v);
                    out += Printf((spec + conversion).c_str(), v);
                }
                break;
            case 'c':
            case 'C': {
                const int v = va_arg(args, int);
                // %wc, %lc and %C turn the value into a UTF-16 unit and convert it to UTF-8. Plain
                // %c keeps only the low byte.
                const std::u16string one(1, static_cast<char16_t>(v));
                const std::string text = (wide || conversion == 'C')
                                             ? platform::wdm::Utf16ToUtf8(one)
                                             : std::string(1, static_cast<char>(v));
                out += Pad(flags, width, text);
                break;
            }
            case 's':
            case 'S':
                if (wide || conversion == 'S') {
                    // Reads a zero-terminated WCHAR string; a null pointer prints "(null)".
                    const auto* text = va_arg(args, const WCHAR*);
                    out += Pad(
                        flags, width,
                        text == nullptr ? "(null)" : Wide(platform::wdm::ViewOf(text), precision));
                } else {
                    out += Pad(flags, width, Narrow(va_arg(args, const char*), precision));
                }
                break;
            case 'Z':
                // %wZ and %Z read counted strings, so Length ends the text, not a terminator. For
                // %Z, a null string or a null buffer prints nothing, and precision is not applied.
                if (wide) {
                    const auto* text = va_arg(args, const UNICODE_STRING*);
                    out += Pad(flags, width, Wide(platform::wdm::ViewOf(text), precision));
                } else {
                    const auto* text = va_arg(args, const ANSI_STRING*);
                    std::string s;
                    if (text != nullptr && text->Buffer != nullptr)
                        s.assign(text->Buffer, text->Length);
                    out += Pad(flags, width, s);
                }
                break;
            case 'p':
                out += Printf((spec + "p").c_str(), va_arg(args, void*));
                break;
            case '%':
                out += '%';
                break;
            // An unknown conversion is copied out as written, without its flags, width or size,
            // and it consumes no argument.
            default:
                out += '%';
                out += conversion;
                break;
        }
    }
    return out;
}

}  // namespace

// Always returns STATUS_SUCCESS. The whole formatted text is passed to the current kernel's debug
// sink in a single Write, so it is appended there in one piece.
ULONG DbgPrint(PCSTR format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = Format(format, args);
    va_end(args);
    platform::wdm::Kernel::Current().Debug().Write(text);
    return STATUS_SUCCESS;
}

// Only counts the break in the sink; the caller continues.
void DbgBreakPoint() {
    platform::wdm::Kernel::Current().Debug().Break();
}
