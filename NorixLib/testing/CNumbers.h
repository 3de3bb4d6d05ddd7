#pragma once
// Test helper: numbers as text the way printf and strtod give them in the C
// locale, whatever locale the test process runs under (std::to_string,
// printf and strtod follow the C library's numeric locale).

#include <charconv>
#include <stdexcept>
#include <string>

namespace NorixTest {

/// printf's "%.*f": `decimals` digits after a ".".
inline std::string fixedText(double value, int decimals = 6) {
    char text[400];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return error == std::errc() ? std::string(text, end) : std::string();
}

/// printf's "%.*g": `digits` significant digits.
inline std::string generalText(double value, int digits = 6) {
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits);
    return error == std::errc() ? std::string(text, end) : std::string();
}

/// std::stod's reading of a whole decimal text with a ".".
inline double parseDouble(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc()) {
        throw std::invalid_argument("not a number: " + text);
    }
    return value;
}

} // namespace NorixTest
