/*
 * Loads files under a size limit and cuts lines into words and numbers. words() returns views into
 * the caller's text, which must outlive them, and toTriple passes each of its parts to toFloat.
 * Numbers go through from_chars, so the locale has no effect.
 */
#include "TextFields.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>

namespace Zuno::TextFields {

bool readFile(const std::string& path, size_t limit, std::string& text, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open '" + path + "'";
        return false;
    }
    // Asks for one byte beyond the limit: with a limit of 10, an 11th byte shows the file is too
    // long without reading the rest.
    text.resize(limit + 1);
    file.read(text.data(), std::streamsize(text.size()));
    // A file shorter than the buffer sets eofbit and failbit, so testing for fail() here would
    // refuse good files.
    if (file.bad()) {
        error = "cannot read '" + path + "'";
        return false;
    }
    text.resize(size_t(file.gcount()));
    if (text.size() > limit) {
        error = "'" + path + "' is longer than " + std::to_string(limit) + " bytes";
        return false;
    }
    return true;
}

std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    size_t at = 0;
    while (at < line.size()) {
        const size_t start = line.find_first_not_of(" \t\r", at);
        if (start == std::string_view::npos) {
            break;
        }
        const size_t stop = std::min(line.find_first_of(" \t\r", start), line.size());
        out.push_back(line.substr(start, stop - start));
        at = stop;
    }
    return out;
}

bool toFloat(std::string_view word, float& out) {
    const auto [end, status] = std::from_chars(word.data(), word.data() + word.size(), out);
    // from_chars also reads "inf" and "nan"; isfinite refuses them.
    return status == std::errc() && end == word.data() + word.size() && std::isfinite(out);
}

bool toTriple(std::string_view word, float out[3]) {
    for (int i = 0; i < 3; ++i) {
        const size_t comma = word.find(',');
        // The first two numbers need a comma after them and the third must have none: "1,2" fails
        // at i = 1, "1,2,3,4" at i = 2. Numbers read before the failure stay in out.
        if ((i < 2) != (comma != std::string_view::npos) || !toFloat(word.substr(0, comma), out[i])) {
            return false;
        }
        word = i < 2 ? word.substr(comma + 1) : std::string_view();
    }
    return true;
}

} // namespace Zuno::TextFields
