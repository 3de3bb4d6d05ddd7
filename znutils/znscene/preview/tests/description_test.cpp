// Reading scenes into preview descriptions: settings objects, registries,
// geometry sharing, scene paths, nested scenes and the description cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "PreviewTestUtil.h"
#include "znutils/znscene/preview/AssetImporter.h"
#include "znutils/znscene/preview/SceneReader.h"

using namespace ZnUtils::Znscene::Preview;
using ZnUtils::CharString;

namespace {

// A fixture that writes scene text into a scratch folder, reads it through one cache and checks
// the description that comes back. gtest builds a new fixture for each test, so files, messages
// and cached descriptions do not pass from one test to the next. Within a test they do: a second
// read sees the settings, the cache and the messages the first one left.
class Description : public ::testing::Test {
protected:
  /// Reads the text as the scene file s.znscene.
  ZnsceneDesc *read(const std::string &text, const char *name = "s.znscene") {
    // Writing to a name used before replaces that file and reads the same path again through the
    // cache. Tests that read several scenes therefore pass a name for each.
    const std::string path = dir.write(name, text);
    settings.log = &log;
    cache.log = &log;
    return cache.readScene(CharString(path.c_str()), &settings);
  }
  // Gives null both when nothing has that name and when the object found is not a node, so a null
  // result alone does not tell the two apart.
  ZnsceneObjectNode *node(ZnsceneDesc *d, const char *name) {
    return dynamic_cast<ZnsceneObjectNode *>(d->objects.find(name));
  }

  // Members are destroyed in reverse order: the cache goes first, while the log and settings it
  // was given pointers to still exist, and the folder goes last.
  PreviewTest::ScratchFolder dir;
  PreviewTest::RecordingProgress log;
  ZnscenePreviewSettings settings;
  ZnsceneDescCache cache;
};

// One triangle under the name m. The text ends in a line break, so tests can put it in front of
// their own objects.
const char *const kMesh = "GeomStaticMesh m { vertices = ListVector(Vector(0, 0, 0), Vector(1, 0, 0), "
                          "Vector(0, 1, 0)); faces = ListInt(0, 1, 2); }\n";

} // namespace

TEST_F(Description, OutputAndUnitSettings) {
  // Each row lists the values expected from one settings object, with -1 for a frame or axis that
  // is not set and 1 as the frame rate when none is given. In the first row 1 and 2 seconds at 24
  // frames give 24 and 48; without frame_start the same times give nothing. A frames list wins
  // over the times, and its smallest and largest numbers count at any depth: 5, 3 and 9 give 3 and
  // 9.
  struct Case {
    const char *settings;
    int32_t start, end, fps, upAxis;
  } cases[] = {
      {"SettingsOutput o { anim_start = 1; anim_end = 2; frame_start = 0; frames_per_second = 24; }", 24, 48, 24, -1},
      {"SettingsOutput o { anim_start = 1; anim_end = 2; frames_per_second = 24; }", -1, -1, 24, -1},
      // A frame past the int range gives -1.
      {"SettingsOutput o { anim_start = 1e30; anim_end = 2; frame_start = 0; frames_per_second = 24; }", -1, 48, 24,
       -1},
      {"SettingsOutput o { frames = List(5, List(3, 9)); anim_start = 1; anim_end = 2; frame_start = 0; "
       "frames_per_second = 24; }",
       3, 9, 24, -1},
      // Lists nested 40 deep still give their numbers.
      {"SettingsOutput o { frames = List(2, List(List(List(List(List(List(List(List(List(List(List(List(List(List(List(List(List(List(List(List(List(List(List(List(List(List(List(List(List(List(List(List(List(List(List(List(List(List(List(List(7))))))))))))))))))))))))))))))))))))))))); }", 2, 7, 1, -1},
      {"SettingsOutput o { anim_start = 1; }", -1, -1, 1, -1},
      {"SettingsUnitsInfo u { scene_upDir = Vector(0, 1, 0); }", -1, -1, 1, 1},
      {"SettingsUnitsInfo u { scene_upDir = Vector(0, 0, 1); }", -1, -1, 1, 0},
      {"SettingsUnitsInfo u { scene_upDir = Vector(1, 0, 0); }", -1, -1, 1, -1},
  };
  int i = 0;
  for (const Case &c : cases) {
    // Each case gets a file of its own, c0.znscene, c1.znscene and so on, so no case is answered
    // from the description of the one before.
    ZnsceneDesc *d = read(c.settings, ("c" + std::to_string(i++) + ".znscene").c_str());
    // A scene holding nothing but a settings object still gives a description; only one without
    // any object is refused, as the cache test shows.
    ASSERT_NE(d, nullptr) << c.settings;
    EXPECT_EQ(d->frameStart, c.start) << c.settings;
    EXPECT_EQ(d->frameEnd, c.end) << c.settings;
    EXPECT_EQ(d->framesPerSecond, c.fps) << c.settings;
    EXPECT_EQ(d->upAxis, c.upAxis) << c.settings;
  }
}

