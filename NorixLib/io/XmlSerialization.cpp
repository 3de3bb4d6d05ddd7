#include "NorixLib/io/XmlSerialization.h"

#include <expat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "NorixLib/base/StopException.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/io/BinaryContainer.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/string/Utf.h"

namespace Norix {

namespace {

using Text = std::u16string;

/// A group name (ASCII in practice, else UTF-8) as element-name text.
Text toText(const char* name) {
    Text text;
    if (name == nullptr) {
        return text;
    }
    for (const char* c = name; *c != 0; ++c) {
        if (static_cast<unsigned char>(*c) >= 0x80) {
            const String decoded = String::fromUtf8(name, '?');
            return Text(decoded.text(), static_cast<size_t>(decoded.length()));
        }
        text += static_cast<char16_t>(*c);
    }
    return text;
}

/// Whether an element's name, in the UTF-8 the parser delivers, is the
/// group name: byte for byte, without converting either. (A name that is
/// not valid UTF-8 matches no element, as its UTF-16 form holds a
/// replacement character that no element name holds.)
bool isSameName(std::string_view element, const char* name) noexcept {
    // compared as the name is walked, without measuring it first
    for (const char c : element) {
        if (*name == 0 || *name != c) return false;
        ++name;
    }
    return *name == 0;
}

String toString(const Text& text) { return String(text.data(), static_cast<int32_t>(text.size())); }

Text fromString(const String& s) { return Text(s.text(), static_cast<size_t>(s.length())); }

String fromUtf8(const char* text) { return String::fromUtf8(text, '?'); }

/// out += the UTF-16 of UTF-8 text, as String::fromUtf8(text, length, '?'):
/// ASCII, the usual case, is widened in place in one pass without a String
/// in between.
void appendUtf8(Text& out, const char* text, size_t length) {
    const size_t at = out.size();
    out.resize(at + length);
    char16_t* to = out.data() + at;
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            out.resize(at);
            const String decoded = String::fromUtf8(text, static_cast<int>(length), '?');
            out.append(decoded.text(), static_cast<size_t>(decoded.length()));
            return;
        }
        to[i] = c;
    }
}

/// A growing run of units that the reader appends to at every event: a
/// string's bookkeeping (its terminator, its small-string form) costs more
/// than the few units each event adds.
template <typename Unit>
class UnitRun {
public:
    size_t size() const noexcept { return m_size; }
    Unit* data() noexcept { return m_units.get(); }
    const Unit* data() const noexcept { return m_units.get(); }
    void clear() noexcept { m_size = 0; }
    /// Keeps the first `count` units.
    void truncate(size_t count) noexcept { m_size = count; }
    /// Drops the first `count` units.
    void erasePrefix(size_t count) noexcept {
        std::copy(m_units.get() + count, m_units.get() + m_size, m_units.get());
        m_size -= count;
    }
    /// Room for `count` units more, not counted in (extend counts them).
    Unit* room(size_t count) {
        if (m_capacity - m_size < count) reserve(m_size + count);
        return m_units.get() + m_size;
    }
    /// Room for `count` units more, counted in: the caller fills it.
    Unit* extend(size_t count) {
        if (m_capacity - m_size < count) reserve(m_size + count);
        Unit* at = m_units.get() + m_size;
        m_size += count;
        return at;
    }
    void append(const Unit* units, size_t count) {
        Unit* to = extend(count);
        if (count > 16) {
            std::copy(units, units + count, to);
            return;
        }
        // a short run in place: a call to copy it would cost more
        for (size_t i = 0; i < count; ++i) to[i] = units[i];
    }

private:
    // Out of line: the appends at every event keep only the room check.
    [[gnu::noinline]] void reserve(size_t count) {
        const size_t capacity = std::max<size_t>({count, 2 * m_capacity, 256});
        std::unique_ptr<Unit[]> units(new Unit[capacity]);
        std::copy(m_units.get(), m_units.get() + m_size, units.get());
        m_units = std::move(units);
        m_capacity = capacity;
    }

    std::unique_ptr<Unit[]> m_units;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

/// out += the UTF-16 of a run of the parser's UTF-8 text, as appendUtf8
/// makes it. (The parser hands over whole characters, so text made UTF-16
/// piece by piece and at once is the same.)
/// The part of appendUtf16 for text that is not all ASCII, out of line so
/// that the usual case needs no frame of its own.
[[gnu::noinline]] void appendNonAscii(UnitRun<char16_t>& out, size_t at, const char* text, size_t length) {
    out.truncate(at);
    const String decoded = String::fromUtf8(text, static_cast<int>(length), '?');
    out.append(decoded.text(), static_cast<size_t>(decoded.length()));
}

void appendUtf16(UnitRun<char16_t>& out, const char* text, size_t length) {
    char16_t* to = out.extend(length);
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            appendNonAscii(out, size_t(to - out.data()), text, length);
            return;
        }
        to[i] = c;
    }
}

/// appendUtf8 of NUL-terminated text: its length and whether it is ASCII
/// are found in one pass.
void appendUtf8(Text& out, const char* text) {
    size_t length = 0;
    unsigned char high = 0;
    for (unsigned char c; (c = static_cast<unsigned char>(text[length])) != 0; ++length) high |= c;
    if (high >= 0x80) {
        appendUtf8(out, text, length);
        return;
    }
    const size_t at = out.size();
    out.resize(at + length);
    for (size_t i = 0; i < length; ++i) out[at + i] = char16_t(text[i]);
}

Text fromUtf8Text(const char* text) {
    Text out;
    appendUtf8(out, text);
    return out;
}

/// True when the text holds nothing but white space.
bool isBlank(const char16_t* text, size_t length) noexcept {
    for (size_t i = 0; i < length; ++i) {
        if (!(text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\v' || text[i] == u'\f' ||
              text[i] == u'\r'))
            return false;
    }
    return true;
}

Text quoted(const Text& name) { return u"\"" + name + u"\""; }

