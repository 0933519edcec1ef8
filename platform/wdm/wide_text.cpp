/*
 * Converts between UTF-16 and UTF-8 by decoding each code point and re-encoding it. Malformed
 * input is carried through rather than rejected. It also gives views over the kernel's counted and
 * zero-terminated wide strings and an ASCII-only lowercase helper.
 */
#include "platform/wdm/wide_text.h"

namespace platform::wdm {

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high surrogate followed by a low one is joined into one code point: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. An unpaired surrogate is encoded as three
        // bytes as it stands.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        // The code point's range picks one to four bytes; for example 0xE9 becomes C3 A9, with
        // 0xE9 >> 6 = 3 and 0xE9 & 0x3F = 0x29.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        char32_t c = byte;
        int extra = 0;
        // The lead byte sets how many continuation bytes follow. A stray continuation byte
        // (0x80–0xBF) is taken as a code point by itself.
        if (byte >= 0xF0) {
            c = byte & 0x07;
            extra = 3;
        } else if (byte >= 0xE0) {
            c = byte & 0x0F;
            extra = 2;
        } else if (byte >= 0xC0) {
            c = byte & 0x1F;
            extra = 1;
        }
        ++i;
        // Input ending mid-sequence stops early with fewer bits. Continuation bytes are not
        // checked to have the 10xxxxxx form.
        for (int k = 0; k < extra && i < text.size(); ++k, ++i) {
            c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
        }
        // Code points above the BMP are split back into a surrogate pair, the reverse of the join
        // in Utf16ToUtf8.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::u16string_view ViewOf(const UNICODE_STRING* text) {
    if (text == nullptr || text->Buffer == nullptr) return {};
    // Length counts bytes, so it is halved to get code units; the view needs no terminator.
    return {text->Buffer, text->Length / sizeof(WCHAR)};
}

std::u16string_view ViewOf(const WCHAR* text) {
    if (text == nullptr) return {};
    return std::u16string_view(text);
}

std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        // Only A–Z change; bytes of 0x80 and above, such as UTF-8 sequences, are left as they are.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

}  // namespace platform::wdm
