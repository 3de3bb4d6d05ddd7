// Norix::Exception, Norix::BadAlloc, exceptionToString and the stop exception.

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "NorixLib/base/Allocator.h"
#include "NorixLib/base/StopException.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/io/Path.h"

using Norix::Exception;
using Norix::String;

TEST(Exception, MessageIsUtf8) {
    const Exception e(u"gr\u00fc\u00dfe");
    // Five characters, of which u-umlaut and sharp s take two bytes each in UTF-8: 3 + 2 * 2 = 7.
    EXPECT_EQ(std::strlen(e.what()), 7u);
    EXPECT_EQ(e.whatString(), String(u"gr\u00fc\u00dfe"));
    EXPECT_EQ(Norix::exceptionToString(e), String(u"gr\u00fc\u00dfe"));
    EXPECT_STREQ(Exception(String()).what(), "");
}

TEST(Exception, StandardExceptionsAreWidenedByteByByte) {
    const std::runtime_error standard("plain \xC3\xA9");
    const String text = Norix::exceptionToString(standard);
    // Six ASCII bytes and two more give eight code units, as the UTF-8 pair is not decoded into
    // one character.
    EXPECT_EQ(text.length(), 8);
    // The byte 0xC3 is widened as a signed char, -61, which becomes 0xFFC3 in 16 bits.
    EXPECT_EQ(text[6], char16_t(0xFFC3));
}

TEST(Exception, Factories) {
    EXPECT_STREQ(Exception::propertyTypeMismatch(u"width", u"string", u"int32").what(),
                 "Property width is string, not int32");
    EXPECT_STREQ(Exception::propertyNotFound(u"height").what(), "Property not found: height");
    EXPECT_STREQ(Exception::illegalPropertyValue(u"mode", u"7", u"0..3").what(),
                 "Illegal value of property mode: '7'; required: 0..3");
    EXPECT_STREQ(Exception::fileAccess(Norix::Io::Path(String(u"/tmp/a b.txt"))).what(),
                 "Cannot open/read/write file \"/tmp/a b.txt\"");
}

TEST(Exception, CopiesOwnTheirText) {
    auto* first = new Exception(u"kept");
    const Exception copy(*first);
    // The original goes first, so a copy that merely pointed at its text would now read freed
    // memory.
    delete first;
    EXPECT_STREQ(copy.what(), "kept");
    Exception assigned(u"old");
    assigned = copy;
    EXPECT_STREQ(assigned.what(), "kept");
    Exception moved(std::move(assigned));
    EXPECT_STREQ(moved.what(), "kept");
}

TEST(Exception, BadAllocIsAStandardBadAllocOnly) {
    try {
        throw Norix::BadAlloc(1536);
    } catch (const std::bad_alloc& e) {
        const std::string text = e.what();
        // 1536 / 1024 = 1.5, so the size is given in units of 1024 bytes.
        EXPECT_NE(text.find("Wanted to allocate: 1.5 kB\n\n"), std::string::npos);
        // Code that catches only Exception therefore does not see a failed allocation; it has to
        // catch std::bad_alloc or std::exception.
        EXPECT_EQ(dynamic_cast<const Exception*>(&e), nullptr);
        EXPECT_EQ(Norix::exceptionToString(e).toStdString(), text);
    }
}

TEST(StopException, NamesTheSourcePosition) {
    try {
        Norix::Detail::throwStopException("x", 12);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "NORIX_STOP @ x(12)");
        EXPECT_EQ(Norix::exceptionToString(e), String(u"NORIX_STOP @ x(12)"));
    }
    // A negative line is accepted, and the thrown type can be caught as std::exception.
    EXPECT_THROW(Norix::Detail::throwStopException("dir/file", -1), std::exception);
}

namespace {
// Acts as a system allocator that has no memory for a request of whatever size.
void* refuseEverything(size_t) { return nullptr; }
} // namespace

// When the memory for the long message cannot be had either, the exception
// keeps the short text: building the message again for the failure inside
// it recursed until the stack ran out.
TEST(Exception, BadAllocWithoutMemoryForItsMessageKeepsTheShortText) {
    // The override is global, so it is taken back below before the text is compared and before
    // another test runs.
    Norix::Detail::setSystemAllocateForTesting(&refuseEverything);
    std::string text;
    try {
        Norix::norixMalloc(64, 16);
    } catch (const Norix::BadAlloc& e) {
        // Copied inside the handler, because the exception and its text end with it.
        text = e.what();
    }
    Norix::Detail::setSystemAllocateForTesting(nullptr);
    EXPECT_EQ(text, "Bad allocation Exception!");
}
