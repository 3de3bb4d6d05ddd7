#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "NorixLib/ui/ExternalWebBrowser.h"

namespace {

using Norix::ExternalWebBrowser;
namespace fs = std::filesystem;

TEST(ExternalWebBrowser, OnlyHttpAndHttpsAddressesOpen) {
    for (const char* good : {"http://example.org/", "HTTPS://127.0.0.1:8080/a?b=c", "https://host"}) {
        EXPECT_TRUE(ExternalWebBrowser::isOpenableAddress(good)) << good;
    }
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "ftp://host/", "http:///path",
                            "http://host/ --allow-insecure-localhost", "--new-window", "", "http://a\nb"}) {
        EXPECT_FALSE(ExternalWebBrowser::isOpenableAddress(bad)) << bad;
    }
}

TEST(ExternalWebBrowser, BrowserArgumentsTurnOffNoChecksAndKeepTheAddressWhole) {
    const std::string address = "http://127.0.0.1/?q=a --disable-web-security";
    for (auto kind : {ExternalWebBrowser::BrowserKind::Chrome, ExternalWebBrowser::BrowserKind::Firefox,
                      ExternalWebBrowser::BrowserKind::Opera}) {
        auto arguments = ExternalWebBrowser::browserArguments(kind, "/p", address, address);
        for (const std::string& argument : arguments) {
            EXPECT_EQ(argument.find("insecure"), std::string::npos);
        }
        const bool whole = std::count(arguments.begin(), arguments.end(), address) == 1 ||
                           std::count(arguments.begin(), arguments.end(), "--app=" + address) == 1;
        EXPECT_TRUE(whole);
    }
}

/// A stand-in opener on PATH that records its arguments and open descriptors.
struct FakeOpener : ::testing::Test {
    fs::path folder = fs::temp_directory_path() / ("norix_opener_" + std::to_string(::getpid()));
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";

    void SetUp() override {
        fs::create_directories(folder);
        std::ofstream script(folder / "xdg-open");
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << (folder / "args").string()
               << "\"\nls /proc/$$/fd > \"" << (folder / "fds").string() << "\"\n";
        script.close();
        fs::permissions(folder / "xdg-open", fs::perms::owner_all);
        ::setenv("PATH", (folder.string() + ":" + oldPath).c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", oldPath.c_str(), 1);
        fs::remove_all(folder);
    }
    std::string read(const char* name) {
        std::ifstream in(folder / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(FakeOpener, TheAddressIsOneArgumentAndNoDescriptorIsInherited) {
    int leaked = ::open("/dev/null", O_RDONLY); // without close-on-exec
    ASSERT_GE(leaked, 3);
    ExternalWebBrowser browser(u"http://127.0.0.1/page?x=1&y=--flag=2", u"", u"norix");
    EXPECT_TRUE(browser.show());
    EXPECT_EQ(read("args"), "http://127.0.0.1/page?x=1&y=--flag=2\n");
    std::stringstream fds(read("fds"));
    std::string fd;
    while (fds >> fd) {
        EXPECT_NE(fd, std::to_string(leaked)) << "descriptor inherited";
    }
    ::close(leaked);

    ExternalWebBrowser refused(u"file:///etc/passwd", u"", u"norix");
    fs::remove(folder / "args");
    EXPECT_FALSE(refused.show());
    EXPECT_FALSE(fs::exists(folder / "args"));
}

} // namespace
