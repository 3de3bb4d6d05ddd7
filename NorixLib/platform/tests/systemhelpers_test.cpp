/*
 * Runs the configuration readers, module lookups, clock and throwUnexpected on inputs with known
 * answers. The registry test points the store at a temporary folder, and the April test sets an
 * environment variable. Both settings belong to the whole process, so each test resets its own
 * before it ends.
 */
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/Path.h"
#include "NorixLib/platform/Registry.h"
#include "NorixLib/platform/SystemHelpers.h"
#include "NorixLib/string/StringUtils.h"

using namespace Norix;

TEST(SystemHelpers, ConfigurationValuesFromTheRegistry) {
    // mkdtemp replaces the X characters in place, so the name has to be a writable array, not a
    // pointer to a literal.
    char name[] = "/tmp/norix_config_XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    WinApi::Registry::setStoreRoot(name);
    EXPECT_FALSE(readConfigurationInt(String(u"Threads")).hasValue()); // no key
    ASSERT_TRUE(WinApi::Registry::createKey(String(u"HKEY_LOCAL_MACHINE/SOFTWARE")).hasValue());
    ASSERT_TRUE(WinApi::Registry::createKey(String(kConfigurationKey)).hasValue());
    ASSERT_TRUE(WinApi::Registry::setValue(String(kConfigurationKey), String(u"Threads"), int32_t(12)));
    ASSERT_TRUE(WinApi::Registry::setValue(String(kConfigurationKey), String(u"Root"), String(u"/opt/r")));
    EXPECT_EQ(*readConfigurationInt(String(u"Threads")), 12);
    EXPECT_EQ(readConfigurationString(String(u"Root"))->toStdString(), "/opt/r");
    EXPECT_FALSE(readConfigurationInt(String(u"Root")).hasValue()); // a text, not a number
    EXPECT_FALSE(readConfigurationInt(String(u"Missing")).hasValue());
    WinApi::Registry::setStoreRoot("");
    EXPECT_EQ(std::system((std::string("rm -rf '") + name + "'").c_str()), 0);
}

TEST(SystemHelpers, ModulesAndClock) {
    const Io::Path exe = getExecutableFilePath();
    // This is the file name of the test program itself, so renaming the build target breaks this
    // check.
    EXPECT_EQ(String(exe.fileName()).toStdString(), "norix_systemhelpers_test");
    // An address of the library lies in the library, one of this test in the executable.
    EXPECT_NE(getModuleFilePath(reinterpret_cast<const void*>(&clockInMilliseconds)).genericStr().toStdString().find(
                  "libNorixLib"),
              std::string::npos);
    // Static, because a stack variable would lie in no module's image.
    static int local = 0;
    EXPECT_EQ(getModuleFilePath(&local), exe);
    EXPECT_NE(getModuleBaseAddress(&local), nullptr);
    EXPECT_TRUE(getModuleFilePath(nullptr).genericStr().isEmpty());
    EXPECT_EQ(getModuleBaseAddress(nullptr), nullptr);

    const int64_t before = clockInMilliseconds();
    // Two calls can fall within the same millisecond, so equal values are allowed.
    EXPECT_GE(clockInMilliseconds(), before);
    // 1970 had 365 days, so this is 1971-01-01. tm_year counts from 1900, giving 71, and tm_yday
    // counts from 0.
    const std::tm utc = convertToUtcCalendarTime(86400 * 365);
    EXPECT_EQ(utc.tm_year, 71);
    EXPECT_EQ(utc.tm_yday, 0);
}

TEST(SystemHelpers, AprilFools) {
    const int64_t firstOfApril = 1775001600; // 2026-04-01 00:00 UTC
    const int64_t secondOfApril = firstOfApril + 86400;
    ::unsetenv("NorixAprilFools");
    EXPECT_TRUE(Detail::isAprilsFoolsDayAt(firstOfApril));
    EXPECT_FALSE(Detail::isAprilsFoolsDayAt(secondOfApril));
    ::setenv("NorixAprilFools", "1", 1);
    // The variable set to "1" makes 2 April count as well; the text "yes" below does not.
    EXPECT_TRUE(Detail::isAprilsFoolsDayAt(secondOfApril));
    ::setenv("NorixAprilFools", "yes", 1);
    EXPECT_FALSE(Detail::isAprilsFoolsDayAt(secondOfApril));
    ::unsetenv("NorixAprilFools");
}

TEST(SystemHelpers, ThrowUnexpectedRethrows) {
    const std::exception_ptr held = std::make_exception_ptr(std::runtime_error("kept"));
    // The held exception must come out with its own type, not wrapped in another.
    EXPECT_THROW(Detail::throwUnexpected(held), std::runtime_error);
    // Any other arguments stop; a single text stays the message form.
    const auto stopText = [](auto&&... args) {
        try {
            Detail::throwUnexpected(std::forward<decltype(args)>(args)...);
        } catch (const Exception& e) {
            return std::string(e.what());
        }
        // Reached only when nothing was thrown; the empty text then fails the comparison.
        return std::string();
    };
    EXPECT_EQ(stopText(), "NORIX_STOP @ NorixLibMisc(60)");
    EXPECT_EQ(stopText(42, "x"), "NORIX_STOP @ NorixLibMisc(60)");
    EXPECT_EQ(stopText(3.5), "NORIX_STOP @ NorixLibMisc(60)");
    EXPECT_EQ(stopText(String(u"plain message")), "plain message");
}
