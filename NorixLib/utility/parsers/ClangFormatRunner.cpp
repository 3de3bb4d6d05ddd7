// The format step of CppParser: the external formatter's whitespace
// replacements applied to the text, keeping for every formatted line the
// range of input lines it covers.

#include <expat.h>

#include <string>
#include <vector>

#include "NorixLib/base/platform/ChildProcess.h"
#include "NorixLib/utility/parsers/CppParser.h"

namespace Norix {

namespace {

const String& styleArgument() {
    static const String argument = [] {
        String style(u"\n"
                     u"AlignEscapedNewlines: DontAlign\n"
                     u"AlignTrailingComments: 'false'\n"
                     u"AllowShortFunctionsOnASingleLine: None\n"
                     u"AlwaysBreakTemplateDeclarations: 'Yes'\n"
                     u"BreakBeforeBraces: Allman\n"
                     u"ColumnLimit: '9999'\n"
                     u"IndentWidth: '1'\n"
                     u"FixNamespaceComments: 'false'\n"
                     u"MaxEmptyLinesToKeep: '9999'\n"
                     u"NamespaceIndentation: All\n"
                     u"PointerAlignment: Left\n"
                     u"SortIncludes: 'false'\n"
                     u"SpacesBeforeTrailingComments: '0'\n"
                     u"UseTab: Never\n"
                     u"RequiresClausePosition: 'SingleLine'\n");
        // Line feeds become commas and the one after the last entry is erased, giving a one-line
        // mapping in braces.
        style.replaceAll(u"\n", u",");
        style.erase(style.length() - 1, 1);
        return String(u"--style={") << style << u"}";
    }();
    return argument;
}

// The counts stay text because the parser's callbacks cannot return an error; parseCount checks
// them after parsing.
struct XmlReplacement {
    std::string offset;
    std::string length;
    bool hasOffset = false;
    bool hasLength = false;
    std::string value;
};

/// The "replacement" children of the document's "replacements" element.
struct ReplacementsDocument {
    bool sawReplacements = false;
    std::vector<XmlReplacement> items;
    // Number of open elements: the root is at 1, its children at 2.
    int depth = 0;
    bool inReplacement = false;
};

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* doc = static_cast<ReplacementsDocument*>(data);
    ++doc->depth;
    if (doc->depth == 1 && std::string(name) == "replacements") {
        doc->sawReplacements = true;
    } else if (doc->depth == 2 && doc->sawReplacements) {
        XmlReplacement item;
        for (int i = 0; attributes[i] != nullptr; i += 2) {
            const std::string key = attributes[i];
            if (key == "offset") {
                item.offset = attributes[i + 1];
                item.hasOffset = true;
            } else if (key == "length") {
                item.length = attributes[i + 1];
                item.hasLength = true;
            }
        }
        doc->items.push_back(std::move(item));
        doc->inReplacement = true;
    }
}

void XMLCALL onEnd(void* data, const XML_Char*) {
    auto* doc = static_cast<ReplacementsDocument*>(data);
    if (doc->depth == 2) {
        doc->inReplacement = false;
    }
    --doc->depth;
}

// Expat may deliver one element's text in several pieces, such as around a character reference, so
// they are appended. The text has no terminating zero, hence the length.
void XMLCALL onText(void* data, const XML_Char* text, int length) {
    auto* doc = static_cast<ReplacementsDocument*>(data);
    if (doc->inReplacement && doc->depth == 2) {
        doc->items.back().value.append(text, size_t(length));
    }
}

Optional<int64_t> parseCount(const std::string& text) {
    // 18 digits stay below the int64_t limit of about 9.2e18, and so does the sum of two such
    // counts. A sign or an empty text gives NONE.
    if (text.empty() || text.size() > 18) {
        return NONE;
    }
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return NONE;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

String failure(StringView reason) { return String(u"\nERROR: clang-format failed: ") << reason; }

/// Applies replacements to the base text, line by line.
class LineBuilder {
public:
    explicit LineBuilder(const String& base) : m_base(base) {
        m_lines.add(CppParser::Preprocessed::Line{String(), 0, -1});
    }

    // Copies base units from `from` up to but not including `to`. Each CR closes the output line
    // and opens one for the next input line; skipping the unit after it relies on the base having
    // CR LF ends alone.
    void copy(int32_t from, int32_t to) {
        for (int32_t i = from; i < to; ++i) {
            if (m_base[i] != u'\r') {
                m_lines.back().text << m_base[i];
            } else {
                endLine();
                ++m_current;
                m_lines.back().firstLine = m_current;
                ++i; // its line feed
            }
        }
    }

    void replace(int32_t start, int32_t end, StringView value) {
        int32_t consumed = start;
        for (int32_t v = 0; v < value.size(); ++v) {
            // The formatter answers with the line ends it derived from its
            // input, or with LF alone when it could derive none.
            const bool crlf = value[v] == u'\r';
            if (!crlf && value[v] != u'\n') {
                m_lines.back().text << value[v];
                continue;
            }
            endLine();
            while (consumed < end) {
                const char16_t c = m_base[consumed];
                if (c == u'\r') {
                    ++m_current;
                    consumed += 2;
                } else if ((c >= 9 && c <= 12) || c == u' ') {
                    ++consumed;
                } else {
                    break;
                }
            }
            m_lines.back().firstLine = m_current;
            if (crlf && v + 1 < value.size() && value[v + 1] == u'\n') {
                ++v; // its line feed
            }
        }
        // Line ends not consumed above still count. If a blank replaces a CR LF, the output line
        // then covers both input lines.
        for (int32_t i = consumed; i < end; ++i) {
            if (m_base[i] == u'\r') {
                ++m_current;
                ++i;
            }
        }
    }

    Stack<CppParser::Preprocessed::Line> finish(int32_t copiedTo) {
        copy(copiedTo, m_base.length());
        m_lines.back().lastLine = m_current;
        // Continuation lines fold into their first line, from the bottom up.
        for (int32_t k = m_lines.size() - 1; k >= 1; --k) {
            // Going upwards, a chain folds in one pass and a removal does not shift the lines
            // still to be visited: "a \", "b \", "c" gives "b c", then "a b c".
            CppParser::Preprocessed::Line& above = m_lines[k - 1];
            if (!above.text.view().endsWith(u"\\")) {
                continue;
            }
            String joined(above.text.view().getSubstr(0, above.text.length() - 1).getTrimmed(StringView::Trim::End));
            joined << u" " << m_lines[k].text.view().getTrimmed(StringView::Trim::Start);
            above.text = std::move(joined);
            above.lastLine = m_lines[k].lastLine;
            m_lines.removeAt(k);
        }
        return std::move(m_lines);
    }

private:
    // The new line's range is unknown (-1) until the caller has advanced m_current and set
    // firstLine.
    void endLine() {
        m_lines.back().lastLine = m_current;
        m_lines.add(CppParser::Preprocessed::Line{String(), -1, -1});
    }

    const String& m_base;
    Stack<CppParser::Preprocessed::Line> m_lines;
    // Index, from 0, of the input line that the consumed position lies in.
    int32_t m_current = 0;
};

} // namespace

// Brings the text to CR LF line ends, has the external program compute replacements, reads them
// from its XML and applies them in order to the base text. A failed run, unreadable XML or a bad
// replacement returns a message, without the lines built so far.
Expected<CppParser::Preprocessed, String> CppParser::runClangFormat(String text) const {
    // The base text has CR LF line ends only: the file's own CR LF pairs
    // become LF first, and a stray CR a blank (same length, same lines).
    text.replaceAll(u"\r\n", u"\n");
    text.replaceAll(u"\r", u" ");
    text.replaceAll(u"\n", u"\r\n");
    const String& base = text;
    String input = base;
    // The same length keeps offsets valid for the base. The formatter no longer sees the switch,
    // so it formats such regions too, and the result keeps the original comment as it is built
    // from the base.
    input.replaceAll(u"// clang-format off", u"// clang-format 0ff");

    // The formatter reads and answers UTF-8 and counts offsets in its bytes:
    // unitAtByte maps the first byte of each character back to its UTF-16
    // unit (-1 inside a character). Unpaired surrogates, which the UTF-8
    // form drops, take no bytes.
    const std::string inputUtf8 = input.toStdString();
    std::vector<int32_t> unitAtByte(inputUtf8.size() + 1, -1);
    {
        size_t bytes = 0;
        for (int32_t i = 0; i < base.length() && bytes < unitAtByte.size(); ++i) {
            // For "aé" followed by CR LF, entries 0, 1 and 3 hold units 0, 1 and 2, while entry 2
            // stays -1.
            unitAtByte[bytes] = i;
            const char16_t c = base[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < base.length() && base[i + 1] >= 0xDC00 && base[i + 1] <= 0xDFFF) {
                bytes += 4;
                ++i;
            } else {
                bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : (c >= 0xD800 && c <= 0xDFFF) ? 0 : 3;
            }
        }
        // A replacement may end at the end of the text, so that offset needs an entry too.
        unitAtByte.back() = base.length();
    }
    const auto unitOf = [&](int64_t byteOffset) -> Optional<int32_t> {
        if (byteOffset < 0 || byteOffset >= int64_t(unitAtByte.size()) || unitAtByte[size_t(byteOffset)] < 0) {
            return NONE;
        }
        return unitAtByte[size_t(byteOffset)];
    };

    Platform::ChildProcessRequest request;
    request.program = m_clangFormatPath.toStdString();
    request.arguments = {styleArgument().toStdString(), "--output-replacements-xml"};
    request.input = inputUtf8;
    request.captureOutput = true;
    request.separateErrors = true; // diagnostics must not reach the XML
    const Platform::ChildProcessOutcome outcome = Platform::runChildProcess(request);
    if (!outcome.exitCode || *outcome.exitCode != 0) {
        String message = String::fromUtf8(outcome.message.c_str(), '?');
        if (outcome.errorOutput && !outcome.errorOutput->empty()) {
            message << u"\n" << String::fromUtf8(outcome.errorOutput->c_str(), '?');
        }
        return Unexpected(failure(message));
    }
    if (!outcome.output) {
        Detail::throwBadOptionalAccess();  // nothing was collected: as reading an empty Optional
    }
    if (outcome.output->empty()) {
        // An empty document holds no "replacements" element.
        return Unexpected(failure(u"the program wrote no output"));
    }

    ReplacementsDocument doc;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (parser == nullptr) {
        return Unexpected(failure(u"out of memory"));
    }
    XML_SetUserData(parser, &doc);
    XML_SetElementHandler(parser, onStart, onEnd);
    XML_SetCharacterDataHandler(parser, onText);
    // XML_TRUE marks this as the whole document, so an unfinished one is an error.
    const bool parsed =
        XML_Parse(parser, outcome.output->data(), int(outcome.output->size()), XML_TRUE) == XML_STATUS_OK;
    const String xmlError = parsed ? String() : String::fromUtf8(XML_ErrorString(XML_GetErrorCode(parser)), '?');
    XML_ParserFree(parser);
    if (!parsed) {
        return Unexpected(failure(String(u"its output is not XML: ") << xmlError));
    }
    if (!doc.sawReplacements) {
        return Unexpected(failure(u"its output holds no \"replacements\" element"));
    }

    LineBuilder builder(base);
    // First base unit not yet handled. Replacements must come in ascending order without overlap,
    // as the builder cannot go back.
    int32_t pos = 0;
    for (const XmlReplacement& item : doc.items) {
        const Optional<int64_t> offsetBytes = item.hasOffset ? parseCount(item.offset) : Optional<int64_t>();
        const Optional<int64_t> lengthBytes = item.hasLength ? parseCount(item.length) : Optional<int64_t>();
        if (!offsetBytes || !lengthBytes) {
            return Unexpected(failure(u"a replacement has no valid \"offset\" or \"length\""));
        }
        const Optional<int32_t> start = unitOf(*offsetBytes);
        // The end is mapped by itself, because a length in bytes can differ from one in units.
        const Optional<int32_t> end = unitOf(*offsetBytes + *lengthBytes);
        if (!start || !end || *start < pos) {
            return Unexpected(failure(String(u"a replacement lies outside the text or before the previous one (offset ")
                                      << String::fromAscii(item.offset.c_str()) << u")"));
        }
        // For ASCII text with pos 0, offset 5 and length 2, this copies units 0 to 4, replaces 5
        // and 6 and sets pos to 7.
        builder.copy(pos, *start);
        builder.replace(*start, *end, String::fromUtf8(item.value.c_str(), int(item.value.size()), '?'));
        pos = *end;
    }
    Preprocessed result;
    // Also copies what follows the last replacement; without replacements that is the whole text.
    result.lines = builder.finish(pos);
    return result;
}

} // namespace Norix
