/*
 * Finds the classes, structs, enums and functions of a C++ source text by matching its lines
 * against patterns, with braces and indentation taking the place of a grammar.
 * CppParser::parseFile preprocesses the text, turns inactive lines into comments, formats the
 * result and gives it to a LineParser. That walks the lines once, pushes an opened construct for a
 * recognised head and calls its close() at the brace with the same indent, where aggregates and
 * functions enter the ParsedCppFile. This relies on opening braces standing on their own line,
 * except after the "=" of a variable.
 */
#include "NorixLib/utility/parsers/CppParser.h"

#include <exception>

#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/StopException.h"
#include "NorixLib/common/Environment.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Log.h"
#include "NorixLib/string/StringBuilder.h"
#include "NorixLib/utility/RegExp.h"

namespace Norix {

namespace {

String number(int64_t value) { return StringBuilder().append(value).str(); }

/// A diagnostic line of the parser, written only in the development
/// environment. The parts carry their own blanks ("Opening ", " on line "),
/// and the logger puts one more between consecutive parts.
template <class... Parts>
void diagnostic(const char* function, const Parts&... parts) {
    // Only the writing is spared here: the callers have already built the parts.
    if (!isDevelopmentEnviro()) {
        return;
    }
    DebugLogger logger(String(u"utility/parsers/CppParser.cpp"), 0, String::fromAscii(function), String(u"parser"));
    (logger << ... << parts);
}

struct LinePatterns {
    RegExp templateLine{String(u"template <.*>")};
    // The name may hold colons, so "namespace a::b" opens one scope named "a::b".
    RegExp namespaceLine{String(u"namespace +([\\w:_]+)")};
    // Groups 2, 3 and 4 are the keyword, the name and the specialization: "struct Box<int>" gives
    // "struct", "Box" and "<int>". "enum class" has to stay ahead of "enum", which would otherwise
    // match first and read "class" as the name.
    RegExp aggregate{String(u"(constexpr )?(enum class|class|struct|enum) ?([\\w_][\\w_:]*)?(<.*>)?.*")};
    // The patterns below accept exactly the lines of "using .+ = .+;",
    // ".+ -> .+;", ".*\(.*\)(.*const|.*override|.*noexcept|.*final)? *(&|&&|
    // -> .*)?;?( : .*)?" and ".+ .+ = (.+;|\{|\[\]\(\) \{)", written so that
    // long lines stay cheap: a look-ahead checks the last character first, and
    // the first "(" (the first blank after the first character) is taken
    // without backtracking, being a choice that succeeds whenever any does.
    RegExp alias{String(u"using (?=.*;$).+ = .+;")};
    RegExp trailingReturn{String(u"(?=.*;$).+ -> .+;")};
    RegExp function{String(u"[^(]*+\\(.*\\)(.*const|.*override|.*noexcept|.*final)? *(&|&&| -> .*)?;?( : .*)?")};
    RegExp variable{String(u"(?=.*;$).[^ ]*+ .+ = .+;|(?=.*\\{$).[^ ]*+ .+ = (?:\\{|\\[\\]\\(\\) \\{)")};
    RegExp friendLine{String(u"friend .*")};
};

// The patterns are built at the first call and shared by the later ones; C++ runs the
// initialization of such a local static once, even with several threads.
const LinePatterns& patterns() {
    static const LinePatterns instance;
    return instance;
}

// An entry of LineParser's scope stack: a construct whose head was read and whose closing brace is
// still to come. The accessors with a default body answer for the kinds they do not concern, so
// code that walks the stack needs no casts.
class IOpenedConstruct : public Polymorphic {
public:
    explicit IOpenedConstruct(int32_t indent) : indent(indent) {}
    // Called with the line of the closing brace, right before the entry is destroyed, so an
    // override may move its data into the file record.
    virtual void close(const CppParser::Preprocessed::Line& line, ParsedCppFile& file) = 0;
    // True makes run() pass over the lines indented deeper than the construct instead of
    // classifying them.
    virtual bool skipsBody() const = 0;
    virtual String describe() const = 0;
    virtual bool isAggregate() const { return false; }
    virtual const String* namespaceName() const { return nullptr; }
    // The opening line, under which the aggregate is entered in the result; nested constructs
    // store it to refer to their outer aggregate.
    virtual Optional<int32_t> aggregateLine() const { return NONE; }
    int32_t indent;
};

// Records nothing on closing; the name reaches the result through fillContext(), which copies it
// into the aggregates and functions found inside.
class OpenedNamespace final : public IOpenedConstruct {
public:
    OpenedNamespace(int32_t indent, String name) : IOpenedConstruct(indent), name(std::move(name)) {}
    void close(const CppParser::Preprocessed::Line& line, ParsedCppFile&) override {
        diagnostic("Norix::OpenedNamespace::close", String(u"Closing namespace "), name, String(u"on line "),
                   number(line.firstLine));
    }
    bool skipsBody() const override { return false; }
    String describe() const override { return String(u"namespace ") << name; }
    const String* namespaceName() const override { return &name; }
    String name;
};

// Entered in the result only at its closing brace, so a nested aggregate is inserted ahead of the
// one around it.
class OpenedAggregate final : public IOpenedConstruct {
public:
    OpenedAggregate(int32_t indent, ParsedAggregate info, int32_t openLine)
        : IOpenedConstruct(indent), info(std::move(info)), openLine(openLine) {}
    void close(const CppParser::Preprocessed::Line& line, ParsedCppFile& file) override {
        diagnostic("Norix::OpenedAggregate::close", String(u"Closing aggregate "), info.name, String(u" on line "),
                   number(line.firstLine));
        file.aggregates.insert(openLine, std::move(info));
    }
    bool skipsBody() const override {
        // Keeps the enumerators away from the line patterns.
        return info.kind == AggregateKind::Enum || info.kind == AggregateKind::EnumClass;
    }
    String describe() const override { return String(u"aggregate ") << info.name; }
    bool isAggregate() const override { return true; }
    Optional<int32_t> aggregateLine() const override { return openLine; }
    ParsedAggregate info;
    int32_t openLine;
};

class OpenedFunction final : public IOpenedConstruct {
public:
    OpenedFunction(int32_t indent, ParsedFunction info, int32_t openLine)
        : IOpenedConstruct(indent), info(std::move(info)), openLine(openLine) {}
    void close(const CppParser::Preprocessed::Line& line, ParsedCppFile& file) override {
        diagnostic("Norix::OpenedFunction::close", String(u"Closing function "), info.signature, String(u" on line "),
                   number(line.firstLine));
        file.functions.insert(std::pair(openLine, line.lastLine), std::move(info));
    }
    bool skipsBody() const override { return true; }
    String describe() const override { return String(u"function ") << info.signature; }
    ParsedFunction info;
    int32_t openLine;
};

// Leaves no record. The entry exists so that the lines of the initializer are skipped and its
// closing brace finds a partner.
class OpenedVariable final : public IOpenedConstruct {
public:
    OpenedVariable(int32_t indent, String text) : IOpenedConstruct(indent), text(std::move(text)) {}
    void close(const CppParser::Preprocessed::Line& line, ParsedCppFile&) override {
        diagnostic("Norix::OpenedVariable::close", String(u"Closing variable "), text, String(u"on line "),
                   number(line.firstLine));
    }
    bool skipsBody() const override { return true; }
    String describe() const override { return String(u"variable ") << text; }
    String text;
};

/// The code part of one formatted line, with the multi-line comment flag
/// carried from line to line.
struct SplitLine {
    int32_t indent = 0;
    String code;
};

// The flag inComment is written only when a comment opens or ends here and otherwise keeps the
// state of the earlier lines, so the lines have to be passed in order.
SplitLine splitLine(StringView text, bool& inComment) {
    SplitLine out;
    for (int32_t i = 0; i < text.size(); ++i) {
        // Only blanks count as indent, and a line without other characters keeps indent 0.
        if (text[i] != u' ') {
            out.indent = i;
            break;
        }
    }
    StringView code = text.getTrimmed(StringView::Trim::Both);
    if (Optional<int> slash = code.find(u"//")) {
        code = code.getSubstr(0, *slash).getTrimmed(StringView::Trim::Both);
    }
    String owned(code);
    while (Optional<int> open = owned.view().find(u"/*")) {
        const Optional<int> close = owned.view().find(u"*/", *open + 2);
        if (!close) {
            inComment = true;
            break;
        }
        owned.erase(*open, *close + 2 - *open);
        owned = String(owned.view().getTrimmed(StringView::Trim::Both));
    }
    if (Optional<int> close = owned.view().find(u"*/")) {
        owned = String(owned.view().getSubstr(*close + 2).getTrimmed(StringView::Trim::Both));
        inComment = false;
    }
    out.code = std::move(owned);
    return out;
}

// Goes through the lines once, with m_scopes as the nesting and two flags for what a following
// line must bring. An instance serves for a single run(), which moves the result out.
class LineParser {
public:
    explicit LineParser(const CppParser::Preprocessed& file) : m_file(file) {}

