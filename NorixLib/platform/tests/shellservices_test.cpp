#include <cstdio>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "NorixLib/platform/ShellServices.h"

using namespace Norix;

TEST(ShellServices, RefusedTargets) {
    for (const char16_t* url : {u"file:///etc/passwd", u"javascript:alert(1)", u"ftp://example.org", u"", u"--help",
                                u"http://a b", u"http://", u"http:///path", u"https://a\u0001b"}) {
        EXPECT_FALSE(openInBrowser(String(url)).hasValue()) << String(url).toStdString();
    }
    EXPECT_FALSE(openFileUi(String(u"/nonexistent/norix/file")).hasValue());
    EXPECT_FALSE(openFolderUi(String(u"/etc/hostname")).hasValue()); // a file, not a folder
    EXPECT_FALSE(run(String(u"/etc/hostname"), String(u"runas")).hasValue());
}

TEST(ShellServices, ColourOnlyOnATerminal) {
    // Standard output redirected into a file gets no escape.
    char name[] = "/tmp/norix_colour_XXXXXX";
    const int file = ::mkstemp(name);
    std::fflush(stdout);
    const int saved = ::dup(1);
    ::dup2(file, 1);
    setConsoleColor(ConsoleColor::Red);
    std::fputs("text", stdout);
    setConsoleColor(ConsoleColor::Default);
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    char buffer[64] = {};
    const ssize_t n = ::pread(file, buffer, sizeof buffer - 1, 0);
    ::close(file);
    std::remove(name);
    EXPECT_EQ(std::string(buffer, size_t(n > 0 ? n : 0)), "text");
    EXPECT_STREQ(consoleColorEscape(ConsoleColor::Red), "\x1b[31m");
}
