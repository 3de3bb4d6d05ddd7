/*
 * Checks the HTTP vocabulary types through the exact text they produce: header packs, header
 * names, request bodies, methods, mime types and character sets. Packs are compared through their
 * serialised form, so one string shows order, spelling and values together. Bodies are checked as
 * raw bytes plus the content type that their factory sets. Enum values are made from plain
 * numbers, which pins the numbering as well as the names.
 */
#include <gtest/gtest.h>

#include "NorixLib/common/Exception.h"
#include "NorixLib/net/HttpTypes.h"

using namespace Norix;

namespace {
// Builds the string from pointer and length, so a body needs no terminating zero and may be empty.
std::string text(const HttpBody& body) {
    return std::string(reinterpret_cast<const char*>(body.data.data()), size_t(body.data.size()));
}
} // namespace

TEST(HttpHeaderPack, NamesAreCaseInsensitiveAndSorted) {
    HttpHeaderPack pack{{String(u"b"), String(u"2")}, {String(u"A"), String(u"1")}};
    EXPECT_EQ(pack.toString().toStdString(), "A: 1\r\nb: 2\r\n");
    // "a" matches the stored "A", so nothing is inserted and the result is null. The next line
    // shows that the old value "1" stays.
    EXPECT_EQ(pack.tryInsert({String(u"a"), String(u"x")}), nullptr);
    EXPECT_EQ(*pack.find(u"a"), String(u"1"));

    HttpHeaderPack lower{{String(u"content-type"), String(u"old")}};
    // Assigning through a differently spelled name replaces the value but keeps the spelling that
    // was stored first.
    lower.insertOrAssign({String(u"Content-Type"), String(u"new")});
    EXPECT_EQ(lower.toString().toStdString(), "content-type: new\r\n");

    // On a clash the argument's value wins, while the name keeps the spelling of the pack that
    // merge is called on.
    HttpHeaderPack merged = getDefaultHttpHeaders().merge(HttpHeaderPack{{String(u"user-agent"), String(u"X")}});
    EXPECT_EQ(merged.toString().toStdString(), "User-Agent: X\r\n");
    EXPECT_EQ(HttpHeaderPack().toString().toStdString(), "");
    // Indexing with an absent name inserts it, which takes the size from 2 to 3.
    pack[u"c"];
    EXPECT_EQ(pack.size(), 3);
    // 99 has no name in the table, so building the pack throws. The extra parentheses keep the
    // commas inside the braces from splitting the macro's argument.
    EXPECT_ANY_THROW((HttpHeaderPack{{HttpHeader(99), String(u"x")}}));
}

TEST(HttpHeader, TheTableHasSevenNames) {
    const char* names[] = {"Content-Type", "Content-Size", "User-Agent", "Authorization", "Connection", "Accept", "Location"};
    for (int32_t value = 0; value < 7; ++value) {
        EXPECT_EQ(String(toString(HttpHeader(value))).toStdString(), names[value]);
    }
    // 7 and -1 lie just outside the two ends of the valid range 0 to 6. ADD_FAILURE is reached
    // only if the conversion returns instead of throwing.
    for (int32_t value : {7, -1}) {
        try {
            toString(HttpHeader(value));
            ADD_FAILURE() << value;
        } catch (const Exception& error) {
            EXPECT_EQ(exceptionToString(error).toStdString(), "bad_optional_access") << value;
        }
    }
}

TEST(HttpBody, Factories) {
    EXPECT_EQ(text(HttpBody::fromJsonList({})), "{}");
    std::pair<String, String> one[] = {{String(u"a"), String(u"b")}};
    HttpBody json = HttpBody::fromJsonList(one);
    EXPECT_EQ(text(json), "{\n  \"a\": \"b\"\n}");
    EXPECT_EQ(json.contentType.toStdString(), "application/json;charset=UTF-8");
    std::pair<String, String> quoted[] = {{String(u"k\"\\"), String(u"line\nbreak")}, {String(u"c"), String(u"d")}};
    EXPECT_EQ(text(HttpBody::fromJsonList(quoted)), "{\n  \"k\\\"\\\\\": \"line\nbreak\",\n  \"c\": \"d\"\n}");

    // A space becomes "+", and the "&" inside a value becomes "%26" so that it cannot read as a
    // field separator. U+00E9 is encoded as its two UTF-8 bytes, giving "%c3%a9" with lower-case
    // digits.
    std::pair<String, String> form[] = {{String(u"first name"), String(u"J&J")}, {String(u"x"), String(u"\u00e9")}};
    HttpBody formBody = HttpBody::fromHtmlForm(form);
    EXPECT_EQ(text(formBody), "first+name=J%26J&x=%c3%a9");
    EXPECT_EQ(formBody.contentType.toStdString(), "application/x-www-form-urlencoded;charset=US-ASCII");
    EXPECT_EQ(HttpBody::fromHtmlForm({}).data.size(), 0);

    EXPECT_EQ(HttpBody::fromTextPlain(u"").data.size(), 0);
    EXPECT_EQ(HttpBody::fromTextPlain(u"").contentType.toStdString(), "text/plain;charset=UTF-8");
    EXPECT_EQ(HttpBody::fromBinaryData({}).contentType.toStdString(), "application/octet-stream");
}

// The item tables row by row: methods, mime types and character sets, and
// the default header pack.
TEST(HttpTypes, ItemTables) {
    const std::pair<HttpMethod, const char*> methods[] = {
        {HttpMethod(0), "HEAD"}, {HttpMethod(1), "GET"}, {HttpMethod(2), "POST"}};
    for (const auto& [value, name] : methods) {
        EXPECT_EQ(String(toString(value)).toStdString(), name);
    }
    const std::pair<HttpMimeType, const char*> types[] = {{HttpMimeType(0), "application/x-www-form-urlencoded"},
                                                          {HttpMimeType(1), "application/json"},
                                                          {HttpMimeType(2), "application/octet-stream"},
                                                          {HttpMimeType(3), "text/plain"}};
    for (const auto& [value, name] : types) {
        EXPECT_EQ(String(toString(value)).toStdString(), name);
    }
    EXPECT_EQ(String(toString(HttpCharset(0))).toStdString(), "US-ASCII");
    EXPECT_EQ(String(toString(HttpCharset(1))).toStdString(), "UTF-8");
    EXPECT_EQ(getDefaultHttpHeaders().toString().toStdString(), "User-Agent: PellamIrrin\r\n");
}
