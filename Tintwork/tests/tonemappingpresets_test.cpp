// Tone-mapping preset files: the folder listing and the folder chosen.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LibraryEnvironment.h"
#include "Tintwork/ToneMappingPresets.h"

namespace {

using namespace Norix;

// Exercises listToneMappingPresets and findToneMappingPresets against real folders made below the
// system's temporary path, each with the process id in its name so that parallel runs do not share
// one. The files hold a few dummy bytes, because the checks concern names and locations rather
// than contents. The fallback test steers the search through two environment variables; they
// belong to the whole process, so it unsets both before it ends.
std::string utf8(const String& text) { return text.toUtf8('?').text(); }

TEST(ToneMappingPresets, ListsTheFolderByName) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tintwork_presets_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // The mixed-case suffix of Cold.CTM must still count as a preset, while notes.txt must be left
    // out. The names are created out of order, so the sorted result checked below comes from the
    // map's keys.
    for (const char* name : {"Warm.ctm", "Cold.CTM", "notes.txt", "Bright.ctm"}) {
        std::ofstream(dir / name) << "AAAA";
    }
    const FlatMap<String, Io::Path> presets = listToneMappingPresets(Io::Path(String::fromUtf8(dir.string().c_str(), '?')));
    std::vector<std::string> names;
    for (const auto& [name, path] : presets) {
        names.push_back(utf8(name));
        EXPECT_TRUE(utf8(path.genericStr()).ends_with(".ctm") || utf8(path.genericStr()).ends_with(".CTM"));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Bright", "Cold", "Warm"}));
    std::filesystem::remove_all(dir);
    // A folder that no longer exists and an empty path both give an empty map instead of an
    // exception.
    EXPECT_EQ(listToneMappingPresets(Io::Path(String::fromUtf8(dir.string().c_str(), '?'))).size(), 0);
    EXPECT_EQ(listToneMappingPresets(Io::Path()).size(), 0);
}

TEST(ToneMappingPresets, FallsBackToTheWorkspaceResources) {
    // No bundle below the installation root: the workspace's resources hold the presets.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tintwork_presetws_" + std::to_string(getpid()));
    const std::filesystem::path resources = dir / "resources" / "IrrinCommonInstallerResources" / "toneMapping";
    std::filesystem::create_directories(resources);
    std::filesystem::create_directories(dir / "programs");
    std::ofstream(resources / "Warm.ctm") << "AAAA";
    ::setenv("ProgramFiles", (dir / "programs").c_str(), 1);
    ::setenv("NORIX_WORKSPACE_DIR", dir.c_str(), 1);
    const FlatMap<String, Io::Path> presets = findToneMappingPresets();
    // This has to be a fatal check: with an empty map the next line would dereference end().
    ASSERT_EQ(presets.size(), 1);
    EXPECT_EQ(utf8(presets.begin()->first), "Warm");
    // With the bundle folder present, it is the one read.
    std::filesystem::create_directories(dir / "programs" / "Irrin" / "toneMapping");
    std::ofstream(dir / "programs" / "Irrin" / "toneMapping" / "Cold.ctm") << "AAAA";
    const FlatMap<String, Io::Path> bundled = findToneMappingPresets();
    // Warm.ctm still lies in the workspace, so a size of one shows that the two folders are not
    // merged.
    ASSERT_EQ(bundled.size(), 1);
    EXPECT_EQ(utf8(bundled.begin()->first), "Cold");
    ::unsetenv("ProgramFiles");
    ::unsetenv("NORIX_WORKSPACE_DIR");
    std::filesystem::remove_all(dir);
}

} // namespace
