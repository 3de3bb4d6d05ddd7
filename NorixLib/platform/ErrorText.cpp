/*
 * Turns errno values into trimmed message text, with a numbered fallback for codes that have no
 * message. The variant for the last error reads errno first and then goes through the same lookup.
 */
#include "NorixLib/platform/ErrorText.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

namespace Norix::WinApi {

namespace {

String fallback(unsigned long code) {
    String text(u"Error code ");
    text << String::fromUtf8(std::to_string(code).c_str(), '?');
    return text;
}

bool isWhiteSpace(char c) { return c == '\n' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == ' '; }

} // namespace

String getErrorMessage(unsigned long code) {
    // Internet-transfer codes are never errno values; strerrorname_np tells
    // the codes the system has a message for.
    if (code > unsigned(INT_MAX) || (code >= 12000 && code <= 12175) || ::strerrorname_np(int(code)) == nullptr) {
        return fallback(code);
    }
    char buffer[256];
    // The GNU form may return a constant string and leave the buffer untouched, so only the
    // returned pointer is used.
    const char* message = ::strerror_r(int(code), buffer, sizeof buffer); // GNU form
    std::string text = message != nullptr ? message : "";
    size_t start = 0;
    while (start < text.size() && isWhiteSpace(text[start])) {
        ++start;
    }
    size_t end = text.size();
    while (end > start && isWhiteSpace(text[end - 1])) {
        --end;
    }
    // A message of nothing but white space counts as none, which keeps the result from being
    // empty.
    if (end == start) {
        return fallback(code);
    }
    return String::fromUtf8(text.substr(start, end - start).c_str(), '?');
}

String getLastErrorMessage() {
    // Copied before anything else runs, since later library calls may change errno.
    const int code = errno;
    return getErrorMessage((unsigned long)(code));
}

} // namespace Norix::WinApi
