// Objects: full names, instance references (resolution, names below an
// instance, cycles), deep nesting, inline metadata, hashes and policies.

#include <gtest/gtest.h>

#include <cstring>

#include "TestArchiveWriter.h"
#include "znutils/alembic/archive/Alembic.h"

namespace {

using namespace ZnAbc;
using namespace ZnAbcTest;

// Builds archives in memory and checks how objects are reached: through instance references, down
// deep chains, by name, and by their metadata. Small helpers assemble object specs that the test
// writer turns into bytes, which are then opened like a file. One helper instead lays out the
// groups by hand, for nesting too deep to describe as nested specs. Failure cases are tried under
// the default policy, which throws, and under the quiet one, which leaves an invalid object.
ObjectSpec plain(const std::string &name, std::vector<ObjectSpec> children = {}, std::string md = "") {
  ObjectSpec o;
  o.name = name;
  o.children = std::move(children);
  o.metadata = std::move(md);
  return o;
}

// An instance is an object with the isInstance metadata and a string property holding the full
// path of its source; it has no children of its own.
ObjectSpec instance(const std::string &name, const std::string &source) {
  ObjectSpec o = plain(name, {}, "isInstance=1");
  o.props.push_back(scalarProp(".instanceSource", 12, 1, {stringBytes({source})}));
  return o;
}

IArchive archiveOf(std::vector<ObjectSpec> children) {
  ArchivePlan plan;
  plan.top.children = std::move(children);
  return IArchive::fromMemory(writeArchive(plan), "objects");
}

TEST(Objects, InstancesResolveToTheirSource) {
  ObjectSpec leaf = plain("leaf", {}, "tag=leaf");
  IArchive a = archiveOf({plain("a", {plain("mesh", {leaf}, "tag=mesh")}), plain("b", {instance("inst", "/a/mesh")}),
                          plain("c", {instance("viaInstance", "/b/inst/leaf")})});
  ASSERT_TRUE(a.valid()) << a.getErrorText();
  IObject b(a.getTop(), "b");
  // The header listed by the parent is the instance's own, not yet resolved, so isInstance is
  // still visible there.
  EXPECT_EQ(b.getChildHeader(size_t(0)).getMetaData().get("isInstance"), "1");
  IObject inst(b, "inst");
  ASSERT_TRUE(inst.valid());
  EXPECT_EQ(inst.getName(), "inst");
  EXPECT_EQ(inst.getFullName(), "/b/inst");
  // The object answers with the path it was reached by, while its header is that of the source.
  // Code that needs the place in the tree must use getFullName() on the object.
  EXPECT_EQ(inst.getHeader().getFullName(), "/a/mesh");
  EXPECT_EQ(inst.getMetaData().get("tag"), "mesh");
  EXPECT_TRUE(inst.isInstanceRoot());
  EXPECT_TRUE(inst.isInstanceDescendant());
  EXPECT_EQ(inst.instanceSourcePath(), "/a/mesh");
  EXPECT_EQ(inst.getParent().getFullName(), "/b");
  ASSERT_EQ(inst.getNumChildren(), 1u);
  IObject child = inst.getChild(0);
  EXPECT_EQ(child.getFullName(), "/b/inst/leaf");
  // Only the referencing object is an instance root; those below it are descendants, and the root
  // counts as a descendant too.
  EXPECT_FALSE(child.isInstanceRoot());
  EXPECT_TRUE(child.isInstanceDescendant());
  EXPECT_EQ(child.getParent().getFullName(), "/b/inst");
  // An instance inside the source path is followed.
  IObject via(IObject(a.getTop(), "c"), "viaInstance");
  ASSERT_TRUE(via.valid());
  EXPECT_EQ(via.getMetaData().get("tag"), "leaf");
  // The plain path still reads as itself.
  IObject mesh(IObject(a.getTop(), "a"), "mesh");
  EXPECT_FALSE(mesh.isInstanceDescendant());
  EXPECT_EQ(mesh.getFullName(), "/a/mesh");
}

TEST(Objects, BrokenInstancesAreErrors) {
  // Three ways to fail: a path that does not exist, a path that leads through the instance itself
  // and so would never end, and no path.
  IArchive a = archiveOf({instance("missing", "/nowhere"), instance("loop", "/loop/x"), instance("empty", "")});
  ASSERT_TRUE(a.valid());
  for (const char *name : {"missing", "loop", "empty"}) {
    EXPECT_THROW(IObject(a.getTop(), name), Exception) << name;
    IObject quiet(a.getTop(), name, ErrorHandler::kQuietNoopPolicy);
    EXPECT_FALSE(quiet.valid()) << name;
    EXPECT_FALSE(quiet.getErrorText().empty()) << name;
  }
}

/// Objects n1/n2/.../n<depth> below the top, written without recursion.
Bytes chainArchive(int depth) {
  OgawaWriter w;
  // Encodes the header block for at most one child: the name length as four little-endian bytes,
  // the name, and a zero byte, followed by 32 zero bytes. Without a child only the 32 bytes
  // remain.
  auto headers = [](const std::string *child) {
    Bytes h;
    if (child) {
      uint32_t n = static_cast<uint32_t>(child->size());
      for (int i = 0; i < 4; ++i) h.push_back(static_cast<uint8_t>(n >> (8 * i)));
      h.insert(h.end(), child->begin(), child->end());
      h.push_back(0);
    }
    h.resize(h.size() + 32, 0);
    return h;
  };
  // Written from the innermost object outwards, because a group needs the position of its child,
  // which is known only once the child has been written.
  uint64_t below = w.group({0, w.data(headers(nullptr))});
  for (int d = depth; d >= 1; --d) {
    std::string name = "n" + std::to_string(d);
    // The group wraps the previous one and names it n<d>, so after the last pass, d = 1, it is the
    // top object with n1 as its child.
    below = w.group({0, below, w.data(headers(&name))});
  }
  Bytes fmt{0, 0, 0, 0}, lib{0x55, 0x29, 0, 0}, ts(24, 0);
  double one = 1.0;
  // Byte 4 is not aligned for a double, so the value is copied in rather than stored through a
  // pointer.
  std::memcpy(ts.data() + 4, &one, 8);
  ts[12] = 1;
  // The reader finds these six entries by position, so their order must stay.
  return w.finish(w.group({w.data(fmt), w.data(lib), below, w.data({}), w.data(ts), w.data({})}));
}

TEST(Objects, DeepNestingUpToTheLimit) {
  IArchive ok = IArchive::fromMemory(chainArchive(300), "chain");
  IObject o = ok.getTop();
  std::string expected;
  for (int d = 1; d <= 300; ++d) {
    // Assigning the child over its parent means the full name must not depend on the caller
    // keeping the ancestors.
    o = o.getChild(0);
    expected += "/n" + std::to_string(d);
  }
  EXPECT_EQ(o.getFullName(), expected);
  EXPECT_EQ(o.getNumChildren(), 0u);

  // Opening stands outside the expected throw: the archive itself must open, and the error comes
  // on the way down. The limit is only pinned to lie between 300 and 2100 levels.
  IArchive deep = IArchive::fromMemory(chainArchive(2100), "deep");
  IObject d = deep.getTop();
  EXPECT_THROW(
      {
        for (int i = 0; i < 2100; ++i) d = d.getChild(0);
      },
      Exception);
}

TEST(Objects, MetadataHashesAndLookups) {
  ObjectSpec inl = plain("inline", {}, "schema=custom;x=1");
  // Makes the writer store this metadata in the header itself, while "second" takes the usual way;
  // both must read alike.
  inl.forceMetadataIndex = 255;
  ArchivePlan plan;
  plan.metadata = "_ai_Application=unit;_ai_DCC_FPS=24";
  plan.top.children = {inl, plain("second", {}, "x=2")};
  IArchive a = IArchive::fromMemory(writeArchive(plan), "meta");
  EXPECT_EQ(a.getMetaData().get("_ai_DCC_FPS"), "24");
  // The archive's metadata is also that of the top object and of its property compound.
  EXPECT_EQ(a.getTop().getMetaData().get("_ai_Application"), "unit");
  EXPECT_EQ(a.getTop().getProperties().getMetaData().get("_ai_Application"), "unit");
  IObject i(a.getTop(), "inline");
  EXPECT_EQ(i.getMetaData().get("x"), "1");
  EXPECT_EQ(a.getTop().getChildHeader("second")->getMetaData().get("x"), "2");
  // Looking up a missing header gives null, whereas constructing the object below throws.
  EXPECT_EQ(a.getTop().getChildHeader("third"), nullptr);
  Digest p1, p2;
  EXPECT_TRUE(i.getPropertiesHash(p1));
  EXPECT_TRUE(IObject(a.getTop(), "second").getPropertiesHash(p2));
  EXPECT_THROW(IObject(a.getTop(), "third"), Exception);
  EXPECT_FALSE(IObject(a.getTop(), "third", ErrorHandler::kQuietNoopPolicy).valid());
  EXPECT_FALSE(a.getTop().getParent().valid());
}

TEST(Objects, MetaDataParsingRules) {
  struct Case {
    const char *text, *key, *value;
  } cases[] = {{"a=1;b=2", "b", "2"},        {"a=x=y;b=2", "a", "x=y"}, {"a=1;a=2", "a", "1"},
               {"a=1;junk;b=2", "b", ""},    {"a=1;", "a", "1"},       {"=e;b=2", "", "e"},
               {";a=1", "a", ""},            {"", "a", ""}};
  // An entry splits at its first '=', so "a=x=y" gives "x=y", and the first of two equal keys
  // wins. Parsing stops at an entry without '=', even an empty one, so "a=1;junk;b=2" loses b. An
  // absent key reads as empty text.
  for (const Case &c : cases) EXPECT_EQ(MetaData::parse(c.text).get(c.key), c.value) << c.text;
  MetaData md = MetaData::parse("b=2;a=1;c=");
  // Output is ordered by key, and c is dropped since its value is empty.
  EXPECT_EQ(md.serialize(), "a=1;b=2");
}

}  // namespace