TEST_F(Description, NodesLightsAndMaterials) {
  ZnsceneDesc *d = read(std::string(kMesh) +
                        "GeomStaticMesh base { vertices = ListVector(Vector(0, 0, 0)); }\n"
                        "GeomDisplacedMesh disp { mesh = base; }\n"
                        "GeomDisplacedMesh bare { }\n"
                        "Node a { geometry = m; }\nNode b { geometry = m; }\n"
                        "Node c { geometry = disp; }\nNode d { geometry = bare; }\nNode e { }\n"
                        "LightOmni omni { }\nLightSpot spot { enabled = 0; }\nLightSphere ball { }\n"
                        "FancyLight odd { enabled = 1; }\nMtlMulti mm { mtls_list = List(red, green, blue); }\n"
                        "MtlSingleBRDF red { scene_name = ListString(\"Red\", \"scene/red\"); }\n"
                        "MtlSingleBRDF blue { }\n");
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(node(d, "a") && node(d, "b") && node(d, "c"));
  // The same pointer, not just equal content: nodes that name one mesh share one preview geometry
  // and its cached lists.
  EXPECT_EQ(node(d, "a")->geometry, node(d, "b")->geometry);
  EXPECT_EQ(node(d, "a")->geometry->getGeometryType(), 257);
  // A displaced mesh is previewed as the static mesh it refers to.
  EXPECT_EQ(node(d, "c")->geometry->object->getName(), std::string("base"));
  // Node d names a displaced mesh without a base mesh and node e names no geometry at all. Both
  // are left out of the registry with a message, which gives the geometry's type, or UNKNOWN where
  // there is none.
  EXPECT_EQ(node(d, "d"), nullptr);
  EXPECT_TRUE(log.saw("ZunoScene: Preview for Node \"d\" is not supported [GeomDisplacedMesh]."));
  EXPECT_TRUE(log.saw("ZunoScene: Preview for Node \"e\" is not supported [UNKNOWN]."));
  // Of the four lights only the sphere becomes an object. The light odd is enabled and still left
  // out, so being enabled is not enough to bring a light in.
  EXPECT_EQ(d->objects.find("omni"), nullptr);
  EXPECT_EQ(d->objects.find("spot"), nullptr);
  EXPECT_EQ(d->objects.find("odd"), nullptr);
  auto *ball = dynamic_cast<ZnsceneObjectLight *>(d->objects.find("ball"));
  ASSERT_NE(ball, nullptr);
  EXPECT_EQ(ball->getLightType(), kLightSphere);
  EXPECT_EQ(ball->isVisible(0.0), 0); // lights default to invisible

  // Materials are looked up in a registry of their own, not among the objects.
  auto *mm = dynamic_cast<ZnsceneObjectMtlMulti *>(d->materials.find("mm"));
  ASSERT_NE(mm, nullptr);
  // One name per list entry, in list order, so that positions keep matching. Red has a scene_name
  // and gives its first string. Green is not defined in the scene and blue has no scene_name, so
  // both are named by their position counted from one: Material_2 and Material_3.
  ZnUtils::PtrArray<CharString> names = mm->getMaterialNames();
  ASSERT_EQ(names.count, 3);
  EXPECT_STREQ(names[0].c_str(), "Red");
  EXPECT_STREQ(names[1].c_str(), "Material_2");
  EXPECT_STREQ(names[2].c_str(), "Material_3");
  // The assets of the two nodes are kept by name.
  EXPECT_EQ(d->assets.count("a"), 1u);
}

