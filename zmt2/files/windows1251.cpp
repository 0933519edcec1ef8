#include "zmt2/files/windows1251.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace zmt2::files {
namespace {

class Converter {
public:
    Converter(const char* to, const char* from) : handle_(::iconv_open(to, from)) {
        if (handle_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
        }
    }
    ~Converter() { ::iconv_close(handle_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts all of `in`; on a sequence that cannot be converted calls `on_error`, which
    // returns how many input bytes to skip (0: give up) and may append to the output.
    template <typename OnError>
    bool Run(std::string_view in, std::string& out, OnError on_error) {
        char* in_ptr = const_cast<char*>(in.data());  // iconv's signature; not written
        std::size_t in_left = in.size();
        char buffer[256];
        while (in_left > 0) {
            char* out_ptr = buffer;
            std::size_t out_left = sizeof buffer;
            const std::size_t result = ::iconv(handle_, &in_ptr, &in_left, &out_ptr, &out_left);
            out.append(buffer, static_cast<std::size_t>(out_ptr - buffer));
            if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
            const std::size_t skip = on_error(std::string_view(in_ptr, in_left), out);
            if (skip == 0) return false;
            in_ptr += skip;
            in_left -= skip;
        }
        return true;
    }

private:
    iconv_t handle_;
};

// The length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

std::string ToWindows1251(std::string_view utf8) {
    Converter converter("CP1251", "UTF-8");
    std::string out;
    out.reserve(utf8.size());
    converter.Run(utf8, out, [](std::string_view rest, std::string& text) {
        text += '?';
        return std::min(SequenceLength(static_cast<unsigned char>(rest.front())), rest.size());
    });
    return out;
}

std::optional<std::string> FromWindows1251(std::string_view cp1251) {
    Converter converter("UTF-8", "CP1251");
    std::string out;
    out.reserve(cp1251.size() * 2);
    if (!converter.Run(cp1251, out, [](std::string_view, std::string&) { return 0; })) {
        return std::nullopt;
    }
    return out;
}

}  // namespace zmt2::files
