/*
 * Checks the folder lookups against environment variables that the tests set or clear themselves.
 * ScopedVariable changes a variable and puts the old state back at scope end, so nested scopes
 * unwind in reverse order. The last two tests form a pair: the parent copies the executable and
 * the library into a made-up folder tree and runs the copy through the shell, and the child does
 * its checks there.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "NorixLib/io/StandardPaths.h"
#include "NorixLib/platform/SystemHelpers.h"

using namespace Norix;
using namespace Norix::Io;
namespace SP = Norix::Io::StandardPaths;

namespace {
/// Sets or clears a variable for one scope.
class ScopedVariable {
public:
    // The old value is copied into m_old before the change, as setenv may invalidate the pointer
    // getenv returned. A null value unsets the variable, which is not the same as setting it to an
    // empty string.
    ScopedVariable(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old, m_had = true;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedVariable() { m_had ? ::setenv(m_name, m_old.c_str(), 1) : ::unsetenv(m_name); }

private:
    // Kept as a pointer, so the name must outlive the object; the callers pass literals.
    const char* m_name;
    std::string m_old;
    // Tells a variable that was unset from one that was empty, since m_old is empty in both cases.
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
    {
        // The Windows variables take any value; this system's own only an
        // absolute one.
        ScopedVariable relativeXdg("XDG_DATA_HOME", "relative/xdg");
        EXPECT_FALSE(SP::userApplicationData());
        ScopedVariable relativeLocal("LOCALAPPDATA", "relative/local");
        EXPECT_EQ(s(SP::userApplicationData().value()), "relative/local");
        ScopedVariable relativeData("ProgramData", "relative/data");
        EXPECT_EQ(s(SP::systemApplicationData().value()), "relative/data");
    }
    // The inner scope has put back the cleared state, which is what this object records. It is
    // destroyed before xdg, which then restores the value from before the test.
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

// Run as a child below: the executable's name holds "3dsmax" and the
// library lies three folders below a "lut" folder.
TEST(StandardPaths, MultiLoaderChild) {
    const char* expected = std::getenv("NORIX_TEST_MULTILOADER_LUT");
    if (expected == nullptr) GTEST_SKIP() << "run by MultiLoaderLooksAboveTheLibrary";
    ScopedVariable files("ProgramFiles", "/opt");
    EXPECT_EQ(s(SP::lutBundle(SP::Type::MultiLoader).value()), expected);
    EXPECT_EQ(s(SP::iesBundle(SP::Type::MultiLoader).value()), "/opt/Irrin/ies") << "no ies folder there";
    EXPECT_EQ(s(SP::lutBundle(SP::Type::Installation).value()), "/opt/Irrin/lut");
}

TEST(StandardPaths, MultiLoaderLooksAboveTheLibrary) {
    namespace fs = std::filesystem;
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    // The address of a function in the library selects the library's own file, not the
    // executable's.
    const fs::path library =
        getModuleFilePath(reinterpret_cast<const void*>(&SP::lutBundle)).genericStr().toStdString();
    const fs::path root = fs::temp_directory_path() / ("norix_multiloader_" + std::to_string(::getpid()));
    // Going up from the library's file passes irrin, then plugins, then host, and the lut folder
    // is created in host.
    const fs::path folder = root / "host" / "plugins" / "irrin";
    fs::create_directories(folder);
    fs::create_directories(root / "host" / "lut"); // three folders above the library's file
    fs::copy_file(exe, folder / "3dsmax_paths_test");
    // Under the name the loader looks for (the library's file may be the
    // versioned one its link names).
    fs::copy_file(library, folder / "libNorixLib.so.1");
    // LD_LIBRARY_PATH points the loader at the copied library, and the filter keeps the child from
    // starting this test again. The single quotes hold paths with spaces together.
    const std::string command = "LD_LIBRARY_PATH='" + folder.string() + "' NORIX_TEST_MULTILOADER_LUT='" +
                                (root / "host" / "lut").string() + "' '" + (folder / "3dsmax_paths_test").string() +
                                "' --gtest_filter=StandardPaths.MultiLoaderChild > /dev/null";
    // The status is taken before the tree is removed and checked afterwards, so a failing child
    // leaves no folder behind.
    const int status = std::system(command.c_str());
    fs::remove_all(root);
    EXPECT_EQ(status, 0) << command;
}