TEST_F(Description, ScenePathCodes) {
  // The code is the one expected from addSceneObject, with -1 for no error. Empty parts and a
  // trailing slash are accepted. The root alone gives 1 and a root in other case gives 2, while a
  // list without a second string and a value that is no list both give 0.
  struct Case {
    const char *sceneName;
    int code;
  } cases[] = {
      {"ListString(\"x\", \"scene/a/b\")", -1}, {"ListString(\"x\", \"scene//a/\")", -1},
      {"ListString(\"x\", \"scene\")", 1},      {"ListString(\"x\", \"Scene/a\")", 2},
      {"ListString(\"x\")", 0},                 {"5", 0},
  };
  int i = 0;
  for (const Case &c : cases) {
    ZnsceneDesc *d = read(std::string(kMesh) + "Node n { geometry = m; scene_name = " + c.sceneName + "; }\n",
                          ("p" + std::to_string(i++) + ".znscene").c_str());
    ASSERT_NE(d, nullptr);
    ZnsceneNodeBase *n = d->objects.find("n");
    // A bad scene path does not cost the node its preview: it is in the registry for every row,
    // also those that end in an error.
    ASSERT_NE(n, nullptr) << c.sceneName;
    ZnUtils::ErrorCode err = ZnsceneDesc::addSceneObject(n);
    // The code is only asked for when there is an error, so -1 can stand for success in the table.
    EXPECT_EQ(err ? err.getCode(0) : -1, c.code) << c.sceneName;
  }
}

TEST_F(Description, WorldTransformsThroughNestedScenes) {
  // The nested file must exist before the top scene is read, because reading the top scene also
  // reads the scenes it names.
  dir.write("sub/inner.znscene", std::string(kMesh) +
                                     "Node box { geometry = m; transform = Transform(Matrix(Vector(2, 0, 0), "
                                     "Vector(0, 2, 0), Vector(0, 0, 2)), Vector(1, 0, 0)); }\n");
  ZnsceneDesc *d = read(std::string(kMesh) +
                        "Node box { geometry = m; }\n"
                        "ZunoScene city { filepath = \"sub/inner.znscene\"; transform = "
                        "Transform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), Vector(0, 10, 0)); }\n"
                        "ZunoScene town { filepath = \"sub/inner.znscene\"; }\n"
                        "Instancer i { transform = Transform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), "
                        "Vector(0, 0, 1)), Vector(0, 0, 99)); }\n");
  ASSERT_NE(d, nullptr);
  // Objects of the top file go by their plain name, those of a nested file by the name of the
  // scene object in front of theirs. That keeps three objects called box apart.
  ZnsceneNodeBase *top = d->objects.find("box"), *nested = d->objects.find("/city/box"),
                  *other = d->objects.find("/town/box");
  ASSERT_TRUE(top && nested && other);
  // Both files define a mesh called m, but sharing by name stays within a file, so the two boxes
  // must not end up with one geometry.
  EXPECT_NE(node(d, "box")->geometry, static_cast<ZnsceneObjectNode *>(nested)->geometry);
  // T after L: L scales by 2 and moves by 1 on x, T moves by 10 on y.
  const ZnUtils::TraceTransform w = nested->getWorldTransform(0.0);
  EXPECT_FLOAT_EQ(w.m.e[0], 2.0f);
  EXPECT_DOUBLE_EQ(w.offset[0], 1.0);
  EXPECT_DOUBLE_EQ(w.offset[1], 10.0);
  // The scene object town has no transform, so its copy of the box keeps only its own. A transform
  // stored with the file instead of with each copy would give 10 here too.
  EXPECT_DOUBLE_EQ(other->getWorldTransform(0.0).offset[1], 0.0);
  EXPECT_DOUBLE_EQ(top->getWorldTransform(0.0).offset[0], 0.0);
  // An instancer ignores its own transform.
  EXPECT_DOUBLE_EQ(d->objects.find("i")->getWorldTransform(0.0).offset[2], 0.0);
  // Named twice by a relative text, the nested file is parsed twice; both
  // copies of its objects stay valid.
  EXPECT_EQ(d->parsers.size(), 2u);
  EXPECT_EQ(d->replacedParsers.size(), 1u);
  // A box with some width means that the mesh lists of this copy can still be evaluated after the
  // file was parsed a second time.
  EXPECT_NE(node(d, "/city/box")->getBBox(0.0).pmax[0], node(d, "/city/box")->getBBox(0.0).pmin[0]);
}