    Expected<ParsedCppFile, ParseError> run() {
        const Stack<CppParser::Preprocessed::Line>& lines = m_file.lines;
        for (int32_t i = 0; i < lines.size(); ++i) {
            const CppParser::Preprocessed::Line& line = lines[i];
            const int32_t n = line.firstLine;
            const SplitLine split = splitLine(line.text, m_inComment);
            const StringView code = split.code;
            // Also true for lines holding only a comment, and so for inactive lines, which
            // parseFile() turns into comments. Such a line may not separate a template line from
            // its declaration or a head from its brace.
            if (code.isEmpty()) {
                if (m_templatePending) {
                    return fail(n, u"Previous line was template declaration, but there is no class/function/using "
                                   u"following it, instead there is an empty line.");
                }
                if (m_braceExpected) {
                    return fail(n, u"Missing opening brace after previous line (got empty line).");
                }
                continue;
            }
            if (m_inComment) {
                continue;
            }
            IOpenedConstruct* top = m_scopes.isEmpty() ? nullptr : m_scopes.back().get();
            // With a function at indent 4, its lines at indent 8 end here, while the "}" at indent
            // 4 goes on to close it. The test depends on the body being indented deeper than its
            // head.
            if (top != nullptr && top->skipsBody() && split.indent > top->indent) {
                if (m_templatePending) {
                    return fail(n, u"We are already inside class/function body, but a template was left open.");
                }
                if (m_braceExpected) {
                    return fail(n,
                                u"We are already inside class/function body, but we did not encounter opening brace.");
                }
                continue;
            }
            // A directive leaves both flags as they are, so it may stand between a head and its
            // brace.
            if (code.startsWith(u"#")) {
                continue;
            }
            // A brace at another indent goes on to classify(). Indent 0 is included even when the
            // open construct is indented, so that a closing brace there is reported as a mismatch
            // instead of being passed over.
            if (split.indent == 0 || (top != nullptr && split.indent == top->indent)) {
                if (code.startsWith(u"{")) {
                    if (!m_braceExpected) {
                        return fail(n, u"We found an opening brace, but did not recognize the previous line as anything "
                                       u"that could open a scope.");
                    }
                    // Nothing is pushed here, since classify() pushed the scope when it read the
                    // head.
                    m_braceExpected = false;
                    continue;
                }
                if (code.startsWith(u"}")) {
                    if (top == nullptr) {
                        return fail(n, String(u"We found a closing brace, but there is no opened construct to close "
                                              u"(indent ")
                                           << number(split.indent) << u").");
                    }
                    if (top->indent != split.indent) {
                        return fail(n, String(u"We found a closing brace, but it has different indent than we were "
                                              u"expecting: ")
                                           << number(top->indent) << u" (to match " << top->describe()
                                           << u"), but got indent " << number(split.indent) << u".");
                    }
                    // The pointer top refers to the entry owned by m_scopes, so close() has to run
                    // before pop() destroys it.
                    top->close(line, m_result);
                    m_scopes.pop();
                    continue;
                }
            }
            // Only the error matters: classify() returns true in every other case.
            Expected<bool, ParseError> classified = classify(i, n, split);
            if (!classified) {
                return Unexpected(std::move(classified).error());
            }
        }
        const int32_t last = lines.size() - 1;
        if (!m_scopes.isEmpty()) {
            return fail(last, String(u"End of file reached with still opened construct: ")
                                  << m_scopes.back()->describe());
        }
        if (m_templatePending) {
            return fail(last, String(u"End of file reached with still opened template: ") << m_template);
        }
        if (m_inComment) {
            return fail(last, u"End of file reached with still having opened multiline comment.");
        }
        return std::move(m_result);
    }

private:
    static Unexpected<ParseError> fail(int32_t line, String message) {
        return Unexpected(ParseError{Optional<int32_t>(line), std::move(message)});
    }

