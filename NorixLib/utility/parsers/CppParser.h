#pragma once
// A line-based reader of C/C++ header structure: classes, structs and enums
// it declares or defines, functions it defines (with a body), their line
// ranges, the namespaces and outer classes around them, and the include,
// pragma-once and sample-marker lines. The text is preprocessed first and,
// when a formatter program is configured, put into one fixed layout by it
// (one brace per line, nesting shown by indentation). Not a compiler front
// end. One parser serves many files; parseFile changes nothing in it.

#include <cstdint>
#include <utility>

#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/FlatMap.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/string/String.h"
#include "NorixLib/utility/parsers/CppPreprocessor.h"
#include "NorixLib/utility/parsers/ParseError.h"

namespace Norix {

namespace Io {
class Path;
}

enum class AggregateKind : int32_t { Struct = 0, Class = 1, Enum = 2, EnumClass = 3 };

struct ParsedAggregate {
    AggregateKind kind = AggregateKind::Struct;
    String name;                      ///< as written after the keyword, trimmed
    Stack<String> namespaces;         ///< open namespaces, outermost first
    Stack<int32_t> outerAggregateLines; ///< opening lines of the open aggregates
    String templateDeclaration;
    String underlyingType;            ///< enums: the text after " : "
    String specialization;            ///< the "<...>" right after the name
    bool isForwardDeclaration = false;
};

struct ParsedFunction {
    String signature; ///< the line without comments, cut before "{", trimmed
    String templateDeclaration;
    Stack<String> namespaces;
    Stack<int32_t> outerAggregateLines;
};

struct ParsedCppFile {
    /// By (opening line, closing line).
    FlatMap<std::pair<int32_t, int32_t>, ParsedFunction> functions;
    /// By opening line.
    FlatMap<int32_t, ParsedAggregate> aggregates;
    Stack<int32_t> pragmaOnceLines;
    Stack<IncludePurgeSample> includePurgeSamples;
    Stack<IncludeDirective> includes;
};

class NORIX_API CppParser {
public:
    /// The text handed to the line parser: formatted lines with the range of
    /// input lines each one covers (0-based).
    struct Preprocessed {
        struct Line {
            String text;
            int32_t firstLine = 0;
            int32_t lastLine = 0;
        };
        Stack<Line> lines;
    };

    explicit CppParser(const PreprocessorLog& logSink);
    ~CppParser();
    CppParser(const CppParser&) = delete;
    CppParser& operator=(const CppParser&) = delete;

    /// Macros that the text defines become permanent for later files.
    void addCppHintsFile(const String& text);
    /// Reads the file (byte-order mark detected); an unreadable file hands
    /// the error text on in place of the content.
    void addCppHintsFile(const Io::Path& file);
    /// The formatter program; empty turns formatting off. Only this path is
    /// ever started, with an argument vector, never through a shell.
    void setClangFormatPath(const Io::Path& path);

    Expected<PreprocessedCppFile, ParseError> preprocessFile(StringView text, StringView fileName) const;
    Expected<ParsedCppFile, ParseError> parseFile(StringView text, StringView fileName) const;

    /// The format step alone: the formatter's lines, or the plain split when
    /// no formatter is set.
    Expected<Preprocessed, String> formatText(StringView text) const;

private:
    Expected<Preprocessed, String> runClangFormat(String text) const;
    Expected<ParsedCppFile, ParseError> parseFileImpl(const Preprocessed& file) const;

    PreprocessorLog m_logSink;
    String m_clangFormatPath;
    CppPreprocessor m_preprocessor;
};

} // namespace Norix