TEST_F(Description, NestedFilesAreKnownByTheirNameTexts) {
  // inner.znscene by its resolved path twice: parsed once, read under both
  // parents. The top file by its own path text: the parent-file message;
  // by another text: refused as a file being read.
  const std::string inner = dir.write("inner.znscene", std::string(kMesh) + "Node box { geometry = m; }\n");
  const std::string top = dir.file("s.znscene");
  // All four names are full paths, which is what sets this test apart from the one before: here
  // the text in the scene is the same as the path it resolves to.
  ZnsceneDesc *d = read("ZunoScene a { filepath = \"" + inner + "\"; }\nZunoScene b { filepath = \"" + inner +
                        "\"; }\nZunoScene self { filepath = \"" + top + "\"; }\nZunoScene other { filepath = \"" +
                        dir.str() + "/./s.znscene\"; }\n");
  ASSERT_NE(d, nullptr);
  // One parser for the top file and one for inner.znscene, which a and b share. Nothing was parsed
  // again, so no parser had to be replaced.
  EXPECT_EQ(d->parsers.size(), 2u);
  EXPECT_TRUE(d->replacedParsers.empty());
  EXPECT_NE(d->objects.find("/a/box"), nullptr);
  EXPECT_NE(d->objects.find("/b/box"), nullptr);
  EXPECT_TRUE(log.saw("Resolved nested *.znscene file \"" + top + "\" is pointing to the parent file!"));
  // The name with the extra dot leads to the same file but is not the same text, so the comparison
  // with the parent's path misses it. Only the later check for files being read stops it, and just
  // one of the two messages may appear.
  EXPECT_FALSE(log.saw("Resolved nested *.znscene file \"" + dir.str() + "/./s.znscene\""));
  EXPECT_TRUE(log.saw("Nested *.znscene file \"" + dir.str() + "/./s.znscene\" is already being read"));
  // The scene object that points to its own file stays in the registry; only its content is not
  // read.
  EXPECT_NE(d->objects.find("self"), nullptr);
}

TEST_F(Description, WorldTransformComposesTheParentsFirst) {
  // Two nested scenes scaled by 0.1, 0.3 and 0.7: the float product of
  // their matrices rounds, so (G o P) o L and G o (P o L) differ in the
  // last bits of the offset.
  const std::string scale = "transform = Transform(Matrix(Vector(0.1, 0, 0), Vector(0, 0.3, 0), "
                            "Vector(0, 0, 0.7)), Vector(0, 0, 0));";
  dir.write("b.znscene", std::string(kMesh) +
                             "Node box { geometry = m; transform = Transform(Matrix(Vector(1, 0, 0), "
                             "Vector(0, 1, 0), Vector(0, 0, 1)), Vector(1, 1, 1)); }\n");
  dir.write("a.znscene", "ZunoScene b { filepath = \"b.znscene\"; " + scale + " }\n");
  ZnsceneDesc *d = read("ZunoScene a { filepath = \"a.znscene\"; " + scale + " }\n");
  ASSERT_NE(d, nullptr);
  // Two levels deep the full name joins the innermost parent's full name.
  ZnsceneNodeBase *box = d->objects.find("/a/b/box");
  ASSERT_NE(box, nullptr);
  ZnUtils::TraceTransform S = ZnUtils::identityTransform(), L = ZnUtils::identityTransform();
  // Elements 0, 4 and 8 are the diagonal of the 3 by 3 matrix. They are set as floats because the
  // scene's matrices hold floats, and the comparison below is exact.
  S.m.e[0] = 0.1f;
  S.m.e[4] = 0.3f;
  S.m.e[8] = 0.7f;
  L.offset[0] = L.offset[1] = L.offset[2] = 1.0;
  const ZnUtils::TraceTransform parentsFirst = compose(compose(S, S), L), ownFirst = compose(S, compose(S, L));
  // Guards the test itself: if both orders gave the same offset on this platform, the checks below
  // would pass for either one and prove nothing.
  ASSERT_NE(parentsFirst.offset[0], ownFirst.offset[0]);
  const ZnUtils::TraceTransform w = box->getWorldTransform(0.0);
  // Compared exactly. Both orders give about 0.01 on x, from 0.1 * 0.1 * 1, so a check with a
  // tolerance could not tell them apart.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(w.offset[i], parentsFirst.offset[i]) << i;
  // The box's own matrix is the identity, so both orders give the same matrix. This loop checks
  // the product of the scales, the one above the order.
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(w.m.e[i], parentsFirst.m.e[i]) << i;
}

