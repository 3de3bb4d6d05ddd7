#pragma once
// A line-keeping C/C++ preprocessor for the source parser: every input line
// stays, marked active or not by its conditional region; ordinary lines are
// macro-expanded; #include, #pragma once and sample-marker lines are
// recorded with their 0-based line index. Included files are never opened.
// Directives are carried out whatever the activity of their region: inside
// an inactive one, #if and #elif conditions are still evaluated (and can
// fail), #define, #undef and #pragma once take effect, and #include lines
// are recorded, as inactive; only the lines' activity follows the blocks.
// A #define ending in "\" joins the raw lines that follow (each still listed
// as a line of its own); the text so joined in one file may exceed the
// file's length by at most 1 Mi characters, beyond which preprocessing fails.
// Likewise the text that expansion adds to the lines of one file may exceed
// the file's length by at most 16 Mi characters, and the names that one
// file's #define lines add to the macro name index may total at most 2^18
// characters (a name counts each time it is added); a failed allocation is
// an error too, never an exception out of `preprocess`.

#include <cstdint>

#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/string/String.h"
#include "NorixLib/utility/parsers/CppMacros.h"
#include "NorixLib/utility/parsers/ParseError.h"

namespace Norix {

struct PreprocessedLine {
    String text;
    bool isActive = true;
};

struct IncludeDirective {
    int32_t lineIndex = 0;
    String path;
    String comment; ///< the trimmed line from its first "//", or empty
    bool isSystemInclude = false;
    bool isActive = true;
};

struct IncludePurgeSample {
    int32_t lineIndex = 0;
    String text;
};

struct PreprocessedCppFile {
    Stack<PreprocessedLine> lines;
    /// The first #define of each name, less those removed by a later #undef.
    MacroTable macros;
    Stack<IncludeDirective> includes;
    Stack<IncludePurgeSample> includePurgeSamples;
    /// Ascending, without duplicates.
    Stack<int32_t> pragmaOnceLines;
};

/// Receives warnings: (message, file name).
using PreprocessorLog = Function<void(StringView, StringView)>;

class NORIX_API CppPreprocessor {
public:
    class Impl;

    explicit CppPreprocessor(const PreprocessorLog& log);
    ~CppPreprocessor();
    CppPreprocessor(const CppPreprocessor&) = delete;
    CppPreprocessor& operator=(const CppPreprocessor&) = delete;

    /// Starts from the permanent macros; changes nothing of them.
    Expected<PreprocessedCppFile, ParseError> preprocess(StringView text, StringView fileName) const;
    /// Makes the macros that the text defines permanent; a text that fails
    /// to preprocess adds nothing.
    void addCppHintsFile(StringView text);
    /// Adds or replaces one permanent macro.
    void setPermanentMacro(const MacroDefinition& macro);
    const MacroTable& permanentMacros() const noexcept;

private:
    AutoPtr<Impl> m_impl;
};

/// The argument text of `directive` when the (trimmed) line is that
/// directive: "#", blanks, a prefix test of the directive name.
NORIX_API Optional<StringView> getPreprocessorLineData(StringView line, StringView directive);
NORIX_API bool isDirective(StringView line, StringView directive);
/// The text before the first "//", then before the first "/*", trimmed.
NORIX_API StringView removeComments(StringView text);

} // namespace Norix
