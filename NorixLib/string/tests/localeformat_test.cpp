// Display formatting in the user's locale: digit grouping, thousands
// separator and decimal comma. Each locale runs in a fresh child process (the
// library reads the user's locale once per process), built with localedef
// into a folder of the test's own from the system's locale sources; without
// those sources the test skips.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

#include "NorixLib/string/String.h"
#include "NorixLib/string/StringBuilder.h"
#include "NorixLib/string/StringUtils.h"

using namespace Norix;

namespace {

std::string s8(const String& text) { return text.toStdString(); }

/// Builds `name` (for example "de_DE") with UTF-8 below `folder`; false when
/// the system has no source for it or localedef fails.
bool buildLocale(const std::filesystem::path& folder, const std::string& name) {
    if (!std::filesystem::exists("/usr/share/i18n/locales/" + name)) {
        return false;
    }
    const std::string command = "localedef -i " + name + " -f UTF-8 '" + (folder / (name + ".UTF-8")).string() +
                                "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

struct Expectation {
    const char* locale;
    const char* decimals;      ///< getFormatted(1234567.891, 2)
    const char* trimmed;       ///< getFormattedWithoutTrailingZeros(2.5, 2)
    const char* grouped;       ///< getFormatted(uint64_t(1234567))
    const char* machine;       ///< StringBuilder of 1234.5: never localised
};

void checkInChild(const Expectation& e) {
    std::string failures;
    const auto check = [&](const char* what, const std::string& got, const char* want) {
        if (got != want) {
            failures += std::string(what) + ": got '" + got + "', want '" + want + "'\n";
        }
    };
    check("decimals", s8(Str::getFormatted(1234567.891, 2)), e.decimals);
    check("trimmed", s8(Str::getFormattedWithoutTrailingZeros(2.5, 2)), e.trimmed);
    check("grouped", s8(Str::getFormatted(uint64_t(1234567))), e.grouped);
    check("millions", s8(Str::getFormatted(uint64_t(123456789))), "123 M");
    check("machine", s8(StringBuilder().append(1234.5).str()), e.machine);
    std::fputs(failures.c_str(), stderr);
    std::_Exit(failures.empty() ? 0 : 1);
}

class LocaleFormatting : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process reads the locale anew
    }
    void TearDown() override {
        if (!m_folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_folder, ignored);
        }
        ::unsetenv("LOCPATH");
        ::unsetenv("LC_ALL");
    }
    std::filesystem::path m_folder;
};

TEST_F(LocaleFormatting, GroupingAndDecimalComma) {
    // The child runs this test again from the start: it finds the locale it
    // is to use in the environment and checks there.
    if (const char* wanted = std::getenv("NORIX_TEST_LOCALE")) {
        for (const Expectation& e : {Expectation{"en_US", "1,234,567.89", "2.5", "1,234,567", "1234.5"},
                                     Expectation{"de_DE", "1.234.567,89", "2,5", "1.234.567", "1234.5"}}) {
            if (std::string(wanted) == e.locale) {
                checkInChild(e);
            }
        }
        std::_Exit(2);
    }
    m_folder = std::filesystem::temp_directory_path() / ("norix_locales_" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_folder);
    int ran = 0;
    for (const char* name : {"en_US", "de_DE"}) {
        if (!buildLocale(m_folder, name)) {
            continue;
        }
        ::setenv("LOCPATH", m_folder.c_str(), 1);
        ::setenv("LC_ALL", (std::string(name) + ".UTF-8").c_str(), 1);
        ::setenv("NORIX_TEST_LOCALE", name, 1);
        EXPECT_EXIT(std::_Exit(3), ::testing::ExitedWithCode(0), "") << name;
        ::unsetenv("NORIX_TEST_LOCALE");
        ++ran;
    }
    if (ran == 0) {
        GTEST_SKIP() << "no locale sources (the locales package) or no localedef";
    }
}

} // namespace