TEST_F(Description, ScenesAreParsedWithoutProgress) {
  // The top file and a nested one, the nested one including a file that is
  // not there: with ZUNO_NO_ERROR_ON_MISSING_INCLUDE=1 that is no error,
  // and neither the parser's warning nor its progress lines reach the log.
  struct ProgressLog : PreviewTest::RecordingProgress {
    void setProgressText(const char *text) override { messages.push_back(std::string("progress ") + text); }
    void progressStart() override { messages.emplace_back("start"); }
    void progressEnd() override { messages.emplace_back("end"); }
  } progress;
  // Sets the variable for the length of this test. The destructor also runs when a failed ASSERT
  // leaves the test early, so later tests in the process do not inherit the setting.
  struct LenientIncludes {
    LenientIncludes() { ::setenv("ZUNO_NO_ERROR_ON_MISSING_INCLUDE", "1", 1); }
    ~LenientIncludes() { ::unsetenv("ZUNO_NO_ERROR_ON_MISSING_INCLUDE"); }
  } lenient;
  dir.write("inner.znscene", "#include \"absent.znscene\"\n" + std::string(kMesh) + "Node box { geometry = m; }\n");
  // The fixture's read() is not used here because it would point both logs back at the fixture's
  // own.
  settings.log = &progress;
  cache.log = &progress;
  const std::string path = dir.write("s.znscene", "ZunoScene city { filepath = \"inner.znscene\"; }\n");
  ZnsceneDesc *d = cache.readScene(CharString(path.c_str()), &settings);
  ASSERT_NE(d, nullptr);
  // The box comes after the missing include in inner.znscene, so finding it shows that parsing
  // went on past that line.
  EXPECT_NE(d->objects.find("/city/box"), nullptr);
  EXPECT_EQ(d->parsers.size(), 2u);
  // Adds one failure per message with its text, so a failing run tells which line got through.
  for (const std::string &m : progress.messages)
    ADD_FAILURE() << m;
}

TEST_F(Description, NestedCyclesAreRefused) {
  // The path is start, a.znscene, toB, b.znscene. There toA leads back to a.znscene and self to
  // b.znscene, both still being read. Without the refusal the reading would not end.
  dir.write("a.znscene", "ZunoScene toB { filepath = \"b.znscene\"; }\n");
  dir.write("b.znscene", "ZunoScene toA { filepath = \"a.znscene\"; }\nZunoScene self { filepath = \"b.znscene\"; }\n");
  ZnsceneDesc *d = read("ZunoScene start { filepath = \"a.znscene\"; }\n");
  ASSERT_NE(d, nullptr);
  // The message gives the name as the scene writes it, not the resolved path.
  EXPECT_TRUE(log.saw("Nested *.znscene file \"a.znscene\" is already being read"));
  EXPECT_TRUE(log.saw("Nested *.znscene file \"b.znscene\" is already being read"));
  // Refused objects stay, without children.
  EXPECT_NE(d->objects.find("/start/toB/toA"), nullptr);
}

