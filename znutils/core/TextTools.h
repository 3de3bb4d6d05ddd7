#pragma once
// Text tools: environment references, replacing, splitting, pairs, trimming.

#include <cstdint>

#include "znutils/core/CharString.h"
#include "znutils/core/Table.h"

namespace ZnUtils {

/// Replaces ${NAME} references by environment values (unset: empty),
/// innermost first, repeating until nothing changes. Values referring to
/// themselves (directly or through others) end the expansion after
/// kMaxEnvExpansions rounds whose value holds a '$' (rounds of plain values
/// are not counted: each takes a '$' out of the text), or when a round would
/// make the text longer than kMaxEnvExpandedLength; the text is left as it
/// then stands.
void expandEnvVariables(CharString &text);
inline constexpr int kMaxEnvExpansions = 64;
inline constexpr int64_t kMaxEnvExpandedLength = int64_t(1) << 20;

/// Replaces every non-overlapping occurrence (left to right). An empty or
/// null pattern changes nothing.
void replaceAll(CharString &text, const char *pattern, const char *replacement);

/// Split flags: append to the result, keep empty parts, store empty parts as
/// allocated empty strings (with kSplitKeepEmpty).
enum SplitFlags : int {
  kSplitAppend = 1,
  kSplitKeepEmpty = 2,
  kSplitAllocateEmpty = 4,
};

/// Splits at `separator` (0: a list of NUL-separated strings, which must end
/// with two NULs). Returns the number of parts added; `lengths`, when given,
/// receives each part's length and follows the same append rule.
int splitString(const char *text, char separator, Table<CharString> &result, int flags = 0,
                Table<int32_t> *lengths = nullptr);
/// Splits at any character of `separators`.
int splitStringBySet(const char *text, const char *separators, Table<CharString> &result,
                     int flags = 0, Table<int32_t> *lengths = nullptr);

/// The text split at its first separator.
struct StringPair {
  StringPair(const char *text, char separator);
  CharString head;
  CharString tail;
};

/// Removes leading and trailing " \t\n\r\v\f" in place; returns the count removed.
int trimWhitespace(char *buffer);

} // namespace ZnUtils
