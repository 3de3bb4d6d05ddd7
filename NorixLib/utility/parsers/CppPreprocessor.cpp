#include "NorixLib/utility/parsers/CppPreprocessor.h"

#include "NorixLib/common/Environment.h"
#include "NorixLib/common/Log.h"
#include "NorixLib/string/MultiSearch.h"
#include "NorixLib/string/StringBuilder.h"
#include "NorixLib/utility/parsers/PreprocessorExpression.h"

#include <algorithm>
#include <new>

namespace Norix {

String ParseError::toString() const {
    if (!line) {
        return message;
    }
    return String(u"line ") << StringBuilder().append(int64_t(*line)).str() << u": " << message;
}

class CppPreprocessor::Impl : public Object {
public:
    Impl() {
        for (const auto& [name, body] : {std::pair{u"__cplusplus", u"201703"}, std::pair{u"NORIX_CPP_PARSER", u"1"},
                                         std::pair{u"_MSC_VER", u"1928"}}) {
            MacroDefinition macro;
            macro.name = String(name);
            macro.body = String(body);
            setPermanentMacro(macro);
        }
    }

    void setPermanentMacro(const MacroDefinition& macro) {
        if (auto* entry = permanentTable.find(macro.name.view())) {
            if (isDevelopmentEnviro()) {
                DebugLogger(String(u"utility/parsers/CppPreprocessor.cpp"), __LINE__,
                            String(u"Norix::CppPreprocessor::Impl::setPermanentMacro"), String())
                    << String(u"Overriding macro ") << macro.name << String(u"\n");
            }
            entry->second = macro;
            return;
        }
        permanentTable.insert(macro.name, macro);
        permanentIndex.add(macro.name);
    }

    Expected<PreprocessedCppFile, ParseError> preprocess(StringView text, StringView fileName) const;
    /// The work of `preprocess`; `current` follows the line being worked on.
    Expected<PreprocessedCppFile, ParseError> preprocessLines(StringView text, StringView fileName,
                                                              int32_t& current) const;

    PreprocessorLog sink;
    MacroTable permanentTable;
    MultiSearch permanentIndex;
};

namespace {

struct ConditionalBlock {
    bool isActive;
    bool branchTaken;
};

/// State of one preprocess call.
class PreprocessingState {
public:
    PreprocessingState(const CppPreprocessor::Impl& impl, StringView fileName)
        : m_impl(impl), m_fileName(fileName), m_table(impl.permanentTable) {}

    void log(StringView message) const {
        if (m_impl.sink) {
            m_impl.sink(message, m_fileName);
        }
    }
    const MacroTable& table() const noexcept { return m_table; }
    const MultiSearch& index() const noexcept { return m_local ? *m_local : m_impl.permanentIndex; }

    /// Inserts a macro whose name is new to the table, and the name into the
    /// index; false, with nothing changed, when the name would exceed what
    /// is left of `indexBudget` (characters).
    bool insert(const MacroDefinition& macro, int64_t& indexBudget) {
        if (m_table.contains(macro.name.view())) {
            return true;
        }
        if (macro.name.length() > indexBudget) {
            return false;
        }
        indexBudget -= macro.name.length();
        m_table.insert(macro.name, macro);
        localIndex().add(macro.name);
        return true;
    }
    bool remove(StringView name) {
        if (!m_table.erase(name)) {
            return false;
        }
        localIndex().remove(name);
        return true;
    }

    String expand(String text) const { return expandMacros(std::move(text), m_table, index()); }

    Expected<bool, String> evaluateCondition(StringView expression) const {
        Expected<String, String> replaced =
            replaceDefined(String(removeComments(expression)), [this](StringView name) { return m_table.contains(name); });
        if (!replaced) {
            return Unexpected(std::move(replaced).error());
        }
        const String expanded = expand(std::move(*replaced));
        Expected<Stack<Token>, String> tokens = tokenizeExpression(expanded);
        if (!tokens) {
            return Unexpected(std::move(tokens).error());
        }
        Expected<Stack<Token>, String> postfix = toPostfix(*tokens);
        if (!postfix) {
            return Unexpected(std::move(postfix).error());
        }
        const ExpressionLog log = [this](StringView message) { this->log(message); };
        Expected<uint64_t, String> value = evaluatePostfix(*postfix, log);
        if (!value) {
            return Unexpected(std::move(value).error());
        }
        return *value != 0;
    }

    Stack<ConditionalBlock> blocks;

    bool allActive() const noexcept {
        for (const ConditionalBlock& block : blocks) {
            if (!block.isActive) {
                return false;
            }
        }
        return true;
    }
private:
    MultiSearch& localIndex() {
        if (!m_local) {
            m_local.emplace(m_impl.permanentIndex);
        }
        return *m_local;
    }

