/*
 * Checks how an input file gets its kind from its name and first bytes, and how that kind leads to
 * a reader. The first two tests cover detection alone: the extension and leading bytes, then the
 * signature check of each reader row. The rest write small files, pass the kind to the reader
 * factory and examine the reader, its error or its channel data. In those tests the reader is
 * owned as soon as the factory returns, and a voxel goes back to its reader before that reader is
 * destroyed.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "TestMeshes.h"
#include "tessaconv/InputKind.h"
#include "tessaconv/MeshReaderFactory.h"
#include "znutils/meshfile/MeshInterface.h"
#include "znutils/meshfile/MeshVoxel.h"
#include "tessaconv/ReaderTable.h"
#include "znutils/testing/ByteWriter.h"

TEST(InputKind, NamesAndFirstBytesDecide) {
  TcTest::TempDir dir;
  // Null content means that no file is written, so those rows rest on the name alone or show the
  // fallback for a missing .geo. Literals starting with \x7f are split in two because a hex escape
  // takes in every hex digit that follows, and the b of bJSN is one.
  struct Case {
    const char *name;
    const char *content; // null: no file
    size_t size;
    int32_t kind;
  } cases[] = {
      {"scene.GEO", "\n  [1,2]", 7, kKindJsonGeo},
      {"empty.geo", "", 0, kKindGeo},
      {"blank.geo", " \t\r\n", 4, kKindGeo},
      {"classic.geo", "PGEOMETRY V5", 12, kKindGeo},
      {"missing.geo", nullptr, 0, kKindGeo},
      {"json.bgeo",
       "\x7f"
       "bJSN",
       5, kKindJsonBGeo},
      {"json2.bgeo",
       "\x7f"
       "NSJb",
       5, kKindJsonBGeo},
      {"other.bgeo",
       "\x7f"
       "Bgeo",
       5, kKindBGeo},
      {"short.bgeo",
       "\x7f"
       "bJ",
       3, kKindBGeo},
      {"x.hclassic", nullptr, 0, kKindGeo},
      {"x.bhclassic", nullptr, 0, kKindBGeo},
      {"MESH.ZNMESH", nullptr, 0, kKindMeshFile},
      {"a.Abc", nullptr, 0, kKindMeshFile},
      {"abc", nullptr, 0, kKindUnknown},
      {"m.obj", nullptr, 0, kKindObj},
      {"f.bin", nullptr, 0, kKindFluidBin},
      {"e.emp", nullptr, 0, kKindEmp},
      {"p.prt", nullptr, 0, kKindPrt},
      {"p.PLY", nullptr, 0, kKindPly},
      {"s.znscene", nullptr, 0, kKindZnscene},
      {"notes.txt", nullptr, 0, kKindUnknown},
  };
  for (const Case &c : cases) {
    const std::string path = dir.file(c.name);
    if (c.content) {
      std::ofstream out(path, std::ios::binary);
      out.write(c.content, static_cast<std::streamsize>(c.size));
    }
    EXPECT_EQ(getInputFileKind(path.c_str()), c.kind) << c.name;
  }
  // A bare name without a dot is not an extension, even when it spells a known one.
  EXPECT_EQ(getInputFileKind("abc"), kKindUnknown);
  // The first byte that is not blank decides, however many blanks come
  // first (runs around the size of the sniffed head, and far past it).
  for (size_t blanks : {kSniffBytes - 1, kSniffBytes, kSniffBytes + 1, 2 * kSniffBytes, 5000 + 3 * kSniffBytes}) {
    // With kSniffBytes - 1 blanks the deciding byte is the last one of the head; with kSniffBytes
    // blanks it is the first one past it.
    SCOPED_TRACE(blanks);
    std::string text(blanks, ' ');
    for (size_t i = 0; i < blanks; i += 7)
      text[i] = '\n';
    const std::string json = dir.file("late.geo"), classic = dir.file("late_classic.geo"),
                      blank = dir.file("all_blank.geo");
    // Each stream is a temporary, closed at the end of its statement, so the contents are on disk
    // before the kind is asked for.
    std::ofstream(json, std::ios::binary) << text << "[\"fileversion\"]";
    std::ofstream(classic, std::ios::binary) << text << "PGEOMETRY V5";
    std::ofstream(blank, std::ios::binary) << text;
    EXPECT_EQ(getInputFileKind(json.c_str()), kKindJsonGeo);
    EXPECT_EQ(getInputFileKind(classic.c_str()), kKindGeo);
    EXPECT_EQ(getInputFileKind(blank.c_str()), kKindGeo);
  }
}

TEST(ReaderTable, EachSniffAcceptsItsOwnSignatureOnly) {
  struct Signature {
    int32_t kind;
    std::string head;
  };
  // The explicit length of 8 keeps the zero byte inside the znmesh head; a plain literal would end
  // the string after six characters.
  const std::vector<Signature> signatures = {
      {kKindMeshFile, std::string("znmesh\0\1", 8)},
      {kKindJsonGeo, " \n[\"fileversion\""},
      {kKindGeo, "PGEOMETRY V5\n"},
      {kKindJsonBGeo, "\x7FNSJb\x01"},
      {kKindBGeo, "Bgeo\0\0\0\5"},
      {kKindPly, "ply\nformat ascii 1.0\n"},
      {kKindPrt, std::string("\xC0PRT\r\n\x1A\n", 8)},
      {kKindFluidBin, "\xDA\xDA\xDA\xDA\x0B\0\0\0"},
  };
  size_t count = 0;
  const ReaderKindDesc *rows = readerKinds(&count);
  for (size_t i = 0; i < count; ++i) {
    // A row may have no sniff function, and there is nothing to call for it.
    if (!rows[i].sniff)
      continue;
    for (const Signature &s : signatures) {
      const auto *head = reinterpret_cast<const uint8_t *>(s.head.data());
      // OBJ has no signature: it takes any text, so only binary heads are foreign.
      if (rows[i].kind == kKindObj)
        continue;
      // Each remaining sniff is run on each head and must answer true exactly when the head
      // belongs to its own kind, so two formats that claim the same bytes show up here.
      EXPECT_EQ(rows[i].sniff(head, s.head.size()), s.kind == rows[i].kind)
          << rows[i].extensions << " on the head of kind " << s.kind;
      // The pointer is valid but the size is 0: a sniff that reads before checking the size could
      // still accept.
      EXPECT_FALSE(rows[i].sniff(head, 0)) << rows[i].extensions << " on no bytes";
    }
  }
  const ReaderKindDesc *obj = findReaderKind(kKindObj);
  ASSERT_NE(obj, nullptr);
  EXPECT_TRUE(obj->sniff(reinterpret_cast<const uint8_t *>("v 0 0 0\n"), 8));
  // A zero byte among the two given makes the head binary, so even the OBJ sniff refuses it.
  EXPECT_FALSE(obj->sniff(reinterpret_cast<const uint8_t *>("v\0"), 2));
  EXPECT_EQ(findReaderKind(kKindMerged), nullptr);
}

namespace {

/// Faces of the first voxel of `path` read through the reader table.
std::vector<uint32_t> facesThroughTable(const std::string &path, int32_t normalFlip) {
  // The options borrow the path's characters, so path must live until the reader is done with
  // them.
  ConversionOptions options;
  options.inputFile = path.c_str();
  options.normalFlip = normalFlip;
  ZnUtils::MeshInterface *reader = nullptr;
  ZnUtils::ErrorCode err = createMeshReader(options, getInputFileKind(path.c_str()), reader);
  // Ownership is taken before the error is looked at, because a failed call can hand back a reader
  // too.
  std::unique_ptr<ZnUtils::MeshInterface> owned(reader);
  EXPECT_FALSE(err) << path;
  if (err || !reader || reader->getNumVoxels() < 1)
    return {};
  ZnUtils::MeshVoxel *v = reader->getVoxel(0, nullptr);
  std::vector<uint32_t> faces = v ? TcTest::channelValues<uint32_t>(*v, ZnUtils::kChFaces) : std::vector<uint32_t>{};
  // The face values were copied out above, so they remain usable once the voxel is released.
  if (v)
    reader->releaseVoxel(v, nullptr);
  return faces;
}

} // namespace

TEST(ReaderTable, ClassicGeometryGetsTheFaceFlipInvertedStructuredGetsItAsGiven) {
  TcTest::TempDir dir;
  const std::string classic = dir.file("tri.geo"), structured = dir.file("tri_json.geo");
  {
    std::ofstream(classic) << "PGEOMETRY V5\nNPoints 3 NPrims 1\nNPointGroups 0 NPrimGroups 0\n"
                              "NPointAttrib 0 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\n"
                              "0 0 0 1\n1 0 0 1\n0 1 0 1\nRun 1 Poly\n 3 < 0 1 2\nbeginExtra\nendExtra\n";
    std::ofstream(structured) << R"([ "fileversion","18.0","pointcount",3,"vertexcount",3,"primitivecount",1,
 "topology",["pointref",["indices",[0,1,2]]],
 "attributes",["pointattributes",[
   [["scope","public","name","P","options",{"type":{"type":"string","value":"hpoint"}}],
    ["size",4,"storage","fpreal32","values",["size",4,"tuples",[[0,0,0,1],[1,0,0,1],[0,1,0,1]]]]]]],
 "primitives",[[["type","run","runtype","Poly"],[[[0,1,2]]]]]
])";
  }
  ASSERT_EQ(getInputFileKind(classic.c_str()), kKindGeo);
  ASSERT_EQ(getInputFileKind(structured.c_str()), kKindJsonGeo);
  // Both files store the triangle 0 1 2: both readers wind it the same way,
  // and -flipFaceNormals turns both round (compared up to rotation).
  auto winding = [](std::vector<uint32_t> f) {
    // Rotation puts the smallest index first without changing the direction: 1 2 0 becomes 0 1 2,
    // while the reversed 2 1 0 becomes 0 2 1. The resize keeps min_element on a non-empty range
    // when the size check has already failed.
    EXPECT_EQ(f.size(), 3u);
    f.resize(3);
    std::rotate(f.begin(), std::min_element(f.begin(), f.end()), f.end());
    return f;
  };
  const auto classicPlain = winding(facesThroughTable(classic, 0));
  // The value 4 is the face part of normalFlip; 0 leaves the winding to the reader's default.
  const auto classicFlipped = winding(facesThroughTable(classic, 4));
  const auto jsonPlain = winding(facesThroughTable(structured, 0));
  const auto jsonFlipped = winding(facesThroughTable(structured, 4));
  EXPECT_NE(classicPlain, classicFlipped);
  EXPECT_EQ(jsonPlain, classicPlain);
  EXPECT_EQ(jsonFlipped, classicFlipped);
}

TEST(ReaderTable, ReaderWhoseInitFailsIsHandedBack) {
  TcTest::TempDir dir;
  // Files of each kind that their reader refuses: the error comes back with
  // the reader, for the caller to destroy.
  for (const char *name : {"bad.znmesh", "bad.obj", "bad.ply", "bad.prt", "bad.bin", "bad.geo", "bad.bgeo"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.file(name);
    // (An OBJ reader passes over lines it does not know: a broken vertex.)
    std::ofstream(path, std::ios::binary) << (std::string(name) == "bad.obj" ? "v 1 2\n" : "\x01\x02 not a mesh");
    ConversionOptions options;
    options.inputFile = path.c_str();
    ZnUtils::MeshInterface *reader = nullptr;
    ZnUtils::ErrorCode err = createMeshReader(options, getInputFileKind(path.c_str()), reader);
    std::unique_ptr<ZnUtils::MeshInterface> owned(reader);
    EXPECT_TRUE(err);
    EXPECT_NE(reader, nullptr);
  }
  // A kind without a reader gives neither a reader nor an error.
  ConversionOptions options;
  // The file is never created: the kind is passed in directly, and the call must return without
  // error and leave reader null.
  const std::string emp = dir.file("x.emp");
  options.inputFile = emp.c_str();
  ZnUtils::MeshInterface *reader = nullptr;
  EXPECT_FALSE(createMeshReader(options, kKindEmp, reader));
  EXPECT_EQ(reader, nullptr);
}

TEST(ReaderTable, PrtVelocitiesAreScaledByTheFrameTimeAndKeptAsStoredWithoutFps) {
  TcTest::TempDir dir;
  // Two particles, float positions and velocities (24 bytes a record).
  ZnTest::ByteWriter records;
  records.f32(0).f32(0).f32(0).f32(24).f32(-48).f32(12);
  records.f32(1).f32(0).f32(0).f32(6).f32(0).f32(3);
  // compress2 takes the buffer's capacity in size and writes back the length used, so the vector
  // is cut to that length afterwards.
  uLongf size = compressBound(records.data.size());
  std::vector<uint8_t> z(size);
  compress2(z.data(), &size, records.data.data(), records.data.size(), 6);
  z.resize(size);
  ZnTest::ByteWriter file;
  std::string signature = "Extensible Particle Format";
  signature.resize(32, '\0');
  // The 56 is the length of this header: 8 + 4 + 32 + 4 + 8 bytes. The final 2 is the particle
  // count.
  file.text(std::string("\xC0PRT\r\n\x1A\n", 8)).le<int32_t>(56).text(signature).le<int32_t>(1).le<int64_t>(2);
  // Two channels follow, each described in 44 bytes: a 32-byte padded name and three 4-byte
  // integers.
  file.le<int32_t>(4).le<int32_t>(2).le<int32_t>(44);
  // Velocity starts at byte 12 of a record, right after the three position floats.
  for (const auto &[name, offset] : {std::pair<std::string, int32_t>{"Position", 0}, {"Velocity", 12}}) {
    std::string padded = name;
    padded.resize(32, '\0');
    file.text(padded).le<int32_t>(4).le<int32_t>(3).le<int32_t>(offset);
  }
  file.data.insert(file.data.end(), z.begin(), z.end());
  const std::string path = dir.file("moving.prt");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(file.data.data()), std::streamsize(file.data.size()));
  // -fps 24 gives velocities per frame; -fps 0 (allowed) keeps them as
  // stored rather than multiplying them by an infinite frame time.
  for (const auto &[fps, expected] :
       {std::pair<float, std::vector<float>>{24.0f, {1, -2, 0.5f, 0.25f, 0, 0.125f}},
        {0.0f, {24, -48, 12, 6, 0, 3}}}) {
    SCOPED_TRACE(fps);
    ConversionOptions options;
    options.inputFile = path.c_str();
    options.fps = fps;
    ZnUtils::MeshInterface *reader = nullptr;
    ZnUtils::ErrorCode err = createMeshReader(options, kKindPrt, reader);
    std::unique_ptr<ZnUtils::MeshInterface> owned(reader);
    ASSERT_FALSE(err);
    ZnUtils::MeshVoxel *v = reader->getVoxel(0, nullptr);
    ASSERT_NE(v, nullptr);
    // At 24 fps the stored 24, -48, 12 become 1, -2, 0.5, each divided by 24; at 0 fps they come
    // back unchanged.
    EXPECT_EQ(TcTest::channelValues<float>(*v, 32), expected);
    reader->releaseVoxel(v, nullptr);
  }
}
