// Material and mapping-channel set names and their stored form.
#include <gtest/gtest.h>

#include "znutils/testing/Files.h"
#include "znutils/testing/TempDir.h"
#include "znutils/testing/VoxelFixtures.h"
#include "znutils/meshfile/MeshSetsData.h"

using namespace ZnTest;
using namespace ZnUtils;

namespace {

// Calls save twice: with a null buffer it only reports the size, then it fills a buffer of exactly
// that many bytes. The checks are EXPECT because ASSERT returns without a value and so cannot be
// used in a function that returns one.
std::vector<uint8_t> saved(MeshSetsData &d) {
  uint32_t size = 0;
  EXPECT_FALSE(d.save(nullptr, &size));
  std::vector<uint8_t> bytes(size);
  EXPECT_FALSE(d.save(bytes.data(), &size));
  return bytes;
}

} // namespace

TEST(SetsData, EmptyObjectRoundTrips) {
  DefaultMeshSetsData d;
  for (int type = 0; type < 4; ++type)
    EXPECT_EQ(d.getNumSets(type), 0);
  std::vector<uint8_t> bytes = saved(d);
  // Four little-endian words: no UV sets, no colour sets, the marker 1, no shader names.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
  DefaultMeshSetsData back;
  EXPECT_FALSE(back.load(bytes.data(), bytes.size()));
  EXPECT_EQ(back.getNumSets(kSetShader), 0);
}

TEST(SetsData, StoredFormAndRoundTrip) {
  DefaultMeshSetsData d;
  d.createUVSetNames(2);
  EXPECT_STREQ(d.getSetName(kSetUV, 1), "uvmap2");
  EXPECT_EQ(d.getSetIndex(kSetUV, "uvmap1"), -1) << "generated names are not indexed";
  d.addColorSetName("Cd");
  d.setShaderName(0, "a");
  d.setShaderName(2, "c");
  // Counts the names given, not the highest id plus one: ids 0 and 2 are named, so the result is
  // 2.
  EXPECT_EQ(d.getNumSets(kSetShader), 2);

  std::vector<uint8_t> bytes = saved(d);
  Bytes b{bytes};
  EXPECT_EQ(b.u32(0), 2u);
  EXPECT_EQ(b.u32(4), 6u); // "uvmap1"
  // Skips the UV count (4 bytes) and two names of 4 length bytes plus 6 characters each, which
  // puts the colour count at offset 24.
  size_t at = 4 + 10 + 10;
  EXPECT_EQ(b.u32(at), 1u); // one colour set
  EXPECT_EQ(b.u32(at + 4), 2u);
  at += 4 + 4 + 2;
  EXPECT_EQ(b.u32(at), 1u) << "marker";
  EXPECT_EQ(b.u32(at + 4), 2u) << "names of ids 0 and 1: c is not stored";
  EXPECT_EQ(b.u32(at + 8), 1u);
  EXPECT_EQ(b.u32(at + 13), 0u) << "id 1 without name";
  // The tail of 17 bytes is marker 4, count 4, "a" with its length 5, and a zero length 4; with at
  // = 34 the whole form takes 51 bytes.
  EXPECT_EQ(bytes.size(), at + 17);

  DefaultMeshSetsData back;
  ASSERT_FALSE(back.load(bytes.data(), bytes.size()));
  EXPECT_STREQ(back.getSetName(kSetUV, 0), "uvmap1");
  EXPECT_EQ(back.getSetIndex(kSetUV, "uvmap2"), 1) << "loaded names are indexed";
  EXPECT_EQ(back.getSetIndex(kSetColor, "Cd"), 0);
  EXPECT_STREQ(back.getSetName(kSetShader, 0), "a");
  // An unnamed id inside the stored count loads as an empty string, while an id past the count
  // gives null.
  EXPECT_STREQ(back.getSetName(kSetShader, 1), "");
  EXPECT_EQ(back.getSetName(kSetShader, 2), nullptr);
}

TEST(SetsData, TruncatedContentIsAnError) {
  DefaultMeshSetsData d;
  d.createUVSetNames(3);
  d.setShaderName(0, "shader");
  std::vector<uint8_t> bytes = saved(d);
  // Tries each proper prefix, from no bytes to one byte short, so a cut inside a length, a name or
  // a count must be reported too.
  for (size_t n = 0; n < bytes.size(); ++n) {
    DefaultMeshSetsData back;
    EXPECT_TRUE(back.load(bytes.data(), n)) << n;
  }
  // Counts far beyond the bytes are refused before anything is sized.
  std::vector<uint8_t> hostile = {0xFF, 0xFF, 0xFF, 0x7F};
  // The four bytes read as a little-endian count of 2147483647 with no content after it. The
  // failed load must leave the object without UV sets.
  DefaultMeshSetsData back;
  EXPECT_TRUE(back.load(hostile.data(), hostile.size()));
  EXPECT_EQ(back.getNumSets(kSetUV), 0);
}

