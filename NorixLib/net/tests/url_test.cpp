/*
 * Checks parseUrl and urlEncode against literal inputs and expected text. Parse flattens a success
 * or an error into one string, so a single comparison covers both outcomes, while Encode compares
 * the percent-encoded result directly.
 */
#include <gtest/gtest.h>

#include "NorixLib/net/Url.h"

using Norix::String;

TEST(Url, Parse) {
    // Port 99999 exceeds 65535, so http falls back to its default 80, while gopher has no default
    // and yields the error unless a usable port such as 70 is given.
    struct Case {
        const char16_t* url;
        const char* expected; // protocol|host|port|path|query, or the error text
    } cases[] = {
        {u"HTTP://Example.COM:8080/a/b/?x=1", "http|example.com|8080|a/b/|x=1"},
        {u"https://host", "https|host|443||"},
        {u"ftp://host?q", "ftp|host|21||q"},
        {u"http://host:99999/x", "http|host|80|x|"},
        {u"gopher://host:99999", "Cannot determine port number for protocol 'gopher'"},
        {u"gopher://host:70", "gopher|host|70||"},
        {u"http://host/", "http|host|80||"}, // the root path
        {u"http://host:81/?q", "http|host|81||q"},
        {u"http://host/a#top", "Malformed URL"},
        {u"http://host//a", "Malformed URL"},
        {u"http://user@host/", "Malformed URL"},
        {u"http://[::1]/", "Malformed URL"},
        {u"", "Malformed URL"},
    };
    for (const Case& c : cases) {
        Norix::Expected<Norix::ParsedUrl, String> url = Norix::parseUrl(String(c.url));
        std::string got = url ? url->protocol.toStdString() + "|" + url->host.toStdString() + "|" +
                                    std::to_string(url->port) + "|" + url->path.toStdString() + "|" +
                                    url->query.toStdString()
                              : url.error().toStdString();
        EXPECT_EQ(got, c.expected) << String(c.url).toStdString();
    }
}

TEST(Url, Encode) {
    // U+00E9 is two bytes in UTF-8, c3 and a9, so it becomes two escapes; the hexadecimal digits
    // are expected in lower case.
    EXPECT_EQ(Norix::urlEncode(u"a b/\u00e9", {}).toStdString(), "a%20b%2f%c3%a9");
    EXPECT_EQ(Norix::urlEncode(u"a b/\u00e9", Norix::UrlEncode::SpaceAsPlus).toStdString(), "a+b%2f%c3%a9");
    EXPECT_EQ(Norix::urlEncode(u"-._~*", {}).toStdString(), "-._~%2a");
    EXPECT_EQ(Norix::urlEncode(u"", {}).toStdString(), "");
}
