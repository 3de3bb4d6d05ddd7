/*
 * Tests the text layer over binary streams: TextInputStream and TextOutputStream, the free readers
 * such as readChar and readLine, and decodeText. A byte order mark at the start of detected input
 * settles the encoding and does not show up in the text. TextInputStream turns line ends into \n
 * only on request, while the writer turns \n into \r\n. The last test reads the same texts through
 * a file and through memory and expects equal lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/ReadChar.h"
#include "NorixLib/io/TextStream.h"
#include "NorixLib/io/tests/TempFolder.h"

using namespace Norix;
using namespace Norix::Io;
using namespace std::string_literals;

namespace {

/// A text input stream over a copy of the bytes.
struct Text {
    // The source is built over m_bytes, so the string must be declared ahead of stream: members
    // are initialised in declaration order and destroyed in reverse. The size comes from m_bytes
    // because bytes has been moved from.
    explicit Text(std::string bytes, TextEncoding encoding = TextEncoding::Detect, Flags<TextInputStream::Open> flags = {})
        : m_bytes(std::move(bytes)),
          stream(AutoPtr<BinaryInputStream>(new MemoryInputStream(m_bytes.data(), int64_t(m_bytes.size()))), encoding,
                 flags) {}
    std::string m_bytes;
    TextInputStream stream;
};

std::vector<std::string> lines(TextInputStream& in) {
    std::vector<std::string> out;
    // Bounded, so that a reader that never ends fails instead of hanging.
    while (out.size() < 10000) {
        Optional<String> line = in.readLine();
        if (!line) break;
        out.push_back(line->toStdString());
    }
    return out;
}

// Returns the message instead of checking it, so a test can also compare just its beginning.
// Without an exception the fixed text fails the comparison.
std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.what();
    }
    return "(no exception)";
}

std::string collected(ArrayOutputStream& out) {
    return std::string(reinterpret_cast<const char*>(out.data().data()), size_t(out.data().size()));
}

} // namespace

TEST(TextInput, EncodingsWithAndWithoutByteOrderMark) {
    // The s suffix and the explicit lengths keep the zeros inside the literals. Where an "a"
    // follows a hex escape the literal is split, or the letter would be read as another hex digit.
    struct Case { std::string bytes; TextEncoding asked; TextEncoding found; std::string text; } cases[] = {
        {"\xFF\xFE" "a\0\xE9\0"s, TextEncoding::Detect, TextEncoding::Utf16LittleEndian, "a\xC3\xA9"},
        {"\xFE\xFF\0a\0\xE9"s, TextEncoding::Detect, TextEncoding::Utf16BigEndian, "a\xC3\xA9"},
        {"\xEF\xBB\xBF" "a\xC3\xA9", TextEncoding::Detect, TextEncoding::Utf8, "a\xC3\xA9"},
        {"a\xC3\xA9", TextEncoding::Detect, TextEncoding::Utf8, "a\xC3\xA9"},
        {std::string("a\0\xE9\0", 4), TextEncoding::Utf16LittleEndian, TextEncoding::Utf16LittleEndian, "a\xC3\xA9"},
        {"\xFE\xFF", TextEncoding::Detect, TextEncoding::Utf16BigEndian, ""},
        {"x", TextEncoding::Detect, TextEncoding::Utf8, "x"},
        {"", TextEncoding::Detect, TextEncoding::Utf8, ""},
    };
    for (Case& c : cases) {
        Text text(c.bytes, c.asked);
        // The encoding is known before the first read; without a mark, Detect gives UTF-8, even
        // for empty input.
        EXPECT_EQ(text.stream.encoding(), c.found) << c.text;
        EXPECT_EQ(text.stream.readAll().toStdString(), c.text);
    }
    EXPECT_EQ(messageOf([] { Text("\xFF\xFE" "a", TextEncoding::Utf8); }),
              "Encoding of binary data (UTF-16 Little Endian) does not match specified encoding.");
    EXPECT_EQ(messageOf([] { Text("\xEF\xBB\xBFz", TextEncoding::Utf16BigEndian); }),
              "Encoding of binary data (UTF-8) does not match specified encoding.");
    EXPECT_EQ(messageOf([] { TextInputStream(AutoPtr<BinaryInputStream>(), TextEncoding::Utf8); }),
              "Using uninitialized TextInputStream");
    TextInputStream none;
    EXPECT_EQ(messageOf([&] { none.readLine(); }), "Using uninitialized TextInputStream");
}

TEST(TextInput, LinesAndLineEnds) {
    Text translated("a\rb\r\nc", TextEncoding::Utf8, TextInputStream::Open::TranslateLineEnds);
    EXPECT_EQ(lines(translated.stream), (std::vector<std::string>{"a", "b", "c"}));
    Text raw("a\rb\r\nc");
    // Without translation only \n ends a line: the lone \r stays inside, and the one before \n
    // stays at the end.
    EXPECT_EQ(lines(raw.stream), (std::vector<std::string>{"a\rb\r", "c"}));
    Text ending("one\ntwo\n\nthree\n");
    // The \n at the very end adds no empty line, whereas the doubled one in the middle does.
    EXPECT_EQ(lines(ending.stream), (std::vector<std::string>{"one", "two", "", "three"}));
    Text utf16(std::string("\xFE\xFF\0a\0\r\0b", 8), TextEncoding::Detect, TextInputStream::Open::TranslateLineEnds);
    EXPECT_EQ(lines(utf16.stream), (std::vector<std::string>{"a", "b"}));
    Text all("x\r\ny\rz", TextEncoding::Utf8, TextInputStream::Open::TranslateLineEnds);
    EXPECT_EQ(all.stream.readAll().toStdString(), "x\ny\nz");
}

TEST(TextInput, Numbers) {
    Text numbers("  42 7 2.5 x1");
    int a = 0, b = 0;
    float f = 0;
    numbers.stream >> a >> b >> f;
    EXPECT_EQ(a, 42);
    EXPECT_EQ(b, 7);
    EXPECT_FLOAT_EQ(f, 2.5f);
    EXPECT_EQ(messageOf([&] { numbers.stream >> a; }), "Failed to read int from the TextInputStream.");
    EXPECT_EQ(messageOf([&] { numbers.stream >> f; }), "Failed to read float from the TextInputStream.");
    // Tokens are read in the UTF encodings only.
    Text console("42", TextEncoding::ConsoleCodePage);
    // rfind with start 0 can match only at the beginning, so this is a prefix test and the rest of
    // the message is left open.
    EXPECT_EQ(messageOf([&] { console.stream >> a; }).rfind("NORIX_STOP", 0), 0u);
    EXPECT_EQ(messageOf([&] { console.stream >> f; }).rfind("NORIX_STOP", 0), 0u);
}

TEST(ReadChar, UnitsLinesAndSpans) {
    {
        MemoryInputStream in("a\rb", 3);
        EXPECT_EQ(*readChar<char>(in, ReadChar::TranslateLineEnds), 'a');
        // A lone \r is reported as \n, and the b after it must still be delivered by the next
        // call.
        EXPECT_EQ(*readChar<char>(in, ReadChar::TranslateLineEnds), '\n');
        EXPECT_EQ(*readChar<char>(in, ReadChar::TranslateLineEnds), 'b');
        EXPECT_FALSE(readChar<char>(in, ReadChar::TranslateLineEnds));
    }
    {
        const char bytes[] = {0, 'A', 0, '\r', 0, 'B'};
        MemoryInputStream in(bytes, 6);
        Flags<ReadChar> both = ReadChar::TranslateLineEnds | ReadChar::BigEndian;
        EXPECT_EQ(*readChar<char16_t>(in, both), u'A');
        EXPECT_EQ(*readChar<char16_t>(in, both), u'\n');
        EXPECT_EQ(*readChar<char16_t>(in, both), u'B');
    }
    {
        MemoryInputStream in("abc", 3);
        // Takes 2 of the 3 bytes. The odd one left makes the next call throw, instead of returning
        // no value as at a regular end.
        readChar<char16_t>(in);
        EXPECT_EQ(messageOf([&] { readChar<char16_t>(in); }),
                  "Io::readChar() - Not enough bytes left in the binary input stream to read a character of the width required!");
    }
    {
        MemoryInputStream in("  alpha beta", 12);
        EXPECT_EQ(readSpanUtf8(in)->toStdString(), "alpha");
        EXPECT_EQ(readSpanUtf8(in)->toStdString(), "beta");
        EXPECT_FALSE(readSpanUtf8(in));
        MemoryInputStream blank("   ", 3);
        EXPECT_FALSE(readSpanUtf8(blank));
    }
    {
        // A zero ends the converted text; the pack-file names read this way.
        MemoryInputStream in("name\0rest\0", 10);
        EXPECT_EQ(readLineUtf8(in, '\0')->toStdString(), "name");
        EXPECT_EQ(readLineUtf8(in, '\0')->toStdString(), "rest");
        EXPECT_FALSE(readLineUtf8(in, '\0'));
    }
    {
        // The last line comes without its delimiter.
        MemoryInputStream lines("one\ntwo", 7);
        EXPECT_EQ(readLine<char>(lines, '\n')->size(), 3);
        EXPECT_EQ(readLine<char>(lines, '\n')->size(), 3);
        EXPECT_FALSE(readLine<char>(lines, '\n'));
    }
}

/// A source whose end flag never rises: a file cut short under a reader.
class NeverEnding : public BinaryInputStream {
public:
    // Delivers one byte per call whatever n is, and after three bytes returns 0 with the end flag
    // still down.
    int64_t readImpl(void* dst, int64_t n) override {
        if (m_left == 0) return 0;
        static_cast<char*>(dst)[0] = 'x';
        --m_left;
        (void)n;
        return 1;
    }
    bool eofImpl() const override { return false; }
    int m_left = 3;
};

TEST(TextInput, ASourceThatStopsDeliveringEndsTheText) {
    TextInputStream lineReader(AutoPtr<BinaryInputStream>(new NeverEnding), TextEncoding::Utf8);
    EXPECT_EQ(lines(lineReader), std::vector<std::string>{"xxx"});
    TextInputStream allReader(AutoPtr<BinaryInputStream>(new NeverEnding), TextEncoding::Utf8);
    EXPECT_EQ(allReader.readAll().toStdString(), "xxx");
}

TEST(TextOutput, LineEndsEncodingsAndMarks) {
    // A \n gets a \r in front unless one is there already, and a lone \r passes unchanged. No mark
    // is written, as the flag is not given.
    struct Case { TextEncoding encoding; const char16_t* text; std::string bytes; } cases[] = {
        {TextEncoding::Utf8, u"a\nb", "a\r\nb"},
        {TextEncoding::Utf8, u"a\r\nb\r", "a\r\nb\r"},
        {TextEncoding::Utf16LittleEndian, u"\u00e9\n", std::string("\xE9\0\r\0\n\0", 6)},
        {TextEncoding::Utf16BigEndian, u"a", std::string("\0a", 2)},
    };
    for (const Case& c : cases) {
        // out owns the sink, so the raw pointer may be used only while out lives.
        auto* sink = new ArrayOutputStream;
        TextOutputStream out(AutoPtr<BinaryOutputStream>(sink), c.encoding);
        out.write(c.text);
        EXPECT_EQ(collected(*sink), c.bytes);
    }
    auto* sink = new ArrayOutputStream;
    TextOutputStream marked(AutoPtr<BinaryOutputStream>(sink), TextEncoding::Utf16BigEndian,
                            TextOutputStream::Open::WriteByteOrderMark);
    EXPECT_EQ(collected(*sink), "\xFE\xFF");
    marked.close();
    EXPECT_EQ(messageOf([&] { marked.write(u"x"); }), "Using uninitialized TextOutputStream");
}

// The console code page goes through its own decoder and encoder: invalid
// bytes and lone surrogates become '?', a zero inside a line stays, a
// final one is dropped.
TEST(TextStreams, ConsoleCodePageThroughItsConverter) {
    Text line("a\xFF" "b\0c\nd\0"s, TextEncoding::ConsoleCodePage);
    const Optional<String> first = line.stream.readLine();
    ASSERT_TRUE(first.hasValue());
    // a, ?, b, the zero and c make 5, so the zero inside the line counts as a character.
    EXPECT_EQ(first->length(), 5);
    EXPECT_EQ(first->toStdString(), "a?b"s + '\0' + "c");
    EXPECT_EQ(line.stream.readLine()->toStdString(), "d");

    Text all("x\xFEy\r\nz"s, TextEncoding::ConsoleCodePage, TextInputStream::Open::TranslateLineEnds);
    EXPECT_EQ(all.stream.readAll().toStdString(), "x?y\nz");

    auto* sink = new ArrayOutputStream;
    TextOutputStream out(AutoPtr<BinaryOutputStream>(sink), TextEncoding::ConsoleCodePage);
    // 0xD800 is the first half of a surrogate pair with no second half after it. The closing 0
    // ends the string for write, which is given no length.
    const char16_t lone[] = {u'a', char16_t(0xD800), u'b', u'\n', 0};
    out.write(lone);
    EXPECT_EQ(collected(*sink), "a?b\r\n");
}

TEST(TextOutput, FilesAppendWithoutASecondMark) {
    NorixTest::TempFolder dir;
    Path file(String::fromUtf8((dir / "t.txt").c_str(), '?'));
    using O = TextOutputStream::Open;
    {
        TextOutputStream out(file, TextEncoding::Utf8, Flags<O>(O::Truncate) | O::WriteByteOrderMark);
        out.write(u"one\n");
    }
    {
        // The file already holds text, so the mark is left out although the flag asks for it; a
        // second one would sit in the middle of the text.
        TextOutputStream out(file, TextEncoding::Utf8, Flags<O>(O::Append) | O::WriteByteOrderMark);
        out.write(u"two");
    }
    EXPECT_EQ(NorixTest::readAll(dir / "t.txt"), "\xEF\xBB\xBFone\r\ntwo");
    TextInputStream in(file, TextEncoding::Detect, TextInputStream::Open::TranslateLineEnds);
    EXPECT_EQ(lines(in), (std::vector<std::string>{"one", "two"}));

    // A failed open keeps the stream that was open.
    TextOutputStream out(file, TextEncoding::Utf8, O::Append);
    EXPECT_THROW(out.open(Path(String(u"/nonexistent/dir/x")), TextEncoding::Utf8), Exception);
    EXPECT_TRUE(out.isOpen());
}

TEST(DecodeText, MarkDecidesLineEndsBecomeLf) {
    EXPECT_EQ(Norix::Detail::decodeText("\xFF\xFE" "a\0\r\0\n\0", 8).toStdString(), "a\n");
    EXPECT_EQ(Norix::Detail::decodeText("a\r\nb\rc", 6).toStdString(), "a\nb\nc");
    // After the UTF-8 mark, the byte 0xFF cannot be part of valid UTF-8 and becomes '?'.
    EXPECT_EQ(Norix::Detail::decodeText("\xEF\xBB\xBF\xFF", 4).toStdString(), "?");
}

TEST(TextInput, FileLinesEqualLinesOfAnyStream) {
    NorixTest::TempFolder dir;
    // With 65535 letters ahead of it, the \r is the last byte of the first 64 KiB and its \n is
    // the first of the next. One more letter moves both past that border.
    std::string edge(65535, 'a');
    const std::string texts[] = {
        "a\rb\r\nc", "one\ntwo\n\nthree\n", "no end", "", "x\0y\nz"s, "\xEF\xBB\xBFmark\r\n",
        edge + "\r\nnext", edge + "\rnext", edge + "a\r\nnext", std::string(200000, 'q') + "\nlast\r",
    };
    int n = 0;
    for (const std::string& text : texts) {
        for (bool translate : {false, true}) {
            const Flags<TextInputStream::Open> flags =
                translate ? Flags<TextInputStream::Open>(TextInputStream::Open::TranslateLineEnds) : Flags<TextInputStream::Open>();
            Text memory(text, TextEncoding::Detect, flags);
            TextInputStream file(Path(String::fromUtf8(dir.write("t" + std::to_string(n++), text).c_str(), '?')),
                                 TextEncoding::Detect, flags);
            // n was already raised when the file was named, so a message with 1 is about file t0.
            EXPECT_EQ(lines(file), lines(memory.stream)) << n;
        }
    }
}
