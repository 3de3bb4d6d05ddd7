// Binary bodies decoded in chunks on workers against the record-by-record
// reading of the same bytes: same arrays, box, preview and error messages.
#include "znutils/readers/PlyInterface.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "ReaderTestSupport.h"
#include "znutils/meshfile/MeshFormat.h"

using namespace ZnUtils;
using ReaderTest::Bytes;
using ReaderTest::channelValues;
using ReaderTest::message;

namespace {

// A grid mesh of `side` x `side` vertices with colours and a double
// between the positions, faces carrying a scalar before and after the index
// list. `corners` 3 makes triangles, 4 quads; `mixed` makes every 5th face a
// quad among triangles.
struct Mesh {
  bool big = false;
  int side = 12;
  int corners = 3;
  bool mixed = false;
  const char *countType = "uchar";
  std::function<void(int64_t face, std::vector<int32_t> &indices)> damage = nullptr;
  size_t cut = 0;            ///< bytes dropped at the end
  int64_t hugeCountAt = -1;  ///< this face's count says 255, its indices stay

  std::vector<uint8_t> bytes() const {
    std::vector<std::vector<int32_t>> faces;
    for (int y = 0; y + 1 < side; ++y)
      for (int x = 0; x + 1 < side; ++x) {
        const int32_t a = y * side + x, b = a + 1, c = a + side, d = c + 1;
        if (corners == 4 || (mixed && faces.size() % 5 == 4))
          faces.push_back({a, b, d, c});
        else {
          faces.push_back({a, b, d});
          faces.push_back({a, d, c});
        }
      }
    Bytes w(big);
    w.raw(std::string("ply\nformat ") + (big ? "binary_big_endian" : "binary_little_endian") + " 1.0\n" +
          "element vertex " + std::to_string(side * side) +
          "\nproperty float x\nproperty double w\nproperty float y\nproperty float z\n"
          "property uchar red\nproperty uchar green\nproperty uchar blue\n"
          "element face " + std::to_string(faces.size()) + "\nproperty short tag\nproperty list " + countType +
          " int vertex_indices\nproperty float weight\nelement extra 2\nproperty int a\nend_header\n");
    for (int i = 0; i < side * side; ++i) {
      float z = float(i % 7) * 0.37f - 1.0f;
      if (i == 5)
        z = std::numeric_limits<float>::quiet_NaN();
      if (i == 9)
        z = -0.0f;
      if (i == 11 || i == 30)
        z = i == 11 ? 1e-40f : -3e-39f; // denormals, which pool workers would flush

      w.put(float(i % side) * 1.5f).put(3.0).put(float(i / side) - 4.0f).put(z);
      w.put<uint8_t>(uint8_t(i)).put<uint8_t>(uint8_t(255 - i)).put<uint8_t>(uint8_t(i * 7));
    }
    for (size_t f = 0; f < faces.size(); ++f) {
      std::vector<int32_t> indices = faces[f];
      if (damage)
        damage(int64_t(f), indices);
      w.put<int16_t>(int16_t(f));
      const std::string type = countType;
      if (int64_t(f) == hugeCountAt)
        w.put<uint8_t>(255);
      else if (type == "uchar")
        w.put<uint8_t>(uint8_t(indices.size()));
      else if (type == "ushort")
        w.put<uint16_t>(uint16_t(indices.size()));
      else
        w.put<int32_t>(int32_t(indices.size()));
      for (int32_t i : indices)
        w.put(i);
      w.put(0.25f);
    }
    w.put<int32_t>(1).put<int32_t>(2);
    std::vector<uint8_t> out = w.data;
    out.resize(out.size() - std::min(cut, out.size()));
    return out;
  }
};

// Everything the reader hands out, as raw bytes per channel.
struct Decoded {
  std::string error;
  std::vector<std::vector<uint8_t>> channels;
  std::vector<uint8_t> box;

