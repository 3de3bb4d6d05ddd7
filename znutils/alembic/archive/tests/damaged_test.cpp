// Damaged and hostile archives: each entry makes one fault (in the
// description, or in the bytes of a sound archive) and names the error the
// reader must report. Nothing may crash, allocate what the file cannot
// hold, loop, or read on as if the file were sound.

#include <gtest/gtest.h>

#include <functional>

#include "ArchiveWalk.h"
#include "TestArchiveWriter.h"
#include "znutils/alembic/archive/Alembic.h"

namespace {

using namespace ZnAbc;
using namespace ZnAbcTest;

// The baseline for the faults: a top object with the property count and the child xf, which holds
// mesh. The plan starts with time sampling 0 and this adds 1, so one pushed later by a fault gets
// index 2.
ArchivePlan soundSpec() {
  ArchivePlan plan;
  plan.timeSamplings.push_back({2, 1.0 / 24, {1.0 / 24}});
  plan.top.props = {scalarProp("count", 6, 1, {bytesOf(std::vector<int32_t>{7})})};
  ObjectSpec mesh = polyMeshObject("mesh", {{0, 0, 0, 1, 0, 0, 0, 1, 0}}, {3}, {0, 1, 2});
  plan.top.children = {xformObject("xf", {0x10}, {{1, 2, 3}}, 1, {mesh})};
  return plan;
}

/// Offsets inside a written archive.
uint64_t rootOffset(const Bytes &b) { return readU64(b, 8); }
// A group is an 8-byte child count followed by one 8-byte offset per child, so slot i lies 8 + 8 *
// i past its start; slot 2 is 24 bytes in. The value may carry the data bit, to be masked off
// before use as an offset.
uint64_t rootChild(const Bytes &b, int i) { return readU64(b, rootOffset(b) + 8 + 8 * i); }
uint64_t groupChild(const Bytes &b, uint64_t group, int i) { return readU64(b, group + 8 + 8 * i); }

struct Fault {
  const char *name;
  std::function<Bytes()> make;
  const char *message;  // fragment of the expected error
};

// Edits the description before writing, for wrong content in a container whose offsets and counts
// still fit together.
Bytes fromSpec(const std::function<void(ArchivePlan &)> &edit) {
  ArchivePlan plan = soundSpec();
  edit(plan);
  return writeArchive(plan);
}

// Patches the finished bytes, for damage to offsets, counts or the header. Changing soundSpec can
// move the slots these edits rely on.
Bytes fromBytes(const std::function<void(Bytes &)> &edit) {
  Bytes b = writeArchive(soundSpec());
  edit(b);
  return b;
}

PropSpec &topProp(ArchivePlan &s) { return s.top.props[0]; }

// Header edits rely on the magic starting at byte 0, the frozen mark at byte 5, the version at
// byte 7 and the root offset at bytes 8 to 15. In an object group, slot 0 is the property
// compound, the next slots are child objects and the last holds the child headers.
const Fault kFaults[] = {
    {"empty file", [] { return Bytes(); }, "not an Ogawa file"},
    {"wrong magic", [] { return fromBytes([](Bytes &b) { b[0] = 'X'; }); }, "not an Ogawa file"},
    {"container version 2", [] { return fromBytes([](Bytes &b) { b[7] = 2; }); }, "Ogawa version 2"},
    {"not frozen (writer crashed)", [] { return fromBytes([](Bytes &b) { b[5] = 0; }); }, "not closed cleanly"},
    {"root offset past the end", [] { return fromBytes([](Bytes &b) { patchU64(b, 8, b.size() + 100); }); }, "outside the file"},
    {"root offset inside the header", [] { return fromBytes([](Bytes &b) { patchU64(b, 8, 3); }); }, "outside the file"},
    {"truncated to half", [] { return fromBytes([](Bytes &b) { b.resize(b.size() / 2); }); }, "outside the file"},
    {"truncated by one byte", [] { return fromBytes([](Bytes &b) { b.pop_back(); }); }, "more than the file holds"},
    {"root group with five children",
     [] { return fromBytes([](Bytes &b) { patchU64(b, rootOffset(b), 5); }); }, "wrong layout"},
    {"root children swapped",
     [] {
       return fromBytes([](Bytes &b) {
         // Both offsets are read before either is patched; otherwise the second patch would write
         // back the value just stored. Slot 2 then holds data and slot 3 a group.
         uint64_t two = rootChild(b, 2), three = rootChild(b, 3);
         patchU64(b, rootOffset(b) + 8 + 16, three);
         patchU64(b, rootOffset(b) + 8 + 24, two);
       });
     },
     "wrong layout"},
    {"group claims 2^60 children",
     [] { return fromBytes([](Bytes &b) { patchU64(b, rootChild(b, 2), 1ull << 60); }); }, "more than the file holds"},
    {"data block claims 2^62 bytes",
     [] { return fromBytes([](Bytes &b) { patchU64(b, rootChild(b, 4) & ~OgawaWriter::kDataBit, 1ull << 62); }); },
     "illegal size"},
    {"object group refers to itself",
     [] {
       return fromBytes([](Bytes &b) {
         uint64_t top = rootChild(b, 2);
         // Slot 1, at top + 16, is xf; pointing it at top makes a cycle of length one.
         patchU64(b, top + 8 + 8, top);
       });
     },
     "refers to itself"},
    {"object refers back to an ancestor",
     [] {
       return fromBytes([](Bytes &b) {
         uint64_t top = rootChild(b, 2);
         uint64_t xf = groupChild(b, top, 1);
         // Slot 1 of xf is mesh; pointing it at top closes the loop top, xf, top, which comparing
         // a group with itself alone would miss.
         patchU64(b, xf + 8 + 8, top);
       });
     },
     "refers back to one of its ancestors"},
    {"object group without child headers",
     [] {
       return fromBytes([](Bytes &b) {
         uint64_t top = rootChild(b, 2);
         // Lowers the count from 3 to 2, so the headers drop out and the last slot is the group
         // xf.
         patchU64(b, top, readU64(b, top) - 1);
       });
     },
     "does not end with the child headers"},
    {"data where a group belongs",
     [] {
       return fromBytes([](Bytes &b) {
         uint64_t top = rootChild(b, 2);
         patchU64(b, top + 8 + 8, rootChild(b, 3));
       });
     },
     "expected a group, found data"},
    {"format version 1", [] { return fromSpec([](ArchivePlan &s) { s.formatVersion = 1; }); }, "unsupported file version 1"},
    {"library version 9998", [] { return fromSpec([](ArchivePlan &s) { s.libraryVersion = 9998; }); },
     "unsupported Alembic version 9998"},
    {"time sampling without stored times",
     [] { return fromSpec([](ArchivePlan &s) { s.timeSamplings[1].times.clear(); }); }, "has no stored times"},
    {"time sampling going backwards",
     [] { return fromSpec([](ArchivePlan &s) { s.timeSamplings.push_back({1, 1.0, {0.5, 0.2}}); }); },
     "do not increase"},
    {"time sampling with zero step",
     [] { return fromSpec([](ArchivePlan &s) { s.timeSamplings[1].timePerCycle = 0; }); }, "invalid time per cycle"},
    {"more samples than acyclic times",
     [] {
       return fromSpec([](ArchivePlan &s) {
         // Gets index 2, which scalarProp names below. It stores two times for three samples, so
         // the third has none.
         s.timeSamplings.push_back({2, 5.6177910464447366e306, {0.0, 1.0}});
         std::vector<Bytes> three;
         for (int32_t v : {1, 2, 3}) three.push_back(bytesOf(std::vector<int32_t>{v}));
         s.top.props.push_back(scalarProp("acyclic", 6, 1, three, "", 2));
       });
     },
     "acyclic time sampling of 2 times"},
    {"POD code 14", [] { return fromSpec([](ArchivePlan &s) { topProp(s).forcePod = 14; }); }, "POD code 14"},
    {"extent 0", [] { return fromSpec([](ArchivePlan &s) { topProp(s).forceExtent = 0; }); }, "extent 0"},
    {"size hint 3", [] { return fromSpec([](ArchivePlan &s) { topProp(s).forceSizeHint = 3; }); }, "invalid size hint"},
    {"time sampling index past the table",
     [] { return fromSpec([](ArchivePlan &s) { topProp(s).timeSampling = 9; }); }, "time sampling index 9"},
    {"property metadata index past the table",
     [] { return fromSpec([](ArchivePlan &s) { topProp(s).forceMetadataIndex = 200; }); }, "metadata index 200"},
    {"object metadata index past the table",
     [] { return fromSpec([](ArchivePlan &s) { s.top.children[0].forceMetadataIndex = 201; }); }, "metadata index 201"},
    {"duplicate child names",
     [] { return fromSpec([](ArchivePlan &s) { s.top.children.push_back(s.top.children[0]); }); }, "two children named"},
    {"duplicate property names",
     [] { return fromSpec([](ArchivePlan &s) { s.top.props.push_back(s.top.props[0]); }); }, "two properties named"},
    {"empty child name", [] { return fromSpec([](ArchivePlan &s) { s.top.children[0].name = ""; }); }, "empty name"},
    {"child name with a slash", [] { return fromSpec([](ArchivePlan &s) { s.top.children[0].name = "a/b"; }); },
     "containing '/'"},
    {"sample slot missing from the property group",
     [] {
       return fromBytes([](Bytes &b) {
         uint64_t compound = groupChild(b, rootChild(b, 2), 0);
         // Sets the child count of the property's own group to 0, while its header still announces
         // one sample.
         patchU64(b, groupChild(b, compound, 0), 0);
       });
     },
     "which is not stored"},
    {"scalar sample of the wrong size",
     [] { return fromSpec([](ArchivePlan &s) { topProp(s).samples[0] = Bytes{1, 2, 3}; }); }, "size is not correct"},
    {"array sample not a whole number of elements",
     [] {
       // Seven bytes cannot be split into elements of three values, whatever the size of a value.
       return fromSpec([](ArchivePlan &s) { s.top.props.push_back(arrayProp("odd", 10, 3, {Bytes(7, 1)})); });
     },
     "not a whole number"},
    {"string dimensions claim more strings than stored",
     [] {
       return fromSpec([](ArchivePlan &s) {
         PropSpec p = stringArrayProp("names", {{"a", "b"}});
         p.dims[0] = {1000000};
         s.top.props.push_back(p);
       });
     },
     "more strings than the sample holds"},
    {"string array without dimensions",
     [] { return fromSpec([](ArchivePlan &s) { s.top.props.push_back(arrayProp("names", 12, 1, {stringBytes({"a"})})); }); },
     "without dimensions"},
    {"transform op type 7",
     [] {
       // The op type is in the high four bits: 0x70 gives 7, where the sound 0x10 gives 1.
       return fromSpec([](ArchivePlan &s) { s.top.children[0] = xformObject("xf", {0x70}, {{1}}); });
     },
     "op type 7"},
};

TEST(Damaged, EachFaultIsReportedClearly) {
  for (const Fault &f : kFaults) {
    Bytes bytes = f.make();
    // Stays empty when nothing throws, which fails the check below because no expected fragment is
    // empty.
    std::string error;
    try {
      IArchive a = IArchive::fromMemory(bytes, "damaged");
      // Children are opened lazily, so a fault below the archive level can appear in this walk
      // instead of on opening.
      readEverything(a);
    } catch (const Exception &e) {
      error = e.what();
    }
    EXPECT_NE(error.find(f.message), std::string::npos) << f.name << ": got \"" << error << "\"";
    // The quiet policy reports without throwing.
    IArchive quiet = IArchive::fromMemory(bytes, "damaged", ErrorHandler::kQuietNoopPolicy);
    // An archive may still be valid here when its fault lies deeper than opening looks, so error
    // text is required only of those refused at once.
    if (!quiet.valid()) {
      EXPECT_FALSE(quiet.getErrorText().empty()) << f.name;
    }
  }
}

TEST(Damaged, SoundArchiveReadsCompletely) {
  IArchive a = IArchive::fromMemory(writeArchive(soundSpec()), "sound");
  WalkStats s = readEverything(a);
  // The top object, xf and mesh. This baseline shows that the errors above come from the edits and
  // not from the plan.
  EXPECT_EQ(s.objects, 3u);
  EXPECT_GT(s.samples, 5u);
}

TEST(Damaged, SharedGroupsAreAllowed) {
  // Two children pointing at one object group: a DAG, not a cycle.
  Bytes b = writeArchive(soundSpec());
  ArchivePlan two = soundSpec();
  ObjectSpec copy = two.top.children[0];
  copy.name = "xf2";
  two.top.children.push_back(copy);
  b = writeArchive(two);
  uint64_t top = rootChild(b, 2);
  // The slots of top are now compound, xf, xf2 and headers; slot 2, at top + 24, is redirected to
  // the group of xf.
  patchU64(b, top + 8 + 16, groupChild(b, top, 1));
  IArchive a = IArchive::fromMemory(b, "shared");
  // The shared group counts once per path: top, xf with its mesh and xf2 with its mesh make 5.
  EXPECT_EQ(readEverything(a).objects, 5u);
}

TEST(Damaged, Hdf5ArchivesAreRefusedByName) {
  // HDF5 permits a user block before its signature, so the mark may sit at 512; looking at the
  // first bytes alone would miss that.
  for (size_t at : {size_t(0), size_t(512)}) {
    Bytes b(2048, 0);
    const uint8_t sig[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};
    std::copy(sig, sig + 8, b.begin() + static_cast<long>(at));
    IArchive a = IArchive::fromMemory(b, "old.abc", ErrorHandler::kQuietNoopPolicy);
    EXPECT_FALSE(a.valid());
    EXPECT_NE(a.getErrorText().find("HDF5-based Alembic archives are not supported; re-export as Ogawa"),
              std::string::npos);
  }
}

TEST(Damaged, FactoryReportsCoreTypes) {
  IFactory factory;
  factory.setPolicy(ErrorHandler::kQuietNoopPolicy);
  IFactory::CoreType type;
  IArchive missing = factory.getArchive("/nonexistent/file.abc", type);
  EXPECT_FALSE(missing.valid());
  EXPECT_EQ(type, IFactory::kUnknown);
  EXPECT_NE(missing.getErrorText().find("cannot open"), std::string::npos);
  // The policy applies to later calls, so the same missing file now throws instead of giving an
  // invalid archive.
  factory.setPolicy(ErrorHandler::kThrowPolicy);
  EXPECT_THROW(factory.getArchive("/nonexistent/file.abc"), Exception);
}

}  // namespace
