// The environment kind from its registry value and access codes, on a
// temporary store.
#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "NorixLib/common/Environment.h"
#include "NorixLib/platform/Registry.h"

using namespace Norix;
namespace Registry = Norix::WinApi::Registry;

namespace {

// Each test runs against its own store folder. The key path and value name come from the library's
// settings, so the tests write exactly where the query reads.
class EnvironmentKindTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X characters, so this must be a writable
        // array and not a pointer to a literal.
        char name[] = "/tmp/norix_envkind_XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        m_root = name;
        // Set before the first createKey, so that the keys made below land in the temporary
        // folder.
        Registry::setStoreRoot(m_root);
        ::unsetenv("NORIX_ENVIRONMENT_KIND");
        const Detail::EnvironmentKindSettings settings = Detail::readEnvironmentKindSettings();
        m_key = settings.keyPath;
        m_value = settings.valueName;
        // Make the key and the keys above it.
        std::string path;
        for (const std::string& part : {std::string("HKEY_CURRENT_USER"), std::string("Software"),
                                        std::string("NorixLib")}) {
            path += (path.empty() ? "" : "/") + part;
            // The path grows by one part per pass. The first pass holds only HKEY_CURRENT_USER,
            // has no slash and creates nothing; the next two create Software and then
            // Software/NorixLib below it.
            if (path.find('/') != std::string::npos) {
                Registry::createKey(String::fromUtf8(path.c_str(), '?'));
            }
        }
    }
    void TearDown() override {
        Registry::setStoreRoot("");
        const std::string command = "rm -rf '" + m_root + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    bool setCode(int32_t code) { return Registry::setValue(m_key, m_value, code); }

    std::string m_root;
    String m_key;
    String m_value;
};

} // namespace

TEST_F(EnvironmentKindTest, BuildDefaults) {
    const Detail::EnvironmentKindSettings settings = Detail::readEnvironmentKindSettings();
    EXPECT_EQ(settings.keyPath.toStdString(), "HKEY_CURRENT_USER/Software/NorixLib");
    EXPECT_EQ(settings.expertCode, 7306);
    EXPECT_EQ(settings.developmentCode, 58);
}

TEST_F(EnvironmentKindTest, CodesGiveKinds) {
    EXPECT_EQ(Detail::queryEnvironmentKind(), 0); // no value
    ASSERT_TRUE(setCode(7306));
    EXPECT_EQ(Detail::queryEnvironmentKind(), 1);
    ASSERT_TRUE(setCode(58));
    EXPECT_EQ(Detail::queryEnvironmentKind(), 2);
    // Near misses: 0, 1 and 2 are results of the query and not codes, 57 and 7305 lie one below a
    // code, and -58 has the wrong sign. The first pass follows a stored 58, so it also shows that
    // the value is read anew.
    for (const int32_t other : {0, 1, 2, 57, 7305, -58}) {
        ASSERT_TRUE(setCode(other));
        EXPECT_EQ(Detail::queryEnvironmentKind(), 0) << other;
    }
    // A text holding the code is a value of another type.
    ASSERT_TRUE(Registry::setValue(m_key, m_value, String(u"58")));
    EXPECT_EQ(Detail::queryEnvironmentKind(), 0);
}

// Only the one value decides: values beside it named after the codes and
// the process environment change nothing.
TEST_F(EnvironmentKindTest, OnlyTheValueDecides) {
    // The same number goes into the neighbour and into the deciding value. If the neighbour could
    // replace the built-in code, the query would give 2.
    ASSERT_TRUE(Registry::setValue(m_key, String(u"DevelopmentAccessCode"), int32_t(4242)));
    ASSERT_TRUE(setCode(4242));
    EXPECT_EQ(Detail::queryEnvironmentKind(), 0);
    ASSERT_TRUE(setCode(58));
    ::setenv("NORIX_ENVIRONMENT_KIND", "7306", 1);
    // The variable's 7306 would give 1, so 2 proves that the stored 58 decided.
    EXPECT_EQ(Detail::queryEnvironmentKind(), 2);
    ::unsetenv("NORIX_ENVIRONMENT_KIND");
}

// The key path and the value name are not held as plain text in the library.
TEST_F(EnvironmentKindTest, WhereTheValueLivesIsScrambledInTheLibrary) {
    Dl_info info{};
    // dladdr finds the loaded file that contains the function's address; it returns 0 on failure.
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&Detail::readEnvironmentKindSettings), &info), 0);
    std::ifstream file(info.dli_fname, std::ios::binary);
    ASSERT_TRUE(file) << info.dli_fname;
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // An empty or cut-off read would let the searches below pass without proving anything.
    ASSERT_GT(bytes.size(), 1000u);
    const std::string key = m_key.toStdString();
    EXPECT_EQ(key, "HKEY_CURRENT_USER/Software/NorixLib");
    // The search starts at the first slash, so the path is found whatever root name precedes it.
    EXPECT_EQ(bytes.find(key.substr(key.find('/'))), std::string::npos) << info.dli_fname;
    const std::string value = m_value.toStdString();
    EXPECT_EQ(value, "EnvironmentKind");
    // The zero bytes on both sides limit the match to a whole C string; longer names such as
    // readEnvironmentKindSettings contain the same word and must not count.
    EXPECT_EQ(bytes.find(std::string(1, '\0') + value + std::string(1, '\0')), std::string::npos);
}
