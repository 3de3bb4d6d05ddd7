/*
 * Splits text into words and lays them out greedily, tracking the columns left on the current
 * line.
 */
#include "NorixLib/utility/WrapText.h"

namespace Norix {

namespace {
bool isSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }
} // namespace

String wrapText(const String& text, int width, const String& indent) {
    String result;
    int remaining = width;
    bool lineHasWord = false;
    const int32_t length = text.size();
    int32_t i = 0;
    while (i < length) {
        while (i < length && isSpace(text[i])) {
            ++i;
        }
        if (i == length) {
            break;
        }
        const int32_t start = i;
        while (i < length && !isSpace(text[i])) {
            ++i;
        }
        const int n = int(i - start);
        const StringView word = text.view().getSubstr(start, n);
        // The 1 is the joining space: with width 10, "hello" leaves 5, so "four" still fits and
        // "world" starts a new line.
        if (lineHasWord && n + 1 <= remaining) {
            result << u" " << word;
            remaining -= n + 1;
        } else {
            if (lineHasWord) {
                result << u"\n";
            }
            result << indent << word;
            // Negative for a word longer than the width, so no further word joins it.
            remaining = width - n;
            lineHasWord = true;
        }
        if (i < length && text[i] == u'\n') {
            result << u"\n";
            // The line feed is already written, so the next word must not add another.
            lineHasWord = false;
            remaining = width;
        }
    }
    return result;
}

String wrapText(const String& text, int width) { return wrapText(text, width, String()); }

} // namespace Norix