    void fillContext(Stack<String>& namespaces, Stack<int32_t>& outerLines) const {
        for (const AutoPtr<IOpenedConstruct>& scope : m_scopes) {
            if (const String* name = scope->namespaceName()) {
                namespaces.add(*name);
            }
            if (Optional<int32_t> line = scope->aggregateLine()) {
                outerLines.add(*line);
            }
        }
    }
    // The moved-from m_template is not read again: with the flag cleared, the next template line
    // assigns it anew.
    String takeTemplate() {
        m_templatePending = false;
        return std::move(m_template);
    }

    // Tries the patterns in a fixed order, and the first branch that accepts the line decides. The
    // order matters because the patterns overlap: "using F = void (*)(int);" also fits the
    // function pattern. The index i serves to look at the following line, while n is the number
    // used for keys and messages.
    Expected<bool, ParseError> classify(int32_t i, int32_t n, const SplitLine& split) {
        const LinePatterns& p = patterns();
        const StringView code = split.code;
        if (p.templateLine.match(code)) {
            if (m_templatePending) {
                // A member template defined outside its class template has two such lines, which
                // are joined as "template <class T> template <class U>".
                m_template << u" " << code;
            } else {
                m_template = String(code);
                m_templatePending = true;
            }
            return true;
        }
        if (RegExpMatch m = p.namespaceLine.match(code)) {
            const String name(m[1].string().getTrimmed(StringView::Trim::Both));
            diagnostic("Norix::CppParser::parseFileImpl", String(u"Opening "), String(code), String(u" on line "),
                       number(n));
            m_scopes.add(AutoPtr<IOpenedConstruct>(new OpenedNamespace(split.indent, name)));
            m_braceExpected = true;
            return true;
        }
        if (RegExpMatch m = p.aggregate.match(code)) {
            ParsedAggregate info;
            const StringView keyword = m[2].string();
            if (keyword == StringView(u"class")) {
                info.kind = AggregateKind::Class;
            } else if (keyword == StringView(u"struct")) {
                info.kind = AggregateKind::Struct;
            } else if (keyword == StringView(u"enum")) {
                info.kind = AggregateKind::Enum;
            } else if (keyword == StringView(u"enum class")) {
                info.kind = AggregateKind::EnumClass;
            } else {
                // The aggregate pattern lets only the four keywords above through, so a keyword
                // added there needs a branch here.
                Detail::throwStopException(__FILE__, __LINE__);
            }
            info.name = String(m[3].string().getTrimmed(StringView::Trim::Both));
            if (info.kind == AggregateKind::Enum || info.kind == AggregateKind::EnumClass) {
                // For "enum class Mode : uint8;" the text after " : " is "uint8;", and dropping
                // the semicolon leaves "uint8".
                if (Optional<int> colon = code.find(u" : ")) {
                    StringView type = code.getSubstr(*colon + 3).getTrimmed(StringView::Trim::Both);
                    if (type.endsWith(u";")) {
                        type = type.getSubstr(0, type.size() - 1);
                    }
                    info.underlyingType = String(type);
                }
            }
            fillContext(info.namespaces, info.outerAggregateLines);
            if (m_templatePending) {
                info.templateDeclaration = takeTemplate();
            }
            info.specialization = String(m[4].string());
            info.isForwardDeclaration = code.endsWith(u";");
            // A forward declaration has no body to wait for, so it is entered at once and opens no
            // scope.
            if (info.isForwardDeclaration) {
                diagnostic("Norix::CppParser::parseFileImpl", String(u"Forward declaration "), info.name,
                           String(u" on line "), number(n));
                m_result.aggregates.insert(n, std::move(info));
            } else {
                diagnostic("Norix::CppParser::parseFileImpl", String(u"Opening aggregate "), info.name,
                           String(u" on line "), number(n));
                // The diagnostic above reads info.name, so it has to come before this move.
                m_scopes.add(AutoPtr<IOpenedConstruct>(new OpenedAggregate(split.indent, std::move(info), n)));
                m_braceExpected = true;
            }
            return true;
        }
        if (p.alias.match(code) || p.trailingReturn.match(code)) {
            // Neither kind of line is recorded, but each uses up a pending template, which would
            // otherwise be attached to a later declaration.
            m_templatePending = false;
            m_template = String();
            return true;
        }
        if (p.function.match(code)) {
            const bool declaration = code.endsWith(u";");
            // The pattern also fits calls and macro uses, so a line counts as a function only when
            // it ends in ";" or the next line is a lone brace. Otherwise it goes on to the
            // variable test.
            const bool braceNext = i + 1 < m_file.lines.size() &&
                                   m_file.lines[i + 1].text.view().getTrimmed(StringView::Trim::Both) ==
                                       StringView(u"{");
            if (declaration || braceNext) {
                ParsedFunction info;
                StringView signature = code;
                if (Optional<int> brace = signature.find(u"{")) {
                    signature = signature.getSubstr(0, *brace);
                }
                info.signature = String(signature.getTrimmed(StringView::Trim::Both));
                fillContext(info.namespaces, info.outerAggregateLines);
                if (m_templatePending) {
                    info.templateDeclaration = takeTemplate();
                }
                // A declaration is dropped here, but only after takeTemplate() has cleared a
                // pending template.
                if (declaration) {
                    diagnostic("Norix::CppParser::parseFileImpl", String(u"Ignoring forward declaration "),
                               info.signature, String(u" on line "), number(n));
                } else {
                    diagnostic("Norix::CppParser::parseFileImpl", String(u"Opening function "), info.signature,
                               String(u" on line "), number(n));
                    m_scopes.add(AutoPtr<IOpenedConstruct>(new OpenedFunction(split.indent, std::move(info), n)));
                    m_braceExpected = true;
                }
                return true;
            }
        }
        if (p.variable.match(code)) {
            m_templatePending = false;
            m_template = String();
            // The brace is part of this line, so m_braceExpected is not set; a line such as "int
            // a[] = {" is closed by the "}" at its own indent.
            if (code.endsWith(u"{")) {
                diagnostic("Norix::CppParser::parseFileImpl", String(u"Opening variable "), String(code),
                           String(u" on line "), number(n));
                m_scopes.add(AutoPtr<IOpenedConstruct>(new OpenedVariable(split.indent, String(code))));
            }
            return true;
        }
        // Reached by lines such as "friend class X;", whereas "friend void f(int);" has already
        // been taken by the function test.
        if (p.friendLine.match(code)) {
            const IOpenedConstruct* top = m_scopes.isEmpty() ? nullptr : m_scopes.back().get();
            if (top == nullptr || !top->isAggregate() || top->skipsBody()) {
                return fail(n, u"A 'friend' declaration found outside of any class/struct.");
            }
            m_templatePending = false;
            m_template = String();
        }
        // An unrecognised line is passed over, and a pending template waits for the line after it.
        return true;
    }