  bool operator==(const Decoded &) const = default;
};

std::vector<uint8_t> rawChannel(const MeshVoxel *voxel, uint16_t id) {
  return channelValues<uint8_t>(voxel, id);
}

Decoded decode(PlyInterface &ply, ErrorCode err) {
  Decoded d;
  if (err) {
    d.error = message(err);
    return d;
  }
  float box[6];
  ply.getVoxelBBox(box, 0);
  d.box.assign(reinterpret_cast<uint8_t *>(box), reinterpret_cast<uint8_t *>(box) + sizeof box);
  for (int i = 0; i < ply.getNumVoxels(); ++i) {
    MeshVoxel *v = ply.getVoxel(i, nullptr);
    for (uint16_t id : {uint16_t(kChVertices), uint16_t(kChFaces), uint16_t(kChMapVertexBase),
                        uint16_t(kChParticles), uint16_t(31)})
      d.channels.push_back(rawChannel(v, id));
    if (v)
      ply.releaseVoxel(v, nullptr);
  }
  return d;
}

Decoded read(const std::vector<uint8_t> &bytes, const PlyReadOptions &options, int previewFaces = 40) {
  PlyInterface ply(nullptr);
  ply.setReadOptions(options);
  return decode(ply, ply.initFromMemory(bytes, 1.0f, previewFaces, 40, 0.5f, 0));
}

Decoded readFile(const std::string &path, const PlyReadOptions &options, int previewFaces = 40) {
  PlyInterface ply(nullptr);
  ply.setReadOptions(options);
  return decode(ply, ply.init(path.c_str(), 1.0f, previewFaces, 40, 0.5f, 0));
}

/// Bytes up to the end of the "end_header" line.
size_t headerSize(const std::vector<uint8_t> &bytes) {
  const std::string text(bytes.begin(), bytes.end());
  return text.find("end_header\n") + 11;
}

PlyReadOptions reference() {
  PlyReadOptions o;
  o.threads = 1;
  o.fixedRecords = false;
  return o;
}

PlyReadOptions chunked(int threads, int64_t records) {
  PlyReadOptions o;
  o.threads = threads;
  o.recordsPerChunk = records;
  return o;
}

} // namespace

TEST(PlyParallel, ChunkedDecodingEqualsRecordByRecord) {
  struct Case {
    const char *name;
    Mesh mesh;
  } cases[] = {
      {"triangles", Mesh{}},
      {"big-endian triangles", Mesh{.big = true}},
      {"quads", Mesh{.corners = 4}},
      {"int counts, big-endian", Mesh{.big = true, .countType = "int"}},
      {"mixed counts fall back", Mesh{.mixed = true}},
      {"mixed counts, big-endian", Mesh{.big = true, .mixed = true, .countType = "ushort"}},
  };
  for (const Case &c : cases) {
    const std::vector<uint8_t> bytes = c.mesh.bytes();
    const Decoded want = read(bytes, reference());
    ASSERT_EQ(want.error, "") << c.name;
    for (int threads : {1, 2, 3, 8})
      for (int64_t records : {1, 7, 64, 1 << 16}) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads, chunks of " +
                     std::to_string(records));
        EXPECT_TRUE(read(bytes, chunked(threads, records)) == want);
      }
    // The preview: all polygons, some, none.
    for (int preview : {0, 3, 1000})
      EXPECT_TRUE(read(bytes, chunked(4, 5), preview) == read(bytes, reference(), preview)) << c.name;
  }
}

TEST(PlyParallel, DamagedBodiesGiveTheRecordByRecordMessage) {
  auto badIndex = [](int64_t at, int32_t value, size_t corner) {
    return [=](int64_t f, std::vector<int32_t> &v) {
      if (f == at)
        v[corner] = value;
    };
  };
  auto both = [](std::function<void(int64_t, std::vector<int32_t> &)> a,
                 std::function<void(int64_t, std::vector<int32_t> &)> b) {
    return [=](int64_t f, std::vector<int32_t> &v) {
      a(f, v);
      b(f, v);
    };
  };
  auto count = [](int64_t at, size_t n) {
    return [=](int64_t f, std::vector<int32_t> &v) {
      if (f == at)
        v.resize(n, 0);
    };
  };
  struct Case {
    const char *name;
    Mesh mesh;
    const char *message;   ///< null: the file reads
    size_t triangles = 0;  ///< of the mesh voxel, when the file reads
  } cases[] = {
      {"index past the vertices", Mesh{.damage = badIndex(150, 144, 1)}, "Face 150 refers to vertex 144 of 144"},
      {"negative index", Mesh{.big = true, .damage = badIndex(3, -7, 2)}, "Face 3 refers to vertex -7 of 144"},
      {"first of two bad indices in one record", Mesh{.damage = both(badIndex(20, 500, 2), badIndex(20, -1, 1))},
       "Face 20 refers to vertex -1 of 144"},
      {"bad indices in several chunks", Mesh{.damage = both(badIndex(200, 999, 0), badIndex(31, 145, 0))},
       "Face 31 refers to vertex 145 of 144"},
      {"bad index after a mixed count",
       Mesh{.damage = both(count(10, 4), badIndex(100, 999, 0))}, "Face 100 refers to vertex 999 of 144"},
      {"bad index before a mixed count",
       Mesh{.damage = both(count(100, 4), badIndex(10, 999, 0))}, "Face 10 refers to vertex 999 of 144"},
      {"count larger than the file", Mesh{.hugeCountAt = 228}, "Unexpected end of file in element 'face' record 228"},
      // A face of fewer than three corners gives no triangle; the others read
      // (of the 242, the three through the NaN vertex 5 are dropped).
      {"empty first index list", Mesh{.countType = "int", .damage = count(0, 0)}, nullptr, 238},
      {"two-index list", Mesh{.damage = count(7, 2)}, nullptr, 238},
      {"truncated faces", Mesh{.cut = 30}, "Unexpected end of file in element 'face' record 240"},
      // An element after the faces is not read: its records may be missing.
      {"truncated trailing element", Mesh{.cut = 2}, nullptr, 239},
  };
  ReaderTest::TempDir dir("ply_damaged");
  for (const Case &c : cases) {
    const std::vector<uint8_t> bytes = c.mesh.bytes();
    const Decoded want = read(bytes, reference());
    // Read by path, the body is decoded straight from the file when the
    // first read holds the header and its line end, else from the whole file.
    const std::string path = dir.write("damaged.ply", bytes);
    const size_t header = headerSize(bytes);
    for (size_t head : {size_t(4), header - 1, header, header + 1, header + 100, size_t(1) << 20})
      for (int threads : {1, 3}) {
        PlyReadOptions o = chunked(threads, 13);
        o.headBytes = int64_t(head);
        EXPECT_TRUE(readFile(path, o) == want) << c.name << ", head of " << head << ", " << threads << " threads";
      }
    if (c.message) {
      EXPECT_EQ(want.error, c.message) << c.name;
    } else {
      EXPECT_EQ(want.error, "") << c.name;
      ASSERT_GE(want.channels.size(), 2u) << c.name;
      EXPECT_EQ(want.channels[1].size(), 12 * c.triangles) << c.name; // the mesh voxel's faces
    }
    for (int threads : {1, 3, 8})
      for (int64_t records : {1, 13, 1 << 16})
        EXPECT_TRUE(read(bytes, chunked(threads, records)) == want)
            << c.name << ", " << threads << " threads, chunks of " << records;
  }
}