TEST(SetsData, ShaderNamesAreSetOnce) {
  DefaultMeshSetsData d;
  // Generated names are numbered from one, so id 4 becomes "mtl5". The first name stays: neither a
  // repeat nor either of the two setters below may replace it.
  d.setShaderNameFromId(4);
  EXPECT_STREQ(d.getSetName(kSetShader, 4), "mtl5");
  d.setShaderNameFromId(4);
  d.setShaderName(4, "other");
  d.setSetName(kSetShader, 4, "third");
  EXPECT_STREQ(d.getSetName(kSetShader, 4), "mtl5");
  d.setDefaultShaderName();
  EXPECT_STREQ(d.getSetName(kSetShader, 0), "default");
}

TEST(SetsData, ColourSubSetsAndLookups) {
  DefaultMeshSetsData d;
  d.createUVSetNames(2);
  // Makes slots 0 to 4, so the name for index 9 below has no slot and is dropped without growing
  // the list.
  d.setNumSets(kSetColor, 5);
  d.setSetName(kSetColor, 4, "r_speed;g_size;");
  d.setSetName(kSetColor, 9, "ignored");
  EXPECT_EQ(d.getSetName(kSetColor, 9), nullptr);
  // A sub-set is looked up without its two-character prefix: "speed" matches "r_speed" and yields
  // the colour slot that holds it.
  EXPECT_EQ(d.getSetIndex(kSetColorSub, "speed"), 4);
  SetInfo info;
  ASSERT_EQ(d.getSetInfo(kSetColorSub, "size", &info), 1);
  EXPECT_EQ(info.type, kSetColorSub);
  // Channels count the UV sets first: 2 UV sets plus colour slot 4 gives 6. The part is
  // zero-based, so "size", the second one, is 1.
  EXPECT_EQ(info.channel, 6);
  EXPECT_EQ(info.part, 1);

  EXPECT_EQ(d.findSetByName("r_speed;g_size;"), 4) << "the colour slot";
  ASSERT_EQ(d.findSetInfo("r_speed;g_size;", &info), 1);
  EXPECT_EQ(info.channel, 6) << "the channel ordinal";
  // A match on the whole set name rather than on one of its parts is marked by -1.
  EXPECT_EQ(info.part, -1);
  EXPECT_EQ(d.findSetByName(""), -1);
  EXPECT_EQ(d.findSetInfo(nullptr, &info), -1);

  // Four ';': three parts; a part of two characters or fewer is empty.
  DefaultMeshSetsData e;
  int i = e.addColorSetName("a_one;b;c_three;d_four;");
  // Adding a name that already exists returns its index instead of making a second set.
  EXPECT_EQ(e.addColorSetName("a_one;b;c_three;d_four;"), i);
  EXPECT_EQ(e.getSetIndex(kSetColorSub, "one"), 0);
  EXPECT_EQ(e.getSetIndex(kSetColorSub, "three"), 0);
  EXPECT_EQ(e.getSetIndex(kSetColorSub, "four"), -1);
  // A failed lookup returns 0 here, whereas findSetInfo above returns -1 for a null name.
  EXPECT_EQ(e.getSetInfo(kSetColorSub, "four", &info), 0);
}

TEST(SetsData, SortCharStrings) {
  std::vector<const char *> input = {"pear", "", "apple", "\xC3\xA9t\xC3\xA9", "app", nullptr, "b",
                                     "zeta", "alpha", "apple", "Zulu", "m", "mm", "a"};
  std::vector<CharString> s(input.begin(), input.end());
  // Both bounds are inclusive, hence size minus one.
  sortCharStrings(s.data(), 0, int(s.size()) - 1);
  std::vector<std::string> got;
  for (const CharString &c : s)
    got.push_back(c.c_str());
  // The null entry sorts as an empty string. Bytes above 0x7F come before ASCII, as when compared
  // as signed chars, capitals come before small letters, and a prefix comes before the longer
  // word.
  EXPECT_EQ(got, (std::vector<std::string>{"", "", "\xC3\xA9t\xC3\xA9", "Zulu", "a", "alpha", "app", "apple",
                                           "apple", "b", "m", "mm", "pear", "zeta"}));
  std::vector<CharString> few = {CharString("b"), CharString("a")};
  sortCharStrings(few.data(), 0, 1);
  EXPECT_STREQ(few[0].c_str(), "a");
}
