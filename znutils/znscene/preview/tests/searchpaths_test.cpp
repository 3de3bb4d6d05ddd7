// Finding the files a scene names: base folder, the name itself, asset
// folders by file name and then by the whole name; the asset folders read
// from ZUNO_ASSETS_PATH once and again after a folder is added.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "PreviewTestUtil.h"
#include "znutils/znscene/preview/SearchPaths.h"

using ZnUtils::CharString;
using namespace ZnUtils::Znscene::Preview;

namespace {

// Sets both variables and makes the next lookup read the asset list again
// (adding a folder the variable does not hold empties the folder table).
void setSearchVariables(const char *base, const char *assets) {
  setenv("ZUNO_ASSETS_PATH", "", 1);
  addAssetsSearchPath("/reset-the-asset-table");
  base ? setenv("ZUNO_SCENE_BASE_PATH", base, 1) : unsetenv("ZUNO_SCENE_BASE_PATH");
  assets ? setenv("ZUNO_ASSETS_PATH", assets, 1) : unsetenv("ZUNO_ASSETS_PATH");
}

std::string assetsVariable() {
  const char *v = std::getenv("ZUNO_ASSETS_PATH");
  return v ? v : "<unset>";
}

} // namespace

TEST(SearchPaths, JoinsRelativeNamesOnly) {
  EXPECT_STREQ(joinSearchPath("x/y.znmesh", "/base").c_str(), "/base/x/y.znmesh");
  EXPECT_STREQ(joinSearchPath("x/y.znmesh", "/base/").c_str(), "/base/x/y.znmesh");
  EXPECT_STREQ(joinSearchPath("x/y.znmesh", "/base\\").c_str(), "/base\\x/y.znmesh");
  EXPECT_STREQ(joinSearchPath("/x/y.znmesh", "/base").c_str(), "/x/y.znmesh");
  EXPECT_STREQ(joinSearchPath("C:/x/y.znmesh", "/base").c_str(), "C:/x/y.znmesh");
  EXPECT_STREQ(joinSearchPath("y.znmesh", "").c_str(), "y.znmesh");
}

TEST(SearchPaths, LooksInBaseThenNameThenAssetFolders) {
  PreviewTest::ScratchFolder dir;
  const std::string base = dir.str() + "/base", assets = dir.str() + "/assets";
  dir.write("base/sub/m.znmesh", "b");
  dir.write("assets/m.znmesh", "a");
  dir.write("assets/deep/sub/n.znmesh", "n");
  dir.write("assets/deep/o.znmesh", "o");
  // a;;b: the empty entry in the middle is skipped.
  setSearchVariables(base.c_str(), (assets + ";;" + assets + "/deep").c_str());

  CharString p("sub/m.znmesh");
  ASSERT_TRUE(resolveSceneFilePath(p));
  EXPECT_EQ(std::string(p.c_str()), base + "/sub/m.znmesh");

  // Not below the base: the asset folder by file name.
  p = CharString("other/m.znmesh");
  ASSERT_TRUE(resolveSceneFilePath(p));
  EXPECT_EQ(std::string(p.c_str()), assets + "/m.znmesh");

  // Then by the whole relative name, in the third entry.
  p = CharString("sub/n.znmesh");
  ASSERT_TRUE(resolveSceneFilePath(p));
  EXPECT_EQ(std::string(p.c_str()), assets + "/deep/sub/n.znmesh");

  // The base folder is read at every lookup; the asset list only once.
  setenv("ZUNO_SCENE_BASE_PATH", assets.c_str(), 1);
  setenv("ZUNO_ASSETS_PATH", "", 1);
  p = CharString("m.znmesh");
  ASSERT_TRUE(resolveSceneFilePath(p));
  EXPECT_EQ(std::string(p.c_str()), assets + "/m.znmesh");
  p = CharString("o.znmesh");
  ASSERT_TRUE(resolveSceneFilePath(p));
  EXPECT_EQ(std::string(p.c_str()), assets + "/deep/o.znmesh");

  // A miss leaves the name as it was; a folder is no file.
  p = CharString("none.znmesh");
  EXPECT_FALSE(resolveSceneFilePath(p));
  EXPECT_STREQ(p.c_str(), "none.znmesh");
  p = CharString(assets.c_str());
  EXPECT_FALSE(resolveSceneFilePath(p));
}

TEST(SearchPaths, ListStartingWithSeparatorIsNotSearched) {
  PreviewTest::ScratchFolder dir;
  const std::string assets = dir.str() + "/assets";
  dir.write("assets/m.znmesh", "a");
  setSearchVariables(nullptr, (";" + assets).c_str());
  CharString p("m.znmesh");
  EXPECT_FALSE(resolveSceneFilePath(p));
  // A scene folder added in front makes the list read and searched again.
  addAssetsSearchPath(assets.c_str());
  EXPECT_EQ(assetsVariable(), assets + "/;;" + assets);
  EXPECT_TRUE(resolveSceneFilePath(p));
  EXPECT_EQ(std::string(p.c_str()), assets + "/m.znmesh");
}

TEST(SearchPaths, AddedFoldersGoInFrontOfTheVariableOnce) {
  setSearchVariables(nullptr, nullptr);
  addAssetsSearchPath("/scenes");
  EXPECT_EQ(assetsVariable(), "/scenes/;");
  addAssetsSearchPath("/scenes");
  EXPECT_EQ(assetsVariable(), "/scenes/;");
  addAssetsSearchPath("/other");
  EXPECT_EQ(assetsVariable(), "/other/;/scenes/;");
  // The slash is added even after one.
  addAssetsSearchPath("/third/");
  EXPECT_EQ(assetsVariable(), "/third//;/other/;/scenes/;");
  addAssetsSearchPath("");
  EXPECT_EQ(assetsVariable(), "/third//;/other/;/scenes/;");
}

TEST(SearchPaths, EnvironmentReferencesAndFileIdentity) {
  PreviewTest::ScratchFolder dir;
  dir.write("s.znscene", "Node a {}\n");
  setSearchVariables(nullptr, nullptr);
  setenv("ZN_PREVIEW_TEST_DIR", dir.str().c_str(), 1);
  SceneFileInfo found("${ZN_PREVIEW_TEST_DIR}/s.znscene");
  EXPECT_TRUE(found.found);
  EXPECT_EQ(std::string(found.path.c_str()), dir.str() + "/s.znscene");
  EXPECT_EQ(found.size, 10u);
  EXPECT_GT(found.time, 0u);
  SceneFileInfo missing("${ZN_PREVIEW_TEST_DIR}/none.znscene");
  EXPECT_FALSE(missing.found);
  EXPECT_STREQ(missing.path.c_str(), "${ZN_PREVIEW_TEST_DIR}/none.znscene");
  EXPECT_EQ(missing.size, 0u);
  EXPECT_EQ(missing.time, 0u);
  unsetenv("ZN_PREVIEW_TEST_DIR");
}