    const CppPreprocessor::Impl& m_impl;
    StringView m_fileName;
    MacroTable m_table;
    Optional<MultiSearch> m_local;
};

ParseError errorAt(int32_t line, String message) { return ParseError{Optional<int32_t>(line), std::move(message)}; }
ParseError errorWithoutLine(const char16_t* message) { return ParseError{NONE, String(message)}; }

/// "<text><limit> characters" at `line`: the refusal of a text bound.
ParseError limitError(int32_t line, const char16_t* text, int64_t limit) {
    return errorAt(line, StringBuilder().append(text).append(limit).append(u" characters").str());
}

/// The text that continued #define lines may join into their definitions,
/// summed over one file, beyond the file's own length. Each continuation
/// line of an ordinary file is joined into one definition only, so there the
/// sum stays below the file's length; #define lines that continue into one
/// another join every later line into each, which grows with the square of
/// their count.
constexpr int64_t kJoinSlack = int64_t(1) << 20;

ParseError joinLimitError(int32_t line) {
    return limitError(line, u"Continued #define lines join too much text: more than the file's length plus ", kJoinSlack);
}

/// The text that macro expansion may add to the lines of one file, summed
/// over its lines, beyond the file's own length. Every expanded line is
/// kept, so without it a long macro used on many lines multiplies the file
/// (a 1 Mi-character body used on 4,000 lines made 8 GB).
constexpr int64_t kExpansionSlack = int64_t(1) << 24;

ParseError expansionLimitError(int32_t line) {
    return limitError(line, u"Macro expansion adds too much text: more than the file's length plus ", kExpansionSlack);
}

/// The characters of macro names that one file may add to the name index,
/// summed over its #define lines. Each new character of a name can cost the
/// index a node of 128 child pointers (about 1 KiB), so without it a file of
/// long names took gigabytes (a 1 Mi-character name alone about 1 GiB); the
/// names of the largest ordinary headers come to about half of it.
constexpr int64_t kIndexedNameLimit = int64_t(1) << 18;

ParseError indexLimitError(int32_t line) {
    return limitError(line, u"Macro names add too much to the name index: more than ", kIndexedNameLimit);
}

/// While `full` ends with a backslash: drops it and appends the raw line
/// `next`, one line further each time, charging `budget` for the lines.
/// False, with `full` unfinished, when a line would exceed what is left.
bool joinContinuationLines(String& full, const Stack<StringView>& lines, int32_t next, int64_t& budget) {
    for (; full.view().endsWith(u"\\") && next < lines.size(); ++next) {
        const StringView line = lines[next];
        if (line.size() > budget) {
            return false;
        }
        budget -= line.size();
        full.erase(full.length() - 1, 1);
        full << line;
    }
    return true;
}

/// The argument text after the first occurrence of `directive` in the line.
StringView afterDirective(StringView trimmed, StringView directive) {
    const Optional<int> at = trimmed.find(directive);
    return removeComments(trimmed.getSubstr(*at + directive.size()));
}

} // namespace

Expected<PreprocessedCppFile, ParseError> CppPreprocessor::Impl::preprocess(StringView text,
                                                                            StringView fileName) const {
    // Allocation failures end the call as an error like any other input
    // that cannot be preprocessed; the line is the one being worked on.
    int32_t current = -1;
    try {
        return preprocessLines(text, fileName, current);
    } catch (const std::bad_alloc&) {
        ParseError error{NONE, String(u"Not enough memory to preprocess the file")};
        if (current >= 0) {
            error.line = current;
        }
        return Unexpected(std::move(error));
    }
}

Expected<PreprocessedCppFile, ParseError> CppPreprocessor::Impl::preprocessLines(StringView text, StringView fileName,
                                                                                 int32_t& current) const {
    PreprocessingState state(*this, fileName);
    PreprocessedCppFile result;
    const Stack<StringView> lines = text.explode(u"\n", StringView::ExplodeMode::KeepEmpty);
    result.lines.reserve(lines.size());
    int64_t joinBudget = int64_t(text.size()) + kJoinSlack;
    int64_t expansionBudget = int64_t(text.size()) + kExpansionSlack;
    int64_t indexBudget = kIndexedNameLimit;
    for (int32_t i = 0; i < lines.size(); ++i) {
        current = i;
        const StringView line = lines[i];
        const StringView trimmed = line.getTrimmed(StringView::Trim::Both);
        if (line == StringView(u"// NORIX_KILL_CPP_PARSER")) {
            break;
        }
        PreprocessedLine out{String(line), true};
        // Every directive is carried out whatever the activity of its region:
        // conditions are evaluated, and definitions, removals, pragmas and
        // includes are recorded; only the lines' activity follows the blocks.
        if (isDirective(trimmed, u"ifdef") || isDirective(trimmed, u"ifndef")) {
            const bool negated = isDirective(trimmed, u"ifndef");
            const StringView name = afterDirective(trimmed, negated ? u"ifndef" : u"ifdef");
            state.blocks.add({state.table().contains(name) != negated, false});
        } else if (Optional<StringView> condition = getPreprocessorLineData(trimmed, u"if")) {
            Expected<bool, String> value = state.evaluateCondition(*condition);
            if (!value) {
                return Unexpected(errorAt(i, std::move(value).error()));
            }
            state.blocks.add({*value, false});
        } else if (isDirective(trimmed, u"else")) {
            if (state.blocks.isEmpty()) {
                return Unexpected(errorWithoutLine(u"Mismatched #else without any #if/#ifdef"));
            }
            if (!state.blocks.back().branchTaken) {
                state.blocks.back().isActive = !state.blocks.back().isActive;
            }
        } else if (Optional<StringView> condition = getPreprocessorLineData(trimmed, u"elif")) {
            if (state.blocks.isEmpty()) {
                return Unexpected(errorWithoutLine(u"Mismatched #elif without any #if/#ifdef"));
            }
            if (!state.blocks.back().branchTaken) {
                if (state.allActive()) {
                    state.blocks.back().isActive = false;
                    state.blocks.back().branchTaken = true;
                } else {
                    Expected<bool, String> value = state.evaluateCondition(*condition);
                    if (!value) {
                        return Unexpected(errorAt(i, std::move(value).error()));
                    }
                    state.blocks.back().isActive = *value;
                }
            }
        } else if (isDirective(trimmed, u"endif")) {
            if (state.blocks.isEmpty()) {
                return Unexpected(errorWithoutLine(u"Mismatched #endif without any #if/#ifdef"));
            }
            state.blocks.pop();
        } else {
            const bool regionActive = state.allActive();
            out.isActive = regionActive;
            if (Optional<StringView> definition = getPreprocessorLineData(trimmed, u"define")) {
                String full(*definition);
                if (!joinContinuationLines(full, lines, i + 1, joinBudget)) {
                    return Unexpected(joinLimitError(i));
                }
                const MacroDefinition macro = parseMacroDefinition(full.view().getTrimmed(StringView::Trim::Both));
                if (!state.insert(macro, indexBudget)) {
                    return Unexpected(indexLimitError(i));
                }
                result.macros.insert(macro.name, macro);
            } else if (Optional<StringView> name = getPreprocessorLineData(trimmed, u"undef")) {
                state.remove(*name);
                result.macros.erase(*name);
            } else if (Optional<StringView> pragma = getPreprocessorLineData(trimmed, u"pragma")) {
                if (*pragma == StringView(u"once")) {
                    result.pragmaOnceLines.add(i);
                }
            } else if (Optional<StringView> argument = getPreprocessorLineData(trimmed, u"include")) {
                IncludeDirective include;
                include.lineIndex = i;
                include.isSystemInclude = argument->startsWith(u"<");
                include.path = argument->size() >= 2 ? String(argument->getSubstr(1, argument->size() - 2)) : String();
                if (Optional<int> comment = trimmed.find(u"//")) {
                    include.comment = String(trimmed.getSubstr(*comment));
                }
                include.isActive = regionActive;
                result.includes.add(std::move(include));
            } else {
                if (trimmed.startsWith(u"// INCLUDEPURGE_SAMPLE")) {
                    const StringView rest = trimmed.getSubstr(22).getTrimmed(StringView::Trim::Both);
                    result.includePurgeSamples.add(IncludePurgeSample{i, String(rest)});
                }
                const int64_t before = out.text.length();
                out.text = state.expand(std::move(out.text));
                expansionBudget -= std::max<int64_t>(0, out.text.length() - before);
                if (expansionBudget < 0) {
                    return Unexpected(expansionLimitError(i));
                }
            }
        }
        result.lines.add(std::move(out));
    }
    if (!state.blocks.isEmpty()) {
        state.log(u"File ended with some if blocks still open.");
    }
    return result;
}

CppPreprocessor::CppPreprocessor(const PreprocessorLog& log) : m_impl(new Impl()) { m_impl->sink = log; }
CppPreprocessor::~CppPreprocessor() = default;

Expected<PreprocessedCppFile, ParseError> CppPreprocessor::preprocess(StringView text, StringView fileName) const {
    return m_impl->preprocess(text, fileName);
}

void CppPreprocessor::addCppHintsFile(StringView text) {
    Expected<PreprocessedCppFile, ParseError> file = m_impl->preprocess(text, u"CPP Hints file");
    if (!file) {
        return;
    }
    for (const auto& entry : file->macros) {
        m_impl->setPermanentMacro(entry.second);
    }
}

void CppPreprocessor::setPermanentMacro(const MacroDefinition& macro) { m_impl->setPermanentMacro(macro); }
const MacroTable& CppPreprocessor::permanentMacros() const noexcept { return m_impl->permanentTable; }

bool isDirective(StringView line, StringView directive) {
    return line.startsWith(u"#") && line.getSubstr(1).getTrimmed(StringView::Trim::Both).startsWith(directive);
}

Optional<StringView> getPreprocessorLineData(StringView line, StringView directive) {
    if (!isDirective(line, directive)) {
        return NONE;
    }
    return afterDirective(line, directive);
}

StringView removeComments(StringView text) {
    if (Optional<int> at = text.find(u"//")) {
        text = text.getSubstr(0, *at);
    }
    if (Optional<int> at = text.find(u"/*")) {
        text = text.getSubstr(0, *at);
    }
    return text.getTrimmed(StringView::Trim::Both);
}

} // namespace Norix
