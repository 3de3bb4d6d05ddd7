/*
 * Checks which addresses may be opened, which arguments a browser gets and which program is chosen
 * to start. The fixture points PATH at a folder of shell scripts that write down how they were
 * called, and the registry store at the same temporary folder, so a start is judged by the files
 * it leaves behind. PATH and the store root belong to the whole process, so these tests cannot run
 * at the same time in one process.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "NorixLib/platform/Registry.h"
#include "NorixLib/ui/ExternalWebBrowser.h"

namespace {

using Norix::ExternalWebBrowser;
namespace fs = std::filesystem;

TEST(ExternalWebBrowser, OnlyHttpAndHttpsAddressesOpen) {
    // The scheme is matched without regard to case, and a port, a query or a missing path is
    // accepted.
    for (const char* good : {"http://example.org/", "HTTPS://127.0.0.1:8080/a?b=c", "https://host"}) {
        EXPECT_TRUE(ExternalWebBrowser::isOpenableAddress(good)) << good;
    }
    // Besides other schemes, these cover an empty host, a bare switch, a space with a switch after
    // it and a line break.
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "ftp://host/", "http:///path",
                            "http://host/ --allow-insecure-localhost", "--new-window", "", "http://a\nb"}) {
        EXPECT_FALSE(ExternalWebBrowser::isOpenableAddress(bad)) << bad;
    }
}

TEST(ExternalWebBrowser, BrowserArgumentsTurnOffNoChecksAndKeepTheAddressWhole) {
    // The space and the switch are there on purpose: split at the space, the address would hand
    // the browser an extra option.
    const std::string address = "http://127.0.0.1/?q=a --disable-web-security";
    for (auto kind : {ExternalWebBrowser::BrowserKind::Chrome, ExternalWebBrowser::BrowserKind::Firefox,
                      ExternalWebBrowser::BrowserKind::Opera}) {
        auto arguments = ExternalWebBrowser::browserArguments(kind, "/p", address, address);
        for (const std::string& argument : arguments) {
            EXPECT_EQ(argument.find("insecure"), std::string::npos);
        }
        // Whole means one list element that is either the address itself or the address behind
        // --app=, the form used for application mode.
        const bool whole = std::count(arguments.begin(), arguments.end(), address) == 1 ||
                           std::count(arguments.begin(), arguments.end(), "--app=" + address) == 1;
        EXPECT_TRUE(whole);
    }
}

/// A stand-in opener on PATH that records its arguments and open descriptors.
struct FakeOpener : ::testing::Test {
    // The process id keeps test processes that run side by side out of each other's folders.
    fs::path folder = fs::temp_directory_path() / ("norix_opener_" + std::to_string(::getpid()));
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";

    void SetUp() override {
        fs::create_directories(folder / "bin");
        addProgram("xdg-open", "args");
        // Only the stand-ins: a browser installed on this machine is never started.
        ::setenv("PATH", (folder / "bin").c_str(), 1);
        Norix::WinApi::Registry::setStoreRoot((folder / "registry").string());
    }
    void TearDown() override {
        Norix::WinApi::Registry::setStoreRoot("");
        ::setenv("PATH", oldPath.c_str(), 1);
        fs::remove_all(folder);
    }
    /// A program that writes its arguments, one a line, and its open descriptors.
    void addProgram(const char* name, const char* record) {
        const fs::path program = folder / "bin" / name;
        std::ofstream script(program);
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << (folder / record).string()
               << ".part\"\n/bin/ls /proc/$$/fd > \"" << (folder / "fds").string() << "\"\n/bin/mv \"" << (folder / record).string()
               << ".part\" \"" << (folder / record).string() << "\"\n";
        // Closed before use: the text must be flushed, and Linux refuses to execute a file that is
        // still open for writing.
        script.close();
        fs::permissions(program, fs::perms::owner_all);
    }
    /// Waits (bounded) for a record a detached browser start writes.
    bool appears(const char* name) {
        // 200 waits of 25 ms, so at most about 5 seconds.
        for (int i = 0; i < 200 && !fs::exists(folder / name); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        return fs::exists(folder / name);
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
    // 0 to 2 are the standard streams, which the child has open anyway; one of those numbers would
    // make the check below meaningless.
    ASSERT_GE(leaked, 3);
    ExternalWebBrowser browser(u"http://127.0.0.1/page?x=1&y=--flag=2", u"", u"norix");
    EXPECT_TRUE(browser.show());
    // Read without waiting: the test relies on the opener having finished when show() returns,
    // unlike the detached browser starts further down.
    EXPECT_EQ(read("args"), "http://127.0.0.1/page?x=1&y=--flag=2\n");
    std::stringstream fds(read("fds"));
    std::string fd;
    while (fds >> fd) {
        EXPECT_NE(fd, std::to_string(leaked)) << "descriptor inherited";
    }
    ::close(leaked);

    ExternalWebBrowser refused(u"file:///etc/passwd", u"", u"norix");
    // The first start left this record; with it gone, a new one would prove that the refused
    // address was passed on.
    fs::remove(folder / "args");
    EXPECT_FALSE(refused.show());
    EXPECT_FALSE(fs::exists(folder / "args"));
}

TEST(ExternalWebBrowser, DefaultBrowserIdentifiers) {
    using Kind = ExternalWebBrowser::BrowserKind;
    // A suffix after FirefoxURL does no harm, an identifier with both ChromeHTML and Opera in it
    // counts as Chrome, and an unknown one gives no kind.
    const std::pair<const char*, std::optional<Kind>> cases[] = {
        {"ChromeHTML", Kind::Chrome},          {"MSEdgeHTM", Kind::Edge},       {"FirefoxURL-308046B0AF4A39CB", Kind::Firefox},
        {"OperaStable", Kind::Opera},          {"ChromeHTML.Opera", Kind::Chrome}, {"IE.HTTP", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [identifier, kind] : cases) {
        EXPECT_EQ(ExternalWebBrowser::browserKindOfIdentifier(identifier), kind) << identifier;
    }
}

TEST_F(FakeOpener, InstalledBrowsersComeBeforeTheOpenerAChromiumDefaultFirst) {
    addProgram("google-chrome", "chrome");
    ::unsetenv("LOCALAPPDATA");
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    const Norix::String key(ExternalWebBrowser::kDefaultBrowserKey), value(ExternalWebBrowser::kDefaultBrowserValue);
    namespace Registry = Norix::WinApi::Registry;
    ExternalWebBrowser browser(u"http://127.0.0.1/page", u"http://127.0.0.1/app", u"norix");

    const std::string root = "HKEY_CURRENT_USER\\";
    // Cuts off the 18 characters of the root name and its backslash, as the sub key is created
    // relative to the root.
    const std::string sub = key.toStdString().substr(root.size());
    ASSERT_TRUE(Registry::rootKey(Norix::String(u"HKEY_CURRENT_USER"))
                    ->createSubKey(Norix::String::fromUtf8(sub.c_str(), '?')).hasValue());
    // The key exists by now but has no value yet, which must read as no default.
    EXPECT_FALSE(ExternalWebBrowser::defaultBrowserKind());

    // Firefox as the default: the list is tried in its order (Edge, Chrome,
    // Firefox, Opera) before the opener, so Chrome starts, still in
    // application mode, and Firefox is never asked.
    addProgram("firefox", "firefox");
    ASSERT_TRUE(Registry::setValue(key, value, Norix::String(u"FirefoxURL-308046B0AF4A39CB")));
    EXPECT_EQ(ExternalWebBrowser::defaultBrowserKind(), ExternalWebBrowser::BrowserKind::Firefox);
    EXPECT_TRUE(browser.show());
    // Waiting for Chrome's record first gives the absence checks below their meaning, since the
    // start is detached.
    ASSERT_TRUE(appears("chrome"));
    EXPECT_FALSE(fs::exists(folder / "args"));
    EXPECT_FALSE(fs::exists(folder / "firefox"));

    // Without this, the next wait would be satisfied by the record of the previous start.
    fs::remove(folder / "chrome");
    ASSERT_TRUE(Registry::setValue(key, value, Norix::String(u"ChromeHTML")));
    EXPECT_TRUE(browser.show());
    ASSERT_TRUE(appears("chrome"));
    EXPECT_FALSE(fs::exists(folder / "args"));
    const std::string arguments = read("chrome");
    // The line breaks on both sides ask for a whole argument, not a part of a longer one.
    EXPECT_NE(arguments.find("\n--app=http://127.0.0.1/app\n"), std::string::npos) << arguments;
    // The trailing slash asks for a profile folder below IrrinRenderer, not that folder itself.
    EXPECT_NE(arguments.find("--user-data-dir=" + (folder / "data" / "IrrinRenderer").string() + "/"),
              std::string::npos)
        << arguments;

    // Without Edge and Chrome, Firefox comes next, with the page in a new window.
    fs::remove(folder / "bin" / "google-chrome");
    // The registry still names Chrome, so this also shows that a default which is not installed is
    // passed over.
    EXPECT_TRUE(browser.show());
    ASSERT_TRUE(appears("firefox"));
    EXPECT_FALSE(fs::exists(folder / "args"));
    EXPECT_NE(read("firefox").find("\n--new-window\nhttp://127.0.0.1/page\n"), std::string::npos) << read("firefox");
    ::unsetenv("XDG_DATA_HOME");
}

} // namespace