TEST_F(Description, CacheRereadsChangedFilesAndSettings) {
  const std::string text = std::string(kMesh) + "Node a { geometry = m; }\n";
  ZnsceneDesc *first = read(text);
  ASSERT_NE(first, nullptr);
  // Taken before the second read. Since the same description comes back, comparing its parser
  // count with itself afterwards would prove nothing.
  const size_t parsers = first->parsers.size();
  ZnsceneDesc *same = cache.readScene(CharString(dir.file("s.znscene").c_str()), &settings);
  EXPECT_EQ(same, first);
  EXPECT_EQ(same->parsers.size(), parsers);
  // New settings: the same description, read again in place.
  settings.previewFaces = 5;
  // Changed settings alone force a new read, even though the file is the same, because what a
  // description holds depends on them.
  ZnsceneDesc *again = cache.readScene(CharString(dir.file("s.znscene").c_str()), &settings);
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->settings.previewFaces, 5);
  // Looked up again instead of keeping a node from before, since the description was filled anew.
  ASSERT_NE(again->objects.find("a"), nullptr);
  // A changed file is read anew.
  dir.write("s.znscene", text + "Node b { geometry = m; }\n");
  // From here on first is no longer used; whether a changed file keeps the same description object
  // is left open.
  ZnsceneDesc *changed = cache.readScene(CharString(dir.file("s.znscene").c_str()), &settings);
  ASSERT_NE(changed, nullptr);
  EXPECT_NE(changed->objects.find("b"), nullptr);
  // Wrong extension: silent null.
  log.messages.clear();
  // The extension is compared with its case: the text is a valid scene, and only the capital
  // letters make the result null.
  EXPECT_EQ(cache.readScene(CharString(dir.write("s.ZNSCENE", text).c_str()), &settings), nullptr);
  EXPECT_TRUE(log.messages.empty());
  // A file without objects is not read.
  EXPECT_EQ(read("// nothing here\n", "empty.znscene"), nullptr);
  EXPECT_TRUE(log.saw("ZunoScene: Error reading file \""));
}

TEST_F(Description, AssetRecords) {
  // Nodes A and B have no geometry and so no preview, yet an asset can still name them as its
  // plugins.
  ZnsceneDesc *d = read("Node A { }\nNode B { }\n"
                        "ZunoSceneAsset kit { asset_name = \"kit\"; asset_type = 1.7; asset_plugins = List(A, B);\n"
                        "  asset_param_definition = List(List(\"k\", ListString(\"parent=B\", \"x=1\")),\n"
                        "                                List(\"j\", ListString(\"y=2\"))); }\n"
                        "ZunoSceneAsset big { asset_name = \"big\"; asset_type = 9; }\n"
                        "ZunoSceneAsset neg { asset_name = \"neg\"; asset_type = -3; asset_plugins = List(A); "
                        "asset_param_definition = List(); }\n");
  ASSERT_NE(d, nullptr);
  // Records are filed under the asset's name and the plugin's. These two must be asserted first,
  // because the square brackets used below would add an empty record for a missing key.
  ASSERT_EQ(d->assets.count("kit/A"), 1u);
  ASSERT_EQ(d->assets.count("kit/B"), 1u);
  // The fraction of the type is dropped: 1.7 gives 1.
  EXPECT_EQ(d->assets["kit/A"]->kind, 1);
  EXPECT_EQ(d->assets["kit/A"]->definitions.size(), 1u); // parent=B rejected for A
  // B takes both definitions: k because its parent matches, and j because it names no parent.
  EXPECT_EQ(d->assets["kit/B"]->definitions.size(), 2u);
  EXPECT_EQ(d->assets.count("big"), 0u);
  // With an empty definition list the record goes by the asset's name alone, although a plugin is
  // named. Its type of -3 gives kind 0.
  ASSERT_EQ(d->assets.count("neg"), 1u);
  EXPECT_EQ(d->assets["neg"]->kind, 0);
  EXPECT_FALSE(log.saw("Asset importer error summary"));
}

