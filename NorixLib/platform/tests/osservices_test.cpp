/*
 * Checks environment lookup, opening a folder, popup menus and the low-memory watcher. It feeds
 * them a real environment variable, a menu presenter made of a lambda, and a temporary file laid
 * out like the kernel's memory figures. The variable and the presenter belong to the whole
 * process, so the tests that set them also take them away again.
 */
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "NorixLib/platform/LowSystemMemoryChecker.h"
#include "NorixLib/platform/OsServices.h"
#include "NorixLib/platform/WinApiHelpers.h"

using namespace Norix;

TEST(OsServices, EnvironmentVariables) {
    ::setenv("NORIX_TEST_VALUE", "a=b c", 1);
    EXPECT_EQ(getEnvironmentVariable(String(u"NORIX_TEST_VALUE"))->toStdString(), "a=b c");
    ::setenv("NORIX_TEST_VALUE", "", 1);
    EXPECT_FALSE(getEnvironmentVariable(String(u"NORIX_TEST_VALUE")).hasValue()); // empty is as unset
    ::unsetenv("NORIX_TEST_VALUE");
    EXPECT_FALSE(getEnvironmentVariable(String(u"NORIX_TEST_VALUE")).hasValue());
    EXPECT_FALSE(getEnvironmentVariable(String()).hasValue());
    // A name with "=" names no variable: the lookup must not answer with the
    // tail of another one's value.
    ::setenv("NORIX_TEST_VALUE", "b=c", 1);
    EXPECT_FALSE(getEnvironmentVariable(String(u"NORIX_TEST_VALUE=b")).hasValue());
    // A value and its terminating NUL fit in 32767 characters, or nothing comes back.
    const std::string longest(32766, 'x');
    ::setenv("NORIX_TEST_VALUE", longest.c_str(), 1);
    EXPECT_EQ(getEnvironmentVariable(String(u"NORIX_TEST_VALUE"))->size(), 32766);
    // With its NUL, 32766 characters take exactly 32767 and fit; 32767 characters would need
    // 32768, the first length to be refused. A value too long is dropped whole, not cut.
    for (size_t length : {size_t(32767), size_t(40000)}) {
        const std::string tooLong(length, 'x');
        ::setenv("NORIX_TEST_VALUE", tooLong.c_str(), 1);
        EXPECT_FALSE(getEnvironmentVariable(String(u"NORIX_TEST_VALUE")).hasValue()) << length;
    }
    ::unsetenv("NORIX_TEST_VALUE");
    EXPECT_FALSE(openFileInFolder(String(u"/nonexistent/norix/file")));
}

TEST(OsServices, PopupMenusThroughThePresenter) {
    std::vector<bool> shownEnabled;
    int pick = 2;
    // Both locals are captured by reference, so a later change of `pick` steers this same
    // presenter, and `shownEnabled` holds the lines of the latest menu only.
    WinApi::setMenuPresenter([&](const std::vector<WinApi::MenuOption>& options, WinApi::WindowHandle) {
        shownEnabled.clear();
        for (const WinApi::MenuOption& option : options) {
            shownEnabled.push_back(option.enabled);
        }
        return Optional<int>(pick);
    });
    const String items[] = {String(u"a"), String(u"b"), String(u"c")};
    EXPECT_EQ(*doPopupMenu(ArrayView<const String>(items), nullptr), 2);

    int called = 0;
    // A line whose function is empty is shown disabled, which is why "greyed" arrives as false.
    const std::pair<String, Function<void()>> actions[] = {
        {String(u"run"), [&] { ++called; }}, {String(u"greyed"), Function<void()>()}};
    pick = 0;
    EXPECT_TRUE(doPopupMenu(ArrayView<const std::pair<String, Function<void()>>>(actions), nullptr));
    EXPECT_EQ(called, 1);
    EXPECT_EQ(shownEnabled, (std::vector<bool>{true, false}));
    pick = 1; // a disabled line cannot be chosen
    EXPECT_FALSE(doPopupMenu(ArrayView<const std::pair<String, Function<void()>>>(actions), nullptr));
    EXPECT_EQ(called, 1);

    WinApi::setMenuPresenter({}); // no presenter: dismissed
    EXPECT_FALSE(doPopupMenu(ArrayView<const String>(items), nullptr).hasValue());
}

namespace {
// Atomic because the checker calls back while the test thread sleeps and reads the count.
std::atomic<int> g_lowMemoryCalls{0};
void onLowMemory() { ++g_lowMemoryCalls; }
} // namespace

TEST(OsServices, LowMemoryCheckerCallsWhileLow) {
    char name[] = "/tmp/norix_meminfo_XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // The stream is a temporary, so the file is truncated, written and closed by the end of the
    // statement, before the next check reads it.
    const auto writeFigures = [&](int availableKib) {
        std::ofstream(name) << "MemTotal:       16000000 kB\nMemFree:  1 kB\nMemAvailable:   " << availableKib
                            << " kB\n";
    };
    // 8000000 kB is well above 16000000 / 128 = 125000 kB, so this is not low.
    writeFigures(8000000);
    EXPECT_FALSE(LowSystemMemoryChecker::isMemoryLow(name));
    {
        LowSystemMemoryChecker checker(5, name, 2);
        checker.start(&onLowMemory);
        const auto start = std::chrono::steady_clock::now();
        checker.stop(); // promptly, and without a call while memory is not low
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_EQ(g_lowMemoryCalls.load(), 0);

        writeFigures(1000); // below 16000000 / 128 kB
        EXPECT_TRUE(LowSystemMemoryChecker::isMemoryLow(name));
        checker.start(&onLowMemory);
        // Leaves at the third call, and gives up after 2000 sleeps if the calls do not come.
        for (int i = 0; i < 2000 && g_lowMemoryCalls < 3; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_GE(g_lowMemoryCalls.load(), 3); // once per period while low
        checker.start(nullptr);                // stops
        // The count is taken after the stop has returned; a call made later would show as a
        // difference.
        const int calls = g_lowMemoryCalls.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(g_lowMemoryCalls.load(), calls);
    }
    std::remove(name);
}
