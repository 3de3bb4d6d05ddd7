// Base64: encoding of every final-group length, and decoding of padded text
// with its refusals (length, padding, alphabet).

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "NorixLib/utility/Base64.h"

namespace {

using namespace Norix;

std::string bytesOf(const Array<std::byte>& bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), size_t(bytes.size()));
}

TEST(Base64, EncodesEveryFinalGroup) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe\x00", "//4A"}};
    for (const auto& [plain, text] : cases) {
        // length() stops at the first zero byte, so the last case measures 2. The extra 1 takes
        // the literal's own zero byte back in, giving FF FE 00, which encodes to "//4A".
        const std::string in(plain, std::char_traits<char>::length(plain) + (plain[0] == '\xff' ? 1 : 0));
        EXPECT_EQ(Base64::encode(reinterpret_cast<const std::byte*>(in.data()), int64_t(in.size())).toStdString(),
                  text);
    }
}

TEST(Base64, DecodesPaddedTextAndRefusesTheRest) {
    // "Z===" is accepted and adds no bytes: a single character carries 6 bits, less than one byte.
    const std::pair<const char16_t*, const char*> valid[] = {
        {u"", ""}, {u"Zg==", "f"}, {u"Zm8=", "fo"}, {u"Zm9v", "foo"}, {u"Zm9vYmFy", "foobar"}, {u"+/+/", "\xfb\xff\xbf"},
        {u"Z===", ""},  {u"Zm9vZ===", "foo"}};
    for (const auto& [text, plain] : valid) {
        Array<std::byte> bytes;
        ASSERT_TRUE(Base64::decode(StringView(text), bytes)) << String(text).toStdString();
        EXPECT_EQ(bytesOf(bytes), plain);
    }
    // Refused here are lengths that are no multiple of four, a group of padding alone, padding
    // before data, and characters outside the alphabet, including "-", a blank and a non-ASCII
    // letter.
    const char16_t* corrupted[] = {u"Zg=",  u"Zm9vY", u"====", u"Zm9v====", u"Zg=a", u"Zm-v",
                                   u"Zm v", u"Zm9\u00e9", u"=Zm9"};
    for (const char16_t* text : corrupted) {
        // Starts with two elements so that a refusal that cleared or resized the output would
        // show.
        Array<std::byte> bytes(2);
        EXPECT_FALSE(Base64::decode(StringView(text), bytes)) << String(text).toStdString();
        EXPECT_EQ(bytes.size(), 2); // left as it was
    }
}

} // namespace