bool isSpace(char16_t c) noexcept { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r'; }

Text trimmed(const Text& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isSpace(text[begin])) ++begin;
    while (end > begin && isSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

[[noreturn]] void sequencingError(const Text& text) {
    throw Exception(toString(u"XML sequencing error: " + text + u"."));
}

/// Element and attribute names the reader can read back.
void checkName(const Text& name) {
    const auto nameStart = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c == u':' || c >= 0x80; };
    bool valid = !name.empty() && nameStart(name[0]);
    for (char16_t c : name) {
        valid = valid && (nameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.');
    }
    if (!valid) {
        sequencingError(u"Invalid name " + quoted(name));
    }
}

/// XML-escaped text; characters XML cannot hold are refused.
Text escaped(const Text& text, bool inAttribute) {
    Text out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        switch (c) {
        case u'"': out += u"&quot;"; continue;
        case u'&': out += u"&amp;"; continue;
        case u'\'': out += u"&apos;"; continue;
        case u'<': out += u"&lt;"; continue;
        case u'>': out += u"&gt;"; continue;
        case u'\r': out += u"&#13;"; continue;
        case u'\n': out += inAttribute ? u"&#10;" : u"\n"; continue;
        case u'\t': out += inAttribute ? u"&#9;" : u"\t"; continue;
        default: break;
        }
        const bool high = c >= 0xD800 && c <= 0xDBFF;
        const bool pair = high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        if (c < 0x20 || c == 0xFFFE || c == 0xFFFF || (c >= 0xD800 && c <= 0xDFFF && !pair)) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
            sequencingError(u"Cannot write the character " + fromString(String::fromAscii(code)));
        }
        out += c;
        if (pair) {
            out += text[++i];
        }
    }
    return out;
}

} // namespace

// ---- writer ----------------------------------------------------------------

struct XmlSerializer::Writer {
    enum State { Initial, StartTagOpen, AfterElement, AttributeOpen, StartTagOpenWithAttributes, PendingValue,
                 PendingValueInStartTag, ValueWritten };
    struct Element {
        Text name;
        bool isInline = false;
    };

    Io::BinaryOutputStream& output;
    Text rootName;
    Flags<Option> options;
    std::vector<Element> elements;
    int inlineDepth = 0;
    std::set<Text> attributeNames;
    std::unique_ptr<SimpleTextSerializer> value;
    State state = Initial;
    State startTagState = StartTagOpen;
    bool inAttribute = false;

    Writer(Io::BinaryOutputStream& out, Text root, Flags<Option> flags) : output(out), rootName(std::move(root)), options(flags) {}

    void write(const Text& text) {
        if (text.empty()) return;
        const String::CharBuffer<char> utf8 = Str::toUtf8(StringView(text.data(), static_cast<int32_t>(text.size())), '?');
        output.write(utf8.text(), utf8.characterCount());
    }

    void writeIndentation() {
        if (!options.has(Option::Indent) || state == Initial || inlineDepth != 0) return;
        write(u"\n" + Text(elements.size(), u'\t'));
    }

    SimpleTextSerializer& valueSerializer() {
        switch (state) {
        case AfterElement:
        case AttributeOpen:
            value = std::make_unique<SimpleTextSerializer>(u" ", SimpleTextSerializer::VariableNames::Omit);
            state = PendingValue;
            break;
        case StartTagOpen:
        case StartTagOpenWithAttributes:
            value = std::make_unique<SimpleTextSerializer>(u" ", SimpleTextSerializer::VariableNames::Omit);
            startTagState = state;
            state = PendingValueInStartTag;
            break;
        case PendingValue:
        case PendingValueInStartTag: break;
        default: sequencingError(u"Cannot serialize value to string");
        }
        return *value;
    }

    void flushValue() {
        if (!value) return;
        const Text text = fromString(value->getResult());
        if (state == PendingValueInStartTag) {
            if (!options.has(Option::KeepEmptyValues) && text.empty()) {
                state = startTagState;
                value.reset();
                return;
            }
            write(u">");
        }
        write(escaped(text, inAttribute));
        value.reset();
        state = ValueWritten;
    }

    void startElement(const Text& name) {
        if (state == AttributeOpen) sequencingError(u"Cannot start element " + quoted(name));
        checkName(name);
        if (state == StartTagOpen || state == StartTagOpenWithAttributes) write(u">");
        if (value) {
            flushValue();
            if (state == StartTagOpen || state == StartTagOpenWithAttributes) write(u">");
        } else {
            writeIndentation();
        }
        write(u"<" + name);
        elements.push_back(Element{name, false});
        attributeNames.clear();
        state = StartTagOpen;
    }

    void startAttribute(const Text& name) {
        if (attributeNames.count(name) != 0) {
            sequencingError(u"Duplicate attribute name " + quoted(name));
        }
        if (state != StartTagOpen && state != StartTagOpenWithAttributes) {
            sequencingError(u"Cannot start attribute " + quoted(name));
        }
        checkName(name);
        attributeNames.insert(name);
        write(u" " + name + u"=\"");
        state = AttributeOpen;
        inAttribute = true;
    }

    void closeAttribute(const Text& name) {
        flushValue();
        inAttribute = false;
        if (state != ValueWritten) sequencingError(u"Cannot close attribute " + quoted(name));
        write(u"\"");
        state = StartTagOpenWithAttributes;
    }

    void endElement(const Text& name) {
        flushValue();
        if (elements.empty()) sequencingError(u"Cannot close element " + quoted(name));
        const bool wasInline = elements.back().isInline;
        elements.pop_back();
        switch (state) {
        case StartTagOpen:
        case StartTagOpenWithAttributes: write(u"/>"); break;
        case AfterElement:
            writeIndentation();
            write(u"</" + name + u">");
            break;
        case ValueWritten: write(u"</" + name + u">"); break;
        default: sequencingError(u"Cannot close element " + quoted(name));
        }
        state = AfterElement;
        if (wasInline) --inlineDepth;
    }

    void leave() {
        value.reset();
        inAttribute = false;
        if (elements.empty()) return;
        if (elements.back().isInline) --inlineDepth;
        elements.pop_back();
        state = AfterElement;
    }
};

