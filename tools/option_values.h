// What the tools' option parsers share beyond walking the command line
// (tools/option_cursor.h): the result they give back, and the reader of
// seconds.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

// A tool's command line as read: its options, or the first mistake found.
template <class Options> struct ParsedOptions {
    Options options;
    std::string error; // empty when the command line was understood

    // Keeps the mistake; the parse returns what this returns and stops.
    ParsedOptions Fail(std::string message) {
        error = std::move(message);
        return *this;
    }
};

// Seconds as plain digits with an optional "." and fraction: "3", "0.5",
// "2.25", "0". No sign, exponent or blank, so "1e9", "-1" or " 3" are
// mistakes; at least one digit. Nothing when the text is no such number or
// says more than `atMost` seconds.
inline std::optional<double> ReadPlainSeconds(std::string_view text, double atMost) {
    double value = 0, scale = 0;
    bool digits = false;
    for (char c : text) {
        if (c == '.' && scale == 0) {
            scale = 1;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            if (scale == 0) {
                value = value * 10 + (c - '0');
            } else {
                scale /= 10;
                value += (c - '0') * scale;
            }
            // The value only grows: a long run of digits ends here.
            if (value > atMost) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (!digits) return std::nullopt;
    return value;
}
