#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "NorixLib/io/StandardPaths.h"

using namespace Norix;
using namespace Norix::Io;
namespace SP = Norix::Io::StandardPaths;

namespace {
/// Sets or clears a variable for one scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old, m_had = true;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedVariable() { m_had ? ::setenv(m_name, m_old.c_str(), 1) : ::unsetenv(m_name); }

private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};
std::string s(const Path& path) { return path.genericStr().toStdString(); }
} // namespace

TEST(StandardPaths, FoldersFromTheEnvironment) {
    ScopedVariable local("LOCALAPPDATA", nullptr), xdg("XDG_DATA_HOME", nullptr), home("HOME", nullptr);
    EXPECT_FALSE(SP::userApplicationData());
    EXPECT_EQ(SP::userApplicationPreferences().error().toStdString(), "Failed to retrieve path to application data directory.");
    EXPECT_EQ(SP::irrinData().error().toStdString(), "Failed to retrieve path to Irrin application data directory.");
    EXPECT_FALSE(SP::home());
    {
        ScopedVariable tmp("TMPDIR", "/tmp/");
        EXPECT_EQ(s(SP::temporary().value()), "/tmp") << "normalized, without a trailing separator";
        EXPECT_EQ(s(SP::irrinCrashReports()), "/tmp/CrashReports");
    }
    {
        ScopedVariable relative("ProgramFiles", "relative/dir");
        EXPECT_FALSE(SP::programFiles64Bit());
    }
    ScopedVariable data("XDG_DATA_HOME", "/tmp");
    EXPECT_EQ(s(SP::irrinData().value()), "/tmp/IrrinRenderer");
}

TEST(StandardPaths, BundlesAndDevelopmentFolders) {
    EXPECT_EQ(s(SP::irrinInstallationRoot(SP::Type::Relative).value()), "Irrin");
    ScopedVariable files("ProgramFiles", "/opt");
    EXPECT_EQ(s(SP::lutBundle(SP::Type::Installation).value()), "/opt/Irrin/lut");
    EXPECT_EQ(s(SP::lutBundle(SP::Type::MultiLoader).value()), s(SP::lutBundle(SP::Type::Installation).value()));
    EXPECT_EQ(s(SP::pellamInstallationRoot().value()), "/opt/Pellam Group");
    {
        ScopedVariable workspace("NORIX_WORKSPACE_DIR", "D:\\src");
        EXPECT_EQ(s(SP::norixWorkspaceDir()), "D:/src");
    }
    ScopedVariable unset("NORIX_WORKSPACE_DIR", nullptr);
    EXPECT_EQ(s(SP::norixWorkspaceDir()), "C:/CI/0/root");
}