XmlSerializer::XmlSerializer(Io::BinaryOutputStream& output, const String& rootName, Flags<Option> options)
    : m_writer(std::make_unique<Writer>(output, fromString(rootName), options)) {
    if (options.has(Option::WriteDeclaration)) {
        m_writer->write(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
        if (options.has(Option::Indent)) m_writer->write(u"\n");
    }
    m_writer->startElement(m_writer->rootName);
}

XmlSerializer::~XmlSerializer() {
    if (!m_writer) return;
    try {
        if (std::uncaught_exceptions() == 0) {
            finalize();
            return;
        }
        m_writer->output.flush();
    } catch (...) {
        // nothing can leave a destructor; callers who need the error call finalize
    }
    m_writer.reset();
}

void XmlSerializer::finalize() {
    if (!m_writer) return;
    m_writer->endElement(m_writer->rootName);
    m_writer->output.flush();
    m_writer.reset();
}

void XmlSerializer::markElementAsInline() {
    if (!m_writer->elements.empty() && !m_writer->elements.back().isInline) {
        m_writer->elements.back().isInline = true;
        ++m_writer->inlineDepth;
    }
}

void XmlSerializer::enterGroup(const char* name) {
    if (name != nullptr) m_writer->startElement(toText(name));
}
void XmlSerializer::enterBlock(const char* name) { enterGroup(name); }
void XmlSerializer::enterList(const char* name, int64_t) { enterGroup(name); }
void XmlSerializer::exitGroup(const char* name, GroupType) {
    if (name != nullptr) m_writer->endElement(toText(name));
}
void XmlSerializer::leaveGroup(const char* name, GroupType) {
    if (name != nullptr) m_writer->leave();
}
void XmlSerializer::serializeBool(bool value) { m_writer->valueSerializer().serializeBool(value); }
void XmlSerializer::serializeChar(char16_t c, int32_t width) { m_writer->valueSerializer().serializeChar(c, width); }
void XmlSerializer::serializeInt(int64_t value, int32_t width) { m_writer->valueSerializer().serializeInt(value, width); }
void XmlSerializer::serializeUInt(uint64_t value, int32_t width) { m_writer->valueSerializer().serializeUInt(value, width); }
void XmlSerializer::serializeFloat(double value, int32_t width) { m_writer->valueSerializer().serializeFloat(value, width); }
void XmlSerializer::serializeString(const char16_t* text, int64_t length) {
    m_writer->valueSerializer().serializeVerbatimString(text, length);
}
void XmlSerializer::serializePtr(const void* pointer) { m_writer->valueSerializer().serializePtr(pointer); }
void XmlSerializer::startAttribute(const char* name) { m_writer->startAttribute(toText(name)); }
void XmlSerializer::closeAttribute(const char* name) { m_writer->closeAttribute(toText(name)); }

// ---- reader ----------------------------------------------------------------

struct XmlDeserializer::Reader {
    enum Kind { StartElement = 0, EndElement = 1 };
    using Attributes = std::vector<std::pair<Text, Text>>;
    // The callbacks set every field that is read of an event: all of them
    // for a start; for an end its kind, text and place (its name and
    // attribute fields are never read). The line and column are set only
    // where `markupEnd` is null.
    struct Event {
        Kind kind = StartElement;
        // A start's name, a range of the queue's `names` (an end names the
        // innermost element entered at the reader's side).
        size_t nameBegin = 0;
        size_t nameLength = 0;
        // A start's attributes, sorted by name: a range of the queue's
        // `attributes` (kept apart so that events are plain records).
        size_t attributeBegin = 0;
        size_t attributeCount = 0;
        // Read ahead only: the text between the previous event and this
        // one (a range of the queue's `texts`), and where the parser stood
        // just after this event's markup: the end of the markup in the
        // parser's buffer, counted only when asked for, or where the parser
        // gives no buffer, the line and column themselves.
        size_t textBegin = 0;
        size_t textLength = 0;
        const char* markupEnd = nullptr;
        uint64_t line = 0;
        uint64_t column = 0;
    };
    struct Element {
        bool skip = false;
        // Its name: a range of the queue's `names` while the queue that
        // held its start is not drained (`queued`), else of `elementNames`.
        bool queued = false;
        size_t nameStart = 0;
        size_t nameLength = 0;
    };
    // The parser is fed 16 KiB at a time, and twice as much at each feed
    // while one token runs over several.
    static constexpr int kBufferSize = 16384;
    static constexpr int kMaxFeedSize = 1 << 26;

    Io::BinaryInputStream& input;
    Text rootName;
    String rootNameText; // what getRootElementName hands out
    XML_Parser parser = nullptr;
    std::vector<Element> elements;
    // The names of the entered elements that outlived the queue of their
    // start, one after another, in UTF-8 (most elements end within it, and
    // their names are never copied).
    UnitRun<char> elementNames;
    Attributes attributes;
    /// Per current attribute: read through startAttribute already.
    std::vector<bool> attributeTaken;
    Text attributeValue;
    bool attributeMode = false;
    // The current element text. Read ahead, it is usually the front event's
    // text where it lies in the queue's `texts` (`textQueued`: the units
    // from `queuedTextBegin` on), read there without a copy, up to the next
    // parse, which moves those texts; else, and wherever it is made of
    // more than one event's text, it is `elementText`, which is then the
    // only part. See currentText.
    Text elementText;
    bool textQueued = false;
    size_t queuedTextBegin = 0;
    size_t queuedTextLength = 0;
    // Reads the current value's text; kept across values and reset for each.
    std::unique_ptr<SimpleTextDeserializer> valueReader;
    bool valueActive = false;
    /// Events in order, in a run reused once drained (a deque allocates
    /// anew every few events).
    class EventQueue {
    public:
        bool empty() const noexcept { return m_head == m_items.size(); }
        Event& front() { return m_items.data()[m_head]; }
        const Event& front() const { return m_items.data()[m_head]; }
        /// A new event at the back, filled in place by the callbacks, field
        /// by field (not cleared first: see Event).
        Event& emplace_back() { return *m_items.extend(1); }
        void pop_front() {
            if (++m_head == m_items.size()) drained();
        }
        bool isLast() const noexcept { return m_head + 1 == m_items.size(); }
        /// Before the parser runs again on a drained queue: only the text
        /// read ahead for the next event stays.
        void releaseTexts() {
            if (pending == 0) return;
            texts.erasePrefix(pending);
            pending = 0;
        }

        /// The queued events' texts (read ahead), made UTF-16 as the
        /// parser hands them over; emptied with the queue.
        UnitRun<char16_t> texts;
        /// Where the text read ahead after the newest event starts in
        /// `texts` (it belongs to the next event).
        size_t pending = 0;
        /// The queued starts' attributes, emptied with the queue.
        Attributes attributes;
        /// The queued starts' names in UTF-8, emptied with the queue.
        UnitRun<char> names;

    private:
        // Once a block, out of line. The texts stay until the next parse
        // (see releaseTexts): the current text may still lie among them.
        [[gnu::noinline]] void drained() {
            m_items.clear();
            attributes.clear();
            names.clear();
            m_head = 0;
        }

        UnitRun<Event> m_items;
        size_t m_head = 0;
    };
    EventQueue events;
    bool finalBuffer = false;
    int feedSize = kBufferSize;
    // Reading ahead: for UTF-8 documents the parser runs through a whole
    // block, queueing every element event with its text and position,
    // instead of stopping after each event. Errors keep their texts and
    // positions: each event records the position the parser would have
    // stopped at, and a parse error waits until the events before it are
    // used up. Other encodings stop after each event.
    bool readAhead = false;
    bool sniffed = false;
    // The position of the newest event that reached the front: counted up
    // to `line` and `column`, or still to be counted from `counted` (a point
    // in the parser's buffer at `countedLine`, `countedColumn`) up to
    // `uncounted`. Once the queue is drained, no error reports that
    // position any more (the next feed's errors are the parser's own, and
    // its first event starts a count of its own), so it is dropped
    // uncounted when the buffer moves.
    mutable uint64_t line = 0;
    mutable uint64_t column = 0;
    mutable const char* counted = nullptr;
    mutable uint64_t countedLine = 0;
    mutable uint64_t countedColumn = 0;
    mutable const char* uncounted = nullptr;
    // Within one parse call the parser's buffer stays put, and an event's
    // offset in it is its byte index less a constant: found at the call's
    // first event, it spares asking for the buffer at every event.
    bool bufferKnown = false;
    const char* bufferStart = nullptr;
    int bufferSize = 0;
    XML_Index bufferIndex = 0;
    bool parseFailed = false;
    Text parseFailure;

    explicit Reader(Io::BinaryInputStream& in) : input(in) {
        parser = XML_ParserCreate(nullptr);
        if (parser == nullptr) throw Exception(u"XML parsing error: the parser cannot be created.");
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &Reader::onStartElement, &Reader::onEndElement);
        XML_SetCharacterDataHandler(parser, &Reader::onCharacterData);
        // No external entity is ever loaded (there is no handler for them);
        // internal ones expand within the parser's own amplification limit.
        XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    }
    ~Reader() {
        if (parser != nullptr) XML_ParserFree(parser);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    static void XMLCALL onStartElement(void* data, const XML_Char* name, const XML_Char** attrs) {
        auto& self = *static_cast<Reader*>(data);
        Event& event = self.events.emplace_back();
        self.takePendingText(event);
        event.kind = StartElement;
        self.queueName(event, name);
        event.attributeBegin = self.events.attributes.size();
        event.attributeCount = 0;
        if (attrs[0] != nullptr) self.queueAttributes(event, attrs);
        self.queued(event);
    }
    /// A start's attributes, out of line: most elements have none, and the
    /// strings made here would otherwise weigh on every start.
    [[gnu::noinline]] void queueAttributes(Event& event, const XML_Char** attrs) {
        Attributes& store = events.attributes;
        for (int i = 0; attrs[i] != nullptr; i += 2) {
            store.emplace_back(fromUtf8Text(attrs[i]), fromUtf8Text(attrs[i + 1]));
        }
        // Sorted once (n log n; inserting each at its place was quadratic in
        // an element's attributes); of two with one name the first stays.
        const auto begin = store.begin() + std::ptrdiff_t(event.attributeBegin);
        if (store.end() - begin > 1) {
            std::stable_sort(begin, store.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            store.erase(std::unique(begin, store.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                        store.end());
        }
        event.attributeCount = store.size() - event.attributeBegin;
    }
    static void XMLCALL onEndElement(void* data, const XML_Char*) {
        // The parser has checked that the end tag names the open element,
        // which is the innermost element entered when the end comes first.
        auto& self = *static_cast<Reader*>(data);
        Event& event = self.events.emplace_back();
        event.kind = EndElement;
        self.takePendingText(event);
        self.queued(event);
    }
    static void XMLCALL onCharacterData(void* data, const XML_Char* text, int length) {
        auto& self = *static_cast<Reader*>(data);
        if (self.readAhead) {
            appendUtf16(self.events.texts, text, static_cast<size_t>(length));
        } else {
            appendUtf8(self.elementText, text, static_cast<size_t>(length));
        }
    }

    /// Read ahead: the text since the previous event becomes the event's.
    void takePendingText(Event& event) {
        event.textBegin = events.pending;
        event.textLength = events.texts.size() - events.pending;
    }

    // Names stay in the parser's UTF-8 until a caller asks for their text:
    // group names are compared with them as they are.
    void queueName(Event& event, const char* name) {
        event.nameBegin = events.names.size();
        // A usual name is copied as it is measured, in one pass.
        constexpr size_t kRoom = 64;
        char* to = events.names.room(kRoom);
        size_t length = 0;
        for (; length < kRoom && name[length] != 0; ++length) to[length] = name[length];
        if (length == kRoom) {
            while (name[length] != 0) ++length;
            to = events.names.room(length);
            std::copy(name, name + length, to);
        }
        events.names.extend(length);
        event.nameLength = length;
    }

    /// The UTF-8 name of a start event, or of the end event at the front.
    std::string_view nameOf(const Event& event) const {
        if (event.kind == EndElement) {
            if (elements.empty()) return {};
            const Element& element = elements.back();
            return std::string_view((element.queued ? events.names.data() : elementNames.data()) + element.nameStart,
                                    element.nameLength);
        }
        return std::string_view(events.names.data() + event.nameBegin, event.nameLength);
    }
    Text frontName() const {
        const std::string_view name = nameOf(events.front());
        Text text;
        appendUtf8(text, name.data(), name.size());
        return text;
    }

    /// The event just filled in at the back of the queue is complete.
    void queued(Event& event) {
        events.pending = events.texts.size();
        if (!readAhead) {
            event.markupEnd = nullptr; // not read: the parser stops here
            XML_StopParser(parser, XML_TRUE);
            return;
        }
        locate(event);
    }

    /// Where the parser stands after the current event's markup, as it
    /// reports once stopped there: the markup's end in the buffer, counted
    /// from the first event of the block (where the parser reports its
    /// position) when an error needs it.
    void locate(Event& event) {
        // An index of -1: no event position (the buffer is not asked for).
        const XML_Index index = XML_GetCurrentByteIndex(parser);
        if (!bufferKnown && index >= 0) {
            int offset = 0;
            bufferStart = XML_GetInputContext(parser, &offset, &bufferSize);
            bufferIndex = index - offset;
            bufferKnown = bufferStart != nullptr;
        }
        const int offset = int(index - bufferIndex);
        const int size = bufferSize;
        const char* context = index >= 0 && bufferKnown ? bufferStart : nullptr;
        const int count = XML_GetCurrentByteCount(parser);
        if (context == nullptr || count <= 0 || offset + count > size) {
            // no markup to count over: the position at the markup's start
            event.markupEnd = nullptr;
            event.line = XML_GetCurrentLineNumber(parser);
            event.column = XML_GetCurrentColumnNumber(parser);
            return;
        }
        if (counted == nullptr) {
            counted = context + offset;
            countedLine = XML_GetCurrentLineNumber(parser);
            countedColumn = XML_GetCurrentColumnNumber(parser);
        }
        event.markupEnd = context + offset + count;
    }

    /// Moves the counted position over UTF-8 bytes as the parser counts
    /// them: a character a column; CR, LF and CR LF a line break.
    static void advance(const unsigned char* bytes, size_t count, uint64_t& l, uint64_t& c) noexcept {
        constexpr size_t kRun = 64;
        size_t i = 0;
        while (i < count) {
            if (i + kRun <= count) {
                unsigned breaks = 0;
                unsigned trails = 0;
                for (size_t j = 0; j < kRun; ++j) {
                    const unsigned char b = bytes[i + j];
                    breaks |= unsigned(b == '\n') | unsigned(b == '\r');
                    trails += unsigned((b & 0xC0) == 0x80);
                }
                if (breaks == 0) {
                    c += kRun - trails;
                    i += kRun;
                    continue;
                }
            }
            const size_t stop = std::min(count, i + kRun);
            while (i < stop) {
                const unsigned char b = bytes[i++];
                if (b == '\n') {
                    ++l, c = 0;
                } else if (b == '\r') {
                    ++l, c = 0;
                    if (i < count && bytes[i] == '\n') ++i;
                } else if ((b & 0xC0) != 0x80) {
                    ++c;
                }
            }
        }
    }

    /// Counts the front event's position while its bytes are in the buffer.
    void countPosition() const {
        if (uncounted == nullptr) return;
        if (uncounted > counted) advance(reinterpret_cast<const unsigned char*>(counted), size_t(uncounted - counted), countedLine, countedColumn);
        counted = uncounted;
        uncounted = nullptr;
        line = countedLine;
        column = countedColumn;
    }

    /// Reading ahead is safe for documents in UTF-8 (or its ASCII subset).
    static bool isUtf8Document(const unsigned char* bytes, int64_t count) {
        if (count < 4) return false;
        if ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0xFF && bytes[1] == 0xFE)) return false;
        for (int i = 0; i < 4; ++i) {
            if (bytes[i] == 0) return false;
        }
        const int64_t start = (bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) ? 3 : 0;
        const std::string head(reinterpret_cast<const char*>(bytes + start), size_t(std::min<int64_t>(count - start, 512)));
        if (head.rfind("<?xml", 0) != 0) return true;
        const size_t close = head.find("?>");
        if (close == std::string::npos) return false;
        const size_t at = head.find("encoding", 0);
        if (at == std::string::npos || at > close) return true;
        const size_t quote = head.find_first_of("\"'", at);
        if (quote == std::string::npos || quote > close) return false;
        const size_t end = head.find(head[quote], quote + 1);
        if (end == std::string::npos || end > close) return false;
        std::string name = head.substr(quote + 1, end - quote - 1);
        for (char& ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        return name == "utf-8" || name == "us-ascii";
    }

    std::u16string_view currentText() const {
        if (textQueued) return std::u16string_view(events.texts.data() + queuedTextBegin, queuedTextLength);
        return std::u16string_view(elementText);
    }
    bool hasNoText() const noexcept { return !textQueued && elementText.empty(); }
    void clearText() {
        textQueued = false;
        elementText.clear();
    }
    /// The current text as `elementText`, before the queue's texts move
    /// or another text is added to it.
    void ownText() {
        if (!textQueued) return;
        elementText.assign(events.texts.data() + queuedTextBegin, queuedTextLength);
        textQueued = false;
    }

    /// The front event's text after what is left of the current text, out
    /// of line: the text is used before the next event's in the usual course.
    [[gnu::noinline]] void addText(const Event& front) {
        ownText();
        elementText.append(events.texts.data() + front.textBegin, front.textLength);
    }

    /// Read ahead: the new front event's text becomes the current text (or
    /// is added to what is left of it) and its position the current
    /// position.
    void promoteFront() {
        if (!readAhead || events.empty()) return;
        Event& front = events.front();
        if (front.textLength > 0) {
            if (hasNoText()) {
                textQueued = true;
                queuedTextBegin = front.textBegin;
                queuedTextLength = front.textLength;
            } else {
                addText(front);
            }
        }
        if (front.markupEnd != nullptr) {
            uncounted = front.markupEnd;
        } else {
            uncounted = nullptr;
            line = front.line;
            column = front.column;
        }
    }
    /// `live`: the parser's own position (its errors and the end of data);
    /// else the position the parser stood at after the current event.
    [[noreturn]] void parsingError(const Text& text, bool live = false) const {
        const bool own = readAhead && !live;
        if (own) countPosition();
        const std::string position =
            ", line " + std::to_string(own ? line : uint64_t(XML_GetCurrentLineNumber(parser))) + ", column " +
            std::to_string(own ? column : uint64_t(XML_GetCurrentColumnNumber(parser))) + ".";
        throw Exception(toString(u"XML parsing error: " + text + fromString(String::fromAscii(position.c_str()))));
    }

    void feed() {
        while (events.empty()) {
            // the buffer may move: the used event's position goes with it
            counted = nullptr;
            uncounted = nullptr;
            if (parseFailed) parsingError(parseFailure, true);
            // The parser may move the queue's texts: a text still read from
            // there is copied first (in the usual course every text has been
            // used by now).
            if (valueActive) valueReader->keepText();
            ownText();
            events.releaseTexts();
            XML_ParsingStatus status;
            XML_GetParsingStatus(parser, &status);
            XML_Status result;
            if (status.parsing == XML_SUSPENDED) {
                bufferKnown = false;
                result = XML_ResumeParser(parser);
            } else if (status.parsing == XML_FINISHED || (status.parsing == XML_PARSING && finalBuffer)) {
                parsingError(u"No more data", true);
            } else {
                void* buffer = XML_GetBuffer(parser, feedSize);
                if (buffer == nullptr) parsingError(u"out of memory", true);
                const int64_t got = input.read(buffer, feedSize);
                if (!sniffed) {
                    sniffed = true;
                    readAhead = isUtf8Document(static_cast<const unsigned char*>(buffer), got);
                }
                finalBuffer = input.eof() || got == 0;
                const size_t textBefore = readAhead ? events.texts.size() : elementText.size();
                bufferKnown = false;
                result = XML_ParseBuffer(parser, static_cast<int>(got), finalBuffer ? XML_TRUE : XML_FALSE);
                // A feed that ends inside one token (an element's start tag,
                // a comment) yields neither an event nor text, and the
                // parser scans that token again from its start at the next
                // feed: doubling the feed while that lasts keeps the work
                // linear in the token's length.
                const bool unfinished = result == XML_STATUS_OK && events.empty() &&
                                        (readAhead ? events.texts.size() : elementText.size()) == textBefore;
                feedSize = unfinished ? std::min(feedSize * 2, kMaxFeedSize) : kBufferSize;
            }
            if (result == XML_STATUS_ERROR) {
                parseFailed = true;
                parseFailure = fromString(fromUtf8(XML_ErrorString(XML_GetErrorCode(parser))));
                // The events parsed before the error come first.
                if (events.empty()) parsingError(parseFailure, true);
            }
            if (result == XML_STATUS_SUSPENDED) break;
        }
        promoteFront();
    }

    Text takeText() {
        if (valueActive) {
            valueActive = false;
            return fromString(valueReader->getRemainingData());
        }
        if (attributeMode) return std::exchange(attributeValue, Text());
        if (textQueued) {
            Text text(currentText());
            textQueued = false;
            return text;
        }
        return std::exchange(elementText, Text());
    }

    void rejectText() {
        // No text at all, between elements, is decided without a call.
        if (!valueActive && !attributeMode && hasNoText()) return;
        rejectSomeText();
    }
    [[gnu::noinline]] void rejectSomeText() {
        // The usual cases, decided in place: nothing or white space left
        // after the values read, or between elements.
        if (valueActive) {
            if (!valueReader->hasMoreData()) {
                valueActive = false;
                return;
            }
        } else if (!attributeMode) {
            const std::u16string_view text = currentText();
            if (isBlank(text.data(), text.size())) {
                clearText();
                return;
            }
        }
        const Text text = trimmed(takeText());
        if (!text.empty()) {
            parsingError(u"Unexpected text: \"" + (text.size() > 30 ? text.substr(0, 30) + u"..." : text) + u"\"");
        }
    }

    SimpleTextDeserializer& valueDeserializer() {
        if (!valueActive) startValue();
        return *valueReader;
    }
    // Once a text, out of line: the values after the first read on.
    [[gnu::noinline]] void startValue() {
        if (!valueReader) valueReader = std::make_unique<SimpleTextDeserializer>(String());
        if (attributeMode) {
            valueReader->adopt(attributeValue);
        } else if (textQueued) {
            // read where it lies (feed has the reader keep it before the
            // queue's texts move)
            valueReader->borrow(events.texts.data() + queuedTextBegin, queuedTextLength);
            textQueued = false;
        } else {
            valueReader->adopt(elementText);
        }
        valueActive = true;
    }

    void nextEvent() {
        if (!events.empty()) {
            Event& event = events.front();
            if (event.kind == EndElement) {
                if (!elements.empty()) {
                    if (!elements.back().queued) elementNames.truncate(elements.back().nameStart);
                    elements.pop_back();
                }
                if (!attributes.empty()) attributes.clear();
                popEvent();
                rejectText();
            } else {
                // Attributes, when this start or the one before has them, out of line.
                if (event.attributeCount > 0 || !attributes.empty() || !attributeTaken.empty()) takeAttributes(event);
                elements.push_back(Element{false, true, event.nameBegin, event.nameLength});
                popEvent();
                rejectText();
            }
            if (!events.empty()) {
                promoteFront();
            } else if (!elements.empty()) {
                feed();
            }
        } else {
            feed();
        }
    }

    /// Drops the front event; before the queue drains, the names of the
    /// elements still entered that it holds are kept.
    void popEvent() {
        if (events.isLast()) keepEnteredNames();
        events.pop_front();
    }
    /// The entered elements whose names lie in the queue are the innermost
    /// ones: their names move, in order, to `elementNames`.
    [[gnu::noinline]] void keepEnteredNames() {
        size_t i = elements.size();
        while (i > 0 && elements[i - 1].queued) --i;
        for (; i < elements.size(); ++i) {
            Element& element = elements[i];
            const size_t start = elementNames.size();
            elementNames.append(events.names.data() + element.nameStart, element.nameLength);
            element.nameStart = start;
            element.queued = false;
        }
    }

    /// The start's attributes become the current ones, none read yet.
    [[gnu::noinline]] void takeAttributes(const Event& event) {
        attributes.clear();
        if (event.attributeCount > 0) {
            const auto first = events.attributes.begin() + std::ptrdiff_t(event.attributeBegin);
            attributes.insert(attributes.end(), std::make_move_iterator(first),
                              std::make_move_iterator(first + std::ptrdiff_t(event.attributeCount)));
        }
        attributeTaken.assign(attributes.size(), false);
    }

    /// "Expected <what> "name" not found", kept out of line: the message
    /// built in place would weigh on every call of the hot paths below.
    [[noreturn, gnu::noinline, gnu::cold]] void notFound(const char16_t* what, const char* name) const {
        parsingError(what + quoted(toText(name)) + u" not found");
    }

    void enterElement(const char* name, bool skip) {
        if (events.empty() || events.front().kind != StartElement || !isSameName(nameOf(events.front()), name)) {
            notFound(u"Expected element ", name);
        }
        nextEvent();
        elements.back().skip = skip;
    }

    void leaveElement(const char* name, bool skip) {
        const size_t depth = elements.size();
        if ((!elements.empty() && elements.back().skip) || skip) {
            while (!events.empty()) {
                takeText();
                if (events.front().kind == EndElement && elements.size() == depth) break;
                nextEvent();
            }
        }
        nextEvent();
        if (elements.size() + 1 != depth) notFound(u"Expected closing element ", name);
    }

    bool isAtEndOfElement(const char* name) const {
        if (events.empty() || events.front().kind != EndElement) return false;
        if (name != nullptr && !isSameName(nameOf(events.front()), name)) return false;
        if (!valueActive) {
            const std::u16string_view text = currentText();
            return isBlank(text.data(), text.size());
        }
        return !valueReader->hasMoreData();
    }

    /// The current attribute of that name not read yet, or null.
    std::pair<Text, Text>* findAttribute(const Text& name) {
        const auto at = std::lower_bound(attributes.begin(), attributes.end(), name,
                                         [](const auto& a, const Text& key) { return a.first < key; });
        if (at == attributes.end() || at->first != name || attributeTaken[size_t(at - attributes.begin())]) {
            return nullptr;
        }
        return &*at;
    }

    void startAttribute(const Text& name) {
        std::pair<Text, Text>* at = findAttribute(name);
        if (at == nullptr) {
            attributeMode = false;
            parsingError(u"Expected attribute " + quoted(name) + u" not found");
        }
        attributeValue = std::move(at->second);
        // Marked read rather than erased, which moved every later one.
        attributeTaken[size_t(at - attributes.data())] = true;
        attributeMode = true;
    }

    void closeAttribute() {
        struct Off {
            Reader& r;
            ~Off() {
                r.attributeMode = false;
                r.attributeValue.clear();
            }
        } off{*this};
        rejectText();
    }
};

XmlDeserializer::XmlDeserializer(Io::BinaryInputStream& input) : m_reader(std::make_unique<Reader>(input)) {
    // An unnamed group is no element: its calls read nothing.
    m_unnamedGroupsAreEmpty = true;
    Reader& r = *m_reader;
    r.feed();
    if (r.events.front().kind != Reader::StartElement) NORIX_STOP();
    r.rootName = r.frontName();
    r.rootNameText = toString(r.rootName);
    r.nextEvent();
}

XmlDeserializer::~XmlDeserializer() {
    if (m_reader && std::uncaught_exceptions() == 0) {
        try {
            finalize();
        } catch (...) {
        }
    }
}

void XmlDeserializer::finalize() {
    if (!m_reader) return;
    Reader& r = *m_reader;
    const size_t depth = r.elements.size();
    // Text left unread is reported before a child left unread.
    r.rejectText();
    if (r.events.empty() || r.events.front().kind != Reader::EndElement || depth != 1) {
        r.parsingError(u"Expected closing element " + quoted(r.rootName) + u" not found");
    }
    r.events.pop_front();
    m_reader.reset();
}

const String& XmlDeserializer::getRootElementName() const { return m_reader->rootNameText; }

Optional<String> XmlDeserializer::getNextElementName() const {
    if (!m_reader->events.empty() && m_reader->events.front().kind == Reader::StartElement) {
        return toString(m_reader->frontName());
    }
    return {};
}

Optional<String> XmlDeserializer::getAttributeValue(StringView name) const {
    const Text key(name.data(), static_cast<size_t>(name.length()));
    if (const std::pair<Text, Text>* at = m_reader->findAttribute(key)) return toString(at->second);
    return {};
}

void XmlDeserializer::enterGroup(const char* name) {
    if (name != nullptr) m_reader->enterElement(name, false);
}
void XmlDeserializer::enterBlock(const char* name) {
    if (name != nullptr) m_reader->enterElement(name, true);
}
int64_t XmlDeserializer::enterList(const char* name) {
    enterGroup(name);
    return -1;
}
bool XmlDeserializer::isEndOfGroup(const char* name) { return m_reader->isAtEndOfElement(name); }
void XmlDeserializer::exitGroup(const char* name, GroupType) {
    if (name != nullptr) m_reader->leaveElement(name, false);
}
void XmlDeserializer::leaveGroup(const char* name, GroupType) {
    if (name != nullptr) m_reader->leaveElement(name, true);
}
bool XmlDeserializer::deserializeBool() { return m_reader->valueDeserializer().deserializeBool(); }
char16_t XmlDeserializer::deserializeChar(int32_t width) { return m_reader->valueDeserializer().deserializeChar(width); }
int64_t XmlDeserializer::deserializeInt(int32_t width) { return m_reader->valueDeserializer().deserializeInt(width); }
uint64_t XmlDeserializer::deserializeUInt(int32_t width) { return m_reader->valueDeserializer().deserializeUInt(width); }
double XmlDeserializer::deserializeFloat(int32_t width) { return m_reader->valueDeserializer().deserializeFloat(width); }
void XmlDeserializer::deserializeString(String& text) {
    Reader& r = *m_reader;
    if (!r.valueActive && !r.attributeMode) {
        // The element's text is copied out (from the queue where it lies
        // there), and elementText's storage kept for the texts that follow.
        const std::u16string_view current = r.currentText();
        if (current.empty())
            text = String();
        else
            text = StringView(current.data(), static_cast<int32_t>(current.size())); // reuses text's block
        r.clearText();
        return;
    }
    const Text taken = r.takeText();
    if (taken.empty()) {
        text = String();
    } else {
        text = StringView(taken.data(), static_cast<int32_t>(taken.size())); // reuses text's block
    }
}
void* XmlDeserializer::deserializePtr() { return m_reader->valueDeserializer().deserializePtr(); }
void XmlDeserializer::startAttribute(const char* name) { m_reader->startAttribute(toText(name)); }
void XmlDeserializer::closeAttribute(const char*) { m_reader->closeAttribute(); }

// ---- element reader --------------------------------------------------------

void XmlElementReader::addElementCallback(StringView name, ElementCallback callback, ElementHandlingPolicy policy) {
    for (const Entry& entry : m_callbacks) {
        if (entry.name.view() == name) return;
    }
    m_callbacks.add(Entry{String(name), std::move(callback), policy});
}

void XmlElementReader::setUnhandledElementCallback(UnhandledCallback callback, ElementHandlingPolicy policy) {
    m_unhandled = std::move(callback);
    m_unhandledPolicy = policy;
}

void XmlElementReader::setCharacterDataCallback(TextCallback callback) { m_text = std::move(callback); }

void XmlElementReader::handText(XmlDeserializer& deserializer) {
    if (!m_text) return;
    const Text text = deserializer.m_reader->takeText();
    if (!text.empty()) m_text(toString(text));
}

void XmlElementReader::process(XmlDeserializer& deserializer) {
    XmlDeserializer::Reader& r = *deserializer.m_reader;
    handText(deserializer);
    while (!r.events.empty() && r.events.front().kind == XmlDeserializer::Reader::StartElement) {
        // The parser's UTF-8 form, as group names are given (it holds no NUL).
        const std::string name(r.nameOf(r.events.front()));
        const String nameString = toString(r.frontName());
        const Entry* found = nullptr;
        for (const Entry& entry : m_callbacks) {
            if (entry.name == nameString) found = &entry;
        }
        const ElementHandlingPolicy policy = found != nullptr ? found->policy : m_unhandledPolicy;
        const bool skip = policy == ElementHandlingPolicy::SkipUnread;
        r.enterElement(name.c_str(), skip);
        try {
            if (found != nullptr) {
                const ElementCallback callback = found->callback;
                if (callback) callback(deserializer);
            } else if (m_unhandled) {
                const UnhandledCallback callback = m_unhandled;
                callback(deserializer, nameString);
            }
        } catch (...) {
            try {
                r.leaveElement(name.c_str(), true);
            } catch (...) {
            }
            throw;
        }
        r.leaveElement(name.c_str(), skip);
        handText(deserializer);
    }
}

// ---- format versions and object types ---------------------------------------

// Both classes are final, so their dynamic type answers what a dynamic_cast
// would, without walking the bases of every other serializer. Their type
// information is emitted once, here, with their out-of-line destructors (the
// key functions), so the object's type information is this very object and
// comparing addresses spares the name comparison of other types.
XmlSerializer* asXmlSerializer(ISerializer& serializer) noexcept {
    return &typeid(serializer) == &typeid(XmlSerializer) ? static_cast<XmlSerializer*>(&serializer) : nullptr;
}

XmlDeserializer* asXmlDeserializer(IDeserializer& deserializer) noexcept {
    return &typeid(deserializer) == &typeid(XmlDeserializer) ? static_cast<XmlDeserializer*>(&deserializer)
                                                              : nullptr;
}

const XmlDeserializer* asXmlDeserializer(const IDeserializer& deserializer) noexcept {
    return asXmlDeserializer(const_cast<IDeserializer&>(deserializer));
}

void serializeFormatVersion(ISerializer& serializer, int32_t version) {
    if (auto* stream = serializer.contexts().getDecorator<BinaryContainer::DataStream>()) {
        stream->setContentVersion(version);
        return;
    }
    if (auto* xml = asXmlSerializer(serializer)) {
        xml->startAttribute("version");
        try {
            xml->serializeInt(version, 4);
        } catch (...) {
            // The attribute is closed; the exception that leaves is the value's.
            try {
                xml->closeAttribute("version");
            } catch (...) {
            }
            throw;
        }
        xml->closeAttribute("version");
        return;
    }
    SerializationVisitor visitor(serializer);
    visitor.namedValue("version", version);
}

int32_t deserializeFormatVersion(IDeserializer& deserializer) {
    if (auto* stream = deserializer.contexts().getDecorator<BinaryContainer::DataStream>()) {
        const Optional<int32_t> version = stream->getContentVersion();
        return version.hasValue() ? *version : 0;
    }
    if (auto* xml = asXmlDeserializer(deserializer)) {
        xml->startAttribute("version");
        int32_t version = 0;
        try {
            version = static_cast<int32_t>(xml->deserializeInt(4));
        } catch (...) {
            xml->m_reader->attributeMode = false;
            throw;
        }
        xml->closeAttribute("version");
        return version;
    }
    int32_t version = 0;
    SerializationVisitor visitor(deserializer);
    visitor.namedValue("version", version);
    return version;
}

void serializeObjectType(ISerializer& serializer, StringView typeName, const char* name) {
    if (auto* xml = asXmlSerializer(serializer)) {
        if (typeName.length() == 0) return;
        xml->startAttribute(name);
        try {
            xml->serializeString(typeName.data(), typeName.length());
        } catch (...) {
            // The attribute is closed; the exception that leaves is the value's.
            try {
                xml->closeAttribute(name);
            } catch (...) {
            }
            throw;
        }
        xml->closeAttribute(name);
        return;
    }
    if (!serializer.accepts(TypeIndex::of<StringView>(), name, &typeName)) {
        return;
    }
    // What the named String value writes, without copying the text: the
    // group, the unnamed string (all of the view) in a group of its own.
    constexpr auto plain = Detail::SerializerBase::GroupType::Plain;
    const int32_t length = typeName.length();
    if (BinarySerializer* binary = asBinarySerializer(serializer)) {
        // Its plain groups write nothing.
        binary->serializeString(length > 0 ? typeName.data() : u"", length);
        return;
    }
    serializer.enterGroup(name);
    try {
        serializer.enterGroup(nullptr);
        serializer.serializeString(length > 0 ? typeName.data() : u"", length);
        serializer.exitGroup(nullptr, plain);
    } catch (...) {
        serializer.leaveGroup(name, plain);
        throw;
    }
    serializer.exitGroup(name, plain);
}

void deserializeObjectType(IDeserializer& deserializer, const char* name, String& typeName) {
    if (auto* xml = asXmlDeserializer(deserializer)) {
        Optional<String> value = xml->getAttributeValue(fromUtf8(name));
        typeName = value.hasValue() ? std::move(*value) : String();
        return;
    }
    typeName.clear();
    SerializationVisitor visitor(deserializer);
    visitor.namedValue(name, typeName);
}

String deserializeObjectType(IDeserializer& deserializer, const char* name) {
    String text;
    deserializeObjectType(deserializer, name, text);
    return text;
}

} // namespace Norix