TEST(PlyParallel, NegativeListCountMessage) {
  // A count of -1 written as an int: the general loop's message.
  Bytes b(false);
  b.raw("ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nelement face 2\n"
        "property list int int vertex_indices\nend_header\n");
  b.put(0.0f).put(1.0f).put(2.0f);
  b.put<int32_t>(3).put<int32_t>(0).put<int32_t>(1).put<int32_t>(2).put<int32_t>(-1);
  for (const PlyReadOptions &o : {reference(), chunked(2, 1)})
    EXPECT_EQ(read(b.data, o).error, "Invalid list count -1 in element 'face' record 1");
}

TEST(PlyParallel, FileReadInSmallPiecesEqualsMemory) {
  // What is read into memory (all of it, after a head too short for the
  // header; the faces, after a count that differs) is read in pieces.
  ReaderTest::TempDir dir("ply_parallel");
  for (const Mesh &mesh : {Mesh{.corners = 4}, Mesh{.mixed = true}}) {
    const std::vector<uint8_t> bytes = mesh.bytes();
    const std::string path = dir.write("grid.ply", bytes);
    const Decoded want = read(bytes, reference());
    for (int64_t head : {int64_t(4), int64_t(headerSize(bytes)) + 1, int64_t(64) << 10})
      for (int64_t piece : {1, 7, 4096, 8 << 20}) {
        PlyReadOptions o = chunked(3, 9);
        o.bytesPerRead = piece;
        o.headBytes = head;
        EXPECT_TRUE(readFile(path, o) == want) << "head " << head << ", pieces of " << piece;
      }
  }
}

TEST(PlyParallel, LargeFileDecodedFromTheFileEqualsMemory) {
  // Some 8 MB, decoded straight from the file in pieces of each chunk: a
  // count that differs near the end (the whole face element is then read
  // into memory for the record-by-record loop) or a late bad index must
  // still read as the bytes in memory do.
  ReaderTest::TempDir dir("ply_large");
  auto late = [](int64_t at, std::function<void(std::vector<int32_t> &)> change) {
    return [=](int64_t f, std::vector<int32_t> &v) {
      if (f == at)
        change(v);
    };
  };
  struct Case {
    const char *name;
    Mesh mesh;
  } cases[] = {
      {"triangles", Mesh{.side = 420}},
      {"quads, big-endian", Mesh{.big = true, .side = 420, .corners = 4}},
      {"a quad near the end falls back", Mesh{.side = 420, .damage = late(351000, [](auto &v) { v.push_back(0); })}},
      {"bad index near the end", Mesh{.side = 420, .damage = late(350000, [](auto &v) { v[2] = 176400; })}},
  };
  for (const Case &c : cases) {
    const std::vector<uint8_t> bytes = c.mesh.bytes();
    ASSERT_GT(bytes.size(), size_t(6) << 20);
    const std::string path = dir.write("grid.ply", bytes);
    const Decoded want = read(bytes, reference());
    for (int threads : {1, 3})
      for (int64_t records : {997, 1 << 16})
        EXPECT_TRUE(readFile(path, chunked(threads, records)) == want)
            << c.name << ", " << threads << " threads, chunks of " << records;
  }
  EXPECT_EQ(read(cases[3].mesh.bytes(), reference()).error, "Face 350000 refers to vertex 176400 of 176400");
}
