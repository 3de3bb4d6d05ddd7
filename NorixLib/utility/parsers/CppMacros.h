#pragma once
// Macros of the C/C++ preprocessor: the record of one #define, the sorted
// macro table with its name index (a MultiSearch holding exactly the table's
// names), and the textual expansion of a line. There is no stringizing and
// no variadic handling; "##" is deleted.

#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/FlatMap.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/string/MultiSearch.h"
#include "NorixLib/string/String.h"

namespace Norix {

struct MacroDefinition {
    String name;
    /// Function-like: the name is directly followed by "(" (also for "()").
    bool hasParameters = false;
    Stack<String> parameters; ///< trimmed, empty pieces kept
    String body;              ///< trimmed
};

using MacroTable = FlatMap<String, MacroDefinition>;

/// Reads the text after "define" (comments cut, trimmed). A parameter list
/// without ")" takes the rest of the text as parameters and has no body.
NORIX_API MacroDefinition parseMacroDefinition(StringView text);

/// Ascending start indices of `word` where it stands as a whole word. An
/// empty word is found nowhere.
NORIX_API Stack<int, HybridAllocator<int, 8>> findWholeWords(StringView text, StringView word);
/// Index of the first `target` outside all brackets and double quotes.
NORIX_API Optional<int> findOutsideBrackets(StringView text, char16_t target);
/// The code with every whole-word use of one macro replaced; empty when
/// nothing was replaced.
NORIX_API Optional<String> expandOccurrences(const MacroDefinition& macro, StringView code);
namespace Detail {
/// expandOccurrences that spends `budget` (code units scanned) and leaves
/// the remaining uses alone once it is spent.
NORIX_API Optional<String> expandOccurrences(const MacroDefinition& macro, StringView code, int64_t& budget);
} // namespace Detail

/// The text with every macro of the table expanded, up to its first "//".
/// Expansion is bounded: a macro whose body names itself is not expanded again
/// in later passes, and the passes stop when a pass gives a text an earlier
/// one gave (macros that expand into each other), when the line grows beyond
/// a fixed bound, or when a fixed amount of scanning is spent; the line is
/// then returned as far as it was expanded.
NORIX_API String expandMacros(String text, const MacroTable& table, const MultiSearch& index);

} // namespace Norix
