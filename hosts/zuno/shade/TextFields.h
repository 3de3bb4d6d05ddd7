#pragma once
// The small text forms of the host's shade library (meshes, scripted hits):
// bounded file reading, blank-separated words and number fields.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Zuno::TextFields {

/// The whole file when it is at most `limit` bytes long; false with a message.
bool readFile(const std::string& path, size_t limit, std::string& text, std::string& error);
/// The lines of `text` (split at '\n') to the callback with their numbers
/// from 1, blank and "#" comment lines skipped, as blank-separated words;
/// stops at the first false.
template <class F>
bool forEachLine(std::string_view text, F&& f);
std::vector<std::string_view> words(std::string_view line);
/// A whole word as a finite float.
bool toFloat(std::string_view word, float& out);
/// "x,y,z" as three finite floats.
bool toTriple(std::string_view word, float out[3]);

template <class F>
bool forEachLine(std::string_view text, F&& f) {
    size_t number = 0;
    while (!text.empty()) {
        ++number;
        const size_t newline = text.find('\n');
        const std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        const std::vector<std::string_view> w = words(line);
        if (w.empty() || w[0].front() == '#') {
            continue;
        }
        if (!f(number, w)) {
            return false;
        }
    }
    return true;
}

} // namespace Zuno::TextFields