    const CppParser::Preprocessed& m_file;
    // Innermost construct last; run() closes and removes only that one.
    Stack<AutoPtr<IOpenedConstruct>> m_scopes;
    bool m_templatePending = false;
    // Meaningful only while m_templatePending is set.
    String m_template;
    // Set with a pushed namespace, aggregate or function, and cleared by a line starting with "{".
    bool m_braceExpected = false;
    bool m_inComment = false;
    ParsedCppFile m_result;
};

} // namespace

// The callback captures this, so it is tied to the address of this object. With an empty sink the
// messages are dropped.
CppParser::CppParser(const PreprocessorLog& logSink)
    : m_logSink(logSink), m_preprocessor([this](StringView message, StringView file) {
          if (m_logSink) {
              m_logSink(message, file);
          }
      }) {}

CppParser::~CppParser() = default;

void CppParser::addCppHintsFile(const String& text) { m_preprocessor.addCppHintsFile(text); }

Expected<PreprocessedCppFile, ParseError> CppParser::preprocessFile(StringView text, StringView fileName) const {
    return m_preprocessor.preprocess(text, fileName);
}

Expected<ParsedCppFile, ParseError> CppParser::parseFile(StringView text, StringView fileName) const {
    diagnostic("Norix::CppParser::parseFile", String(u"======== NEW File ========"), String(fileName));
    Expected<PreprocessedCppFile, ParseError> preprocessed = m_preprocessor.preprocess(text, fileName);
    if (!preprocessed) {
        return Unexpected(std::move(preprocessed).error());
    }
    String joined;
    for (const PreprocessedLine& line : preprocessed->lines) {
        // Inactive lines are commented out rather than removed, so that the lines after them keep
        // their numbers.
        if (!line.isActive) {
            joined << u"// ";
        }
        joined << line.text << u"\n";
    }
    if (!joined.isEmpty()) {
        // Without this cut, splitting at the line breaks in formatText() would yield one more,
        // empty line at the end.
        joined.erase(joined.length() - 1, 1);
    }
    Expected<Preprocessed, String> formatted = formatText(joined);
    if (!formatted) {
        return Unexpected(ParseError{NONE, std::move(formatted).error()});
    }
    Expected<ParsedCppFile, ParseError> parsed = [&]() -> Expected<ParsedCppFile, ParseError> {
        try {
            return parseFileImpl(*formatted);
        } catch (const std::exception& e) {
            // The line patterns' matching effort is bounded by the engine.
            return Unexpected(ParseError{NONE, String(u"A line is too complex to classify: ")
                                                   << exceptionToString(e)});
        }
    }();
    if (!parsed) {
        return parsed;
    }
    // LineParser fills in only the aggregates and functions; these three are taken over from the
    // preprocessor.
    parsed->pragmaOnceLines = std::move(preprocessed->pragmaOnceLines);
    parsed->includePurgeSamples = std::move(preprocessed->includePurgeSamples);
    parsed->includes = std::move(preprocessed->includes);
    return parsed;
}

Expected<ParsedCppFile, ParseError> CppParser::parseFileImpl(const Preprocessed& file) const {
    if (file.lines.isEmpty()) {
        return ParsedCppFile();
    }
    return LineParser(file).run();
}

Expected<CppParser::Preprocessed, String> CppParser::formatText(StringView text) const {
    // Without a formatter path the text has to follow the brace and indent layout that LineParser
    // expects already.
    if (!m_clangFormatPath.isEmpty()) {
        return runClangFormat(String(text));
    }
    Preprocessed out;
    const Stack<StringView> pieces = text.explode(u"\n", StringView::ExplodeMode::KeepEmpty);
    out.lines.reserve(pieces.size());
    for (int32_t i = 0; i < pieces.size(); ++i) {
        // Each piece is a line of its own, numbered from 0, so the second piece has 1 as both its
        // first and its last line.
        out.lines.add(Preprocessed::Line{String(pieces[i]), i, i});
    }
    if (pieces.isEmpty()) {
        out.lines.add(Preprocessed::Line{String(), 0, 0});
    }
    return out;
}

} // namespace Norix