// The value caches by time mode: one value per distinct content, times
// rounded to 1/10000, mode 1 keeping nothing, and in mode 0 a built list
// replacing only the requested list's time.
TEST_F(Description, ValueCachesByTimeMode) {
  // The vertices change between times 0 and 1 while the faces stay the same. Node a is visible at
  // 0 and 1 but not at 2, and node b does not set visible at all.
  const std::string scene = "GeomStaticMesh m { vertices = interpolate((0, ListVector(Vector(0, 0, 0), Vector(1, 0, 0), "
                            "Vector(0, 1, 0))), (1, ListVector(Vector(0, 0, 0), Vector(2, 0, 0), Vector(0, 2, 0)))); "
                            "faces = ListInt(0, 1, 2); }\n"
                            "Node a { geometry = m; visible = interpolate((0, 1), (1, 1), (2, 0)); }\n"
                            "Node b { geometry = m; }\n";
  settings.timeMode = 2;
  ZnsceneDesc *d = read(scene, "mode2.znscene");
  ASSERT_NE(d, nullptr);
  ZnsceneObjectNode *a = node(d, "a");
  ASSERT_NE(a, nullptr);
  // These calls are what fill the cache, so they must come before the checks on its keys.
  EXPECT_EQ(a->isVisible(0.0), 1);
  EXPECT_EQ(a->isVisible(1.0), 1);
  EXPECT_EQ(a->isVisible(2.0), 0);
  // Values 1 and 0 under their own keys, three times.
  EXPECT_TRUE(a->visible.hasValue(1));
  EXPECT_TRUE(a->visible.hasValue(0));
  EXPECT_FALSE(a->visible.hasValue(2));
  EXPECT_TRUE(a->visible.hasTime(2.0));
  // 0.99996 * 10000 is 9999.6 and rounds to 10000, the key of time 1. In the next check 9999.4
  // rounds to 9999, a time that was not asked for.
  EXPECT_TRUE(a->visible.hasTime(0.99996)); // shares the key 10000 with 1.0
  EXPECT_FALSE(a->visible.hasTime(0.99994));
  // A missing property caches its default.
  ZnsceneObjectNode *b = node(d, "b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->isVisible(0.5), 1);
  EXPECT_TRUE(b->visible.hasTime(0.5));

  settings.timeMode = 1;
  // A new file name and a new description; the nodes taken from the previous one are not used
  // again.
  d = read(scene, "mode1.znscene");
  ASSERT_NE(d, nullptr);
  auto *mesh = dynamic_cast<ZnsceneObjectDataMesh *>(node(d, "a")->geometry);
  ASSERT_NE(mesh, nullptr);
  // Nothing is kept in this mode, but the caller still gets its list, built for this call.
  EXPECT_EQ(mesh->getPoints(1.0).count, 3);
  EXPECT_FALSE(mesh->points.hasTime(1.0));
  EXPECT_FALSE(mesh->faces.hasTime(1.0));

  settings.timeMode = 0;
  d = read(scene, "mode0.znscene");
  ASSERT_NE(d, nullptr);
  mesh = dynamic_cast<ZnsceneObjectDataMesh *>(node(d, "a")->geometry);
  ASSERT_NE(mesh, nullptr);
  // The second vertex tells the times apart: its x is 1 at time 0 and 2 at time 1. Asking for the
  // points also builds the faces, which is why the faces have times below without being requested.
  EXPECT_EQ(mesh->getPoints(0.0)[1].x, 1.0f);
  EXPECT_EQ(mesh->getPoints(1.0)[1].x, 2.0f);
  // Building the points for time 1 dropped the points of time 0, so going back to time 0 would
  // build them again.
  EXPECT_FALSE(mesh->points.hasTime(0.0));
  EXPECT_TRUE(mesh->points.hasTime(1.0));
  EXPECT_TRUE(mesh->faces.hasTime(0.0)) << "only the requested list drops its time";
  EXPECT_TRUE(mesh->faces.hasTime(1.0));
}
