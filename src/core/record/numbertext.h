#pragma once
// Number texts for everything the core writes or shows (readouts, table cells, the report, the
// CSV): the same digits as printf in the "C" locale, whatever locale the program runs in (a
// desktop session may use a decimal comma), without allocating.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>

namespace yavlo::record {

// `v` with one decimal, right-aligned in `width` characters ("%5.1f" for width 5).
inline void appendFixed1(std::string& out, double v, std::size_t width = 0) {
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
    const std::size_t len = r.ec == std::errc() ? static_cast<std::size_t>(r.ptr - buf) : 0;
    if (len < width) out.append(width - len, ' ');
    out.append(buf, len);
}

// `v` in decimal, padded on the left to `width` with `pad` ("%5d", "%02d").
inline void appendInt(std::string& out, long long v, std::size_t width = 0, char pad = ' ') {
    const bool negative = v < 0;
    const unsigned long long magnitude =
        negative ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, magnitude);
    const auto digits = static_cast<std::size_t>(r.ptr - buf);
    const std::size_t len = digits + (negative ? 1 : 0);
    const std::size_t fill = len < width ? width - len : 0;
    if (pad == '0') { // zeros go after the sign, as printf puts them
        if (negative) out += '-';
        out.append(fill, '0');
    } else {
        out.append(fill, pad);
        if (negative) out += '-';
    }
    out.append(buf, digits);
}

// The code of an error-coded value (value - 10000, fraction dropped), held to a printable range.
inline long long errorCodeOf(double value) {
    return static_cast<long long>(std::min(std::trunc(value - 10000.0), 1.0e15));
}

} // namespace yavlo::record
