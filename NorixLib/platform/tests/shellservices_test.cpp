/*
 * Checks that openInBrowser, openFileUi and openFolderUi return false for URLs with a wrong scheme
 * or form, for a missing file and for a file given as a folder.
 */
#include <gtest/gtest.h>

#include "NorixLib/platform/ShellServices.h"

using namespace Norix;

TEST(ShellServices, RefusedTargets) {
    for (const char16_t* url : {u"file:///etc/passwd", u"javascript:alert(1)", u"ftp://example.org", u"", u"--help",
                                u"http://a b", u"http://", u"http:///path", u"https://a\u0001b"}) {
        EXPECT_FALSE(openInBrowser(String(url))) << String(url).toStdString();
    }
    EXPECT_FALSE(openFileUi(String(u"/nonexistent/norix/file")));
    EXPECT_FALSE(openFolderUi(String(u"/etc/hostname"))); // a file, not a folder
}
