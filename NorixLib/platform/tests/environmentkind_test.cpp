// The environment kind from its registry value and access codes, on a
// temporary store.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "NorixLib/common/Environment.h"
#include "NorixLib/platform/Registry.h"

using namespace Norix;
namespace Registry = Norix::WinApi::Registry;

namespace {

class EnvironmentKindTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/norix_envkind_XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        m_root = name;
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
    for (const int32_t other : {0, 1, 2, 57, 7305, -58}) {
        ASSERT_TRUE(setCode(other));
        EXPECT_EQ(Detail::queryEnvironmentKind(), 0) << other;
    }
    // A text holding the code is a value of another type.
    ASSERT_TRUE(Registry::setValue(m_key, m_value, String(u"58")));
    EXPECT_EQ(Detail::queryEnvironmentKind(), 0);
}

TEST_F(EnvironmentKindTest, CodesAreSettingsOfTheKey) {
    ASSERT_TRUE(Registry::setValue(m_key, String(u"DevelopmentAccessCode"), int32_t(4242)));
    ASSERT_TRUE(setCode(58));
    EXPECT_EQ(Detail::queryEnvironmentKind(), 0); // the default code no longer opens it
    ASSERT_TRUE(setCode(4242));
    EXPECT_EQ(Detail::queryEnvironmentKind(), 2);
    ::setenv("NORIX_ENVIRONMENT_KIND", "7306", 1); // the variable replaces the value
    EXPECT_EQ(Detail::queryEnvironmentKind(), 1);
    ::setenv("NORIX_ENVIRONMENT_KIND", "2", 1); // a kind number is no code
    EXPECT_EQ(Detail::queryEnvironmentKind(), 0);
    ::unsetenv("NORIX_ENVIRONMENT_KIND");
}
