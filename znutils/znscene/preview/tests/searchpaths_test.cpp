// Finding the files a scene names: base folder, the name itself, asset
// folders by file name and then by the whole name.
#include <gtest/gtest.h>

#include "PreviewTestUtil.h"
#include "znutils/znscene/preview/SearchPaths.h"

using ZnUtils::CharString;
using ZnUtils::Znscene::Preview::SceneFileInfo;
using ZnUtils::Znscene::Preview::SceneSearchPaths;

TEST(SearchPaths, SplitsTheAssetList) {
  struct Case {
    const char *value;
    std::vector<std::string> parts;
  } cases[] = {
      {"a;;b", {"a", "", "b"}}, {"a;b;", {"a", "b"}}, {";a", {"", "a"}}, {"", {}}, {"a", {"a"}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(SceneSearchPaths::splitList(c.value), c.parts) << c.value;
}

TEST(SearchPaths, JoinsRelativeNamesOnly) {
  EXPECT_STREQ(SceneSearchPaths::join("x/y.znmesh", "/base").c_str(), "/base/x/y.znmesh");
  EXPECT_STREQ(SceneSearchPaths::join("x/y.znmesh", "/base/").c_str(), "/base/x/y.znmesh");
  EXPECT_STREQ(SceneSearchPaths::join("/x/y.znmesh", "/base").c_str(), "/x/y.znmesh");
  EXPECT_STREQ(SceneSearchPaths::join("C:/x/y.znmesh", "/base").c_str(), "C:/x/y.znmesh");
  EXPECT_STREQ(SceneSearchPaths::join("y.znmesh", "").c_str(), "y.znmesh");
}

TEST(SearchPaths, LooksInBaseThenNameThenAssetFolders) {
  PreviewTest::ScratchFolder dir;
  const std::string base = dir.str() + "/base", assets = dir.str() + "/assets";
  dir.write("base/sub/m.znmesh", "b");
  dir.write("assets/m.znmesh", "a");
  dir.write("assets/deep/sub/n.znmesh", "n");
  SceneSearchPaths paths(base.c_str(), (assets + ";" + assets + "/deep").c_str());

  CharString p("sub/m.znmesh");
  ASSERT_TRUE(paths.resolve(p));
  EXPECT_EQ(std::string(p.c_str()), base + "/sub/m.znmesh");

  // Not below the base: the asset folder by file name.
  p = CharString("other/m.znmesh");
  ASSERT_TRUE(paths.resolve(p));
  EXPECT_EQ(std::string(p.c_str()), assets + "/m.znmesh");

  // Then by the whole relative name.
  p = CharString("sub/n.znmesh");
  ASSERT_TRUE(paths.resolve(p));
  EXPECT_EQ(std::string(p.c_str()), assets + "/deep/sub/n.znmesh");

  // A miss leaves the name as it was; a folder is no file.
  p = CharString("none.znmesh");
  EXPECT_FALSE(paths.resolve(p));
  EXPECT_STREQ(p.c_str(), "none.znmesh");
  p = CharString(assets.c_str());
  EXPECT_FALSE(paths.resolve(p));
}

TEST(SearchPaths, ListStartingWithSeparatorIsNotSearched) {
  PreviewTest::ScratchFolder dir;
  dir.write("assets/m.znmesh", "a");
  SceneSearchPaths paths(nullptr, (";" + dir.str() + "/assets").c_str());
  CharString p("m.znmesh");
  EXPECT_FALSE(paths.resolve(p));
  // A scene folder added in front makes the list searched again.
  paths.addAssetsFolder((dir.str() + "/assets").c_str());
  EXPECT_TRUE(paths.resolve(p));
}

TEST(SearchPaths, AddedFoldersGoFirstOnce) {
  SceneSearchPaths paths(nullptr, nullptr);
  paths.addAssetsFolder("/scenes");
  paths.addAssetsFolder("/scenes");
  paths.addAssetsFolder("/other/");
  EXPECT_EQ(paths.assetFolders(), (std::vector<std::string>{"/other/", "/scenes/"}));
}

TEST(SearchPaths, EnvironmentReferencesAndFileIdentity) {
  PreviewTest::ScratchFolder dir;
  dir.write("s.znscene", "Node a {}\n");
  setenv("ZN_PREVIEW_TEST_DIR", dir.str().c_str(), 1);
  SceneSearchPaths paths(nullptr, nullptr);
  SceneFileInfo found("${ZN_PREVIEW_TEST_DIR}/s.znscene", paths);
  EXPECT_TRUE(found.found);
  EXPECT_EQ(found.size, 10);
  EXPECT_GT(found.time, 0);
  SceneFileInfo missing("${ZN_PREVIEW_TEST_DIR}/none.znscene", paths);
  EXPECT_FALSE(missing.found);
  EXPECT_STREQ(missing.path.c_str(), "${ZN_PREVIEW_TEST_DIR}/none.znscene");
  EXPECT_EQ(missing.size, 0);
  unsetenv("ZN_PREVIEW_TEST_DIR");
}
