// Writes the small input files of the reader end-to-end cases into the
// current folder: make_reader_fixtures
#include <zlib.h>

#include "znutils/core/ToolCommandLine.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>

namespace {

// Gathers the bytes of one output file in memory. Values go through put, which reverses the host's
// byte order when big is set, so the big-endian files come out right on a little-endian host. Text
// given to raw is appended as it stands.
class Bytes {
public:
  explicit Bytes(bool big = false) : big_(big) {}
  // The type of the argument sets the width of the field: put(0.5) appends the eight bytes of a
  // double, put(0.5f) four. Callers therefore name the type of each integer field.
  template <class T> Bytes &put(T v) {
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    // Swaps the outer bytes and moves inward: b0 b1 b2 b3 becomes b3 b2 b1 b0. A one-byte value
    // has no pair to swap and stays as it is.
    if (big_)
      for (size_t k = 0; k < sizeof(T) / 2; ++k)
        std::swap(b[k], b[sizeof(T) - 1 - k]);
    data.append(reinterpret_cast<char *>(b), sizeof(T));
    return *this;
  }
  Bytes &raw(const std::string &s) {
    data += s;
    return *this;
  }
  std::string data;

private:
  bool big_;
};

// Cleared by save when a file fails; the remaining files are still tried, and main turns the flag
// into exit status 1.
bool allWritten = true;

void save(const char *name, const std::string &bytes) {
  std::ofstream out(name, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the stream, so a write that fails at that point is still seen by the check
  // below.
  out.close();
  if (!out) {
    std::fprintf(stderr, "make_reader_fixtures: cannot write \"%s\"\n", name);
    allWritten = false;
  }
}

// A 2x2 grid of quads, big-endian binary, CR LF header lines.
void bigEndianPly() {
  Bytes b(true);
  b.raw("ply\r\nformat binary_big_endian 1.0\r\nelement vertex 9\r\nproperty float x\r\nproperty float y\r\n"
        "property float z\r\nelement face 4\r\nproperty list uchar int vertex_indices\r\nend_header\r\n");
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      b.put(float(i)).put(float(j)).put(0.0f);
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) {
      // Vertices lie in rows of three, so a + 3 is the one above a. For i = j = 1, a is 4 and the
      // quad is 4 5 8 7, its corners in order round the edge.
      const int a = j * 3 + i;
      b.put<uint8_t>(4).put<int32_t>(a).put<int32_t>(a + 1).put<int32_t>(a + 4).put<int32_t>(a + 3);
    }
  save("grid_be.ply", b.data);
}

void pointsPly() {
  // The header declares no face element, so the file holds points alone.
  std::string s = "ply\nformat ascii 1.0\nelement vertex 5\nproperty float x\nproperty float y\nproperty float z\n"
                  "end_header\n";
  for (int i = 0; i < 5; ++i)
    s += std::to_string(i) + " 0 0\n";
  save("points.ply", s);
}

void particlesPrt() {
  // Position float16 x3, Velocity float32 x3, Size float64.
  const int n = 10;
  Bytes records;
  for (int i = 0; i < n; ++i) {
    // The bit patterns of the half floats 1, 2 and 3. With the line below, a record takes 6 + 12 +
    // 8 = 26 bytes without padding.
    records.put<uint16_t>(0x3C00).put<uint16_t>(0x4000).put<uint16_t>(0x4200);
    records.put(25.0f).put(0.0f).put(0.0f).put(0.5);
  }
  // compressBound gives the largest size the stream can need; compress2 then stores the real size,
  // and z is cut to it.
  uLongf size = compressBound(records.data.size());
  std::string z(size, '\0');
  compress2(reinterpret_cast<Bytef *>(z.data()), &size, reinterpret_cast<const Bytef *>(records.data.data()),
            records.data.size(), 6);
  z.resize(size);
  Bytes b;
  std::string sig = "Extensible Particle Format";
  sig.resize(32, '\0');
  // 56 is the length of this first header: 8 bytes of signature, 4, 32 for the padded text, 4, and
  // 8 for the record count.
  b.raw(std::string("\xC0PRT\r\n\x1A\n", 8)).put<int32_t>(56).raw(sig).put<int32_t>(1).put<int64_t>(n);
  // Three channels follow, each described in 44 bytes: a name padded to 32 and three 4-byte
  // integers.
  b.put<int32_t>(4).put<int32_t>(3).put<int32_t>(44);
  // The offsets must match the order in which the records were filled: position at 0, velocity at
  // 6, size at 6 + 12 = 18.
  const struct {
    const char *name;
    int32_t type, arity, offset;
  } channels[] = {{"Position", 3, 3, 0}, {"Velocity", 4, 3, 6}, {"Size", 5, 1, 18}};
  for (const auto &c : channels) {
    std::string name = c.name;
    name.resize(32, '\0');
    b.raw(name).put(c.type).put(c.arity).put(c.offset);
  }
  b.raw(z);
  save("particles.prt", b.data);
  // Cuts off the last half of the compressed data; the headers stay whole and still announce ten
  // records.
  save("truncated.prt", b.data.substr(0, b.data.size() - z.size() / 2));
}

void fluidBin() {
  Bytes b;
  b.put<uint32_t>(0xDADADADA).put<uint32_t>(4).put<uint32_t>(0xCCCCCCCC).put<int32_t>(4);
  const float p[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  for (auto &v : p)
    b.put(v[0]).put(v[1]).put(v[2]);
  // Two triangles, 0 1 2 and 0 2 3, split the square along its diagonal.
  b.put<int32_t>(2).put<int32_t>(0).put<int32_t>(1).put<int32_t>(2).put<int32_t>(0).put<int32_t>(2).put<int32_t>(3);
  b.put<uint32_t>(0xCCCCCC00).put<int32_t>(1);
  for (auto &v : p)
    b.put(v[0]).put(v[1]).put(0.0f);
  // The vectors after this word carry no count of their own; there is one for each of the four
  // points.
  b.put<uint32_t>(0xCCCCCC11);
  for (int i = 0; i < 4; ++i)
    b.put(30.0f).put(0.0f).put(0.0f);
  b.put<uint32_t>(0xDEDEDEDE);
  save("fluid.bin", b.data);
  Bytes bad;
  // Differs from the first word of fluid.bin, and nothing follows it.
  bad.put<uint32_t>(0x12345678);
  save("wrong_id.bin", bad.data);
}

// Inputs holding a position that is not a finite number: a triangle mesh
// (the quad 0 1 2 3 fanned, and 0 2 4 over the bad point 4) for each mesh
// format, and three particles for the particle formats, the third at an
// infinity.
void notFiniteInputs() {
  const float inf = std::numeric_limits<float>::infinity();
  const float p[5][3] = {{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, 0}, {inf, 1, 1}};
  Bytes ply;
  ply.raw("ply\nformat binary_little_endian 1.0\nelement vertex 5\nproperty float x\nproperty float y\n"
          "property float z\nelement face 2\nproperty list uchar int vertex_indices\nend_header\n");
  for (auto &v : p)
    ply.put(v[0]).put(v[1]).put(v[2]);
  // The quad stays one polygon here, so the header says two faces; the bin file below holds it as
  // two triangles and says three.
  ply.put<uint8_t>(4).put<int32_t>(0).put<int32_t>(1).put<int32_t>(2).put<int32_t>(3);
  ply.put<uint8_t>(3).put<int32_t>(0).put<int32_t>(2).put<int32_t>(4);
  save("not_finite_mesh.ply", ply.data);

  Bytes points;
  points.raw("ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
             "property float z\nend_header\n");
  points.put(0.0f).put(0.0f).put(0.0f).put(2.0f).put(3.0f).put(0.0f).put(0.0f).put(-inf).put(0.0f);
  save("not_finite_points.ply", points.data);

  Bytes bin;
  bin.put<uint32_t>(0xDADADADA).put<uint32_t>(4).put<uint32_t>(0xCCCCCCCC).put<int32_t>(5);
  for (auto &v : p)
    bin.put(v[0]).put(v[1]).put(v[2]);
  bin.put<int32_t>(3).put<int32_t>(0).put<int32_t>(1).put<int32_t>(2).put<int32_t>(0).put<int32_t>(2).put<int32_t>(3);
  bin.put<int32_t>(0).put<int32_t>(2).put<int32_t>(4).put<uint32_t>(0xDEDEDEDE);
  save("not_finite.bin", bin.data);

  // Classic binary: big-endian, five points of four floats, one run of two polygons.
  Bytes bgeo(true);
  // 0x4267656F is "Bgeo" in ASCII; written big-endian, its letters stand in reading order.
  bgeo.put<int32_t>(0x4267656F).put<uint8_t>('V').put<int32_t>(5).put<int32_t>(5).put<int32_t>(2);
  for (int k = 0; k < 6; ++k)
    bgeo.put<int32_t>(0);
  for (auto &v : p)
    bgeo.put(v[0]).put(v[1]).put(v[2]).put(1.0f);
  bgeo.put<int32_t>(-1).put<uint16_t>(2).put<int32_t>(1);
  // Corner counts take 32 bits but the point numbers 16, so the width has to be named for each.
  bgeo.put<int32_t>(4).put<uint8_t>(0).put<uint16_t>(0).put<uint16_t>(1).put<uint16_t>(2).put<uint16_t>(3);
  bgeo.put<int32_t>(3).put<uint8_t>(0).put<uint16_t>(0).put<uint16_t>(2).put<uint16_t>(4);
  save("not_finite.bgeo", bgeo.data);

  Bytes records;
  for (int i = 0; i < 3; ++i)
    records.put(i == 2 ? inf : float(i)).put(1.0f).put(0.0f);
  uLongf size = compressBound(records.data.size());
  std::string z(size, '\0');
  compress2(reinterpret_cast<Bytef *>(z.data()), &size, reinterpret_cast<const Bytef *>(records.data.data()),
            records.data.size(), 6);
  z.resize(size);
  std::string sig = "Extensible Particle Format", name = "Position";
  sig.resize(32, '\0');
  name.resize(32, '\0');
  Bytes prt;
  prt.raw(std::string("\xC0PRT\r\n\x1A\n", 8)).put<int32_t>(56).raw(sig).put<int32_t>(1).put<int64_t>(3);
  prt.put<int32_t>(4).put<int32_t>(1).put<int32_t>(44).raw(name).put<int32_t>(4).put<int32_t>(3).put<int32_t>(0);
  prt.raw(z);
  save("not_finite.prt", prt.data);
}

} // namespace

constexpr ZnUtils::ToolDescription kTool = {
    "make_reader_fixtures", "", "Writes the input files of the reader end-to-end cases into the current folder.", {}};

int main(int argc, char **argv) {
  ZnUtils::ToolCommandLine line(kTool, argc, argv);
  line.expectArguments(0, 0);
  // Taken before any file is written, when the command line has already settled the outcome.
  if (std::optional<int> status = line.exitStatus())
    return *status;
  bigEndianPly();
  pointsPly();
  particlesPrt();
  fluidBin();
  notFiniteInputs();
  save("not_a.ply", "plx\n");
  // The face comes before any vertex and names three where the file has one.
  save("face_first.obj", "f 1 2 3\nv 0 0 0\n");
  // OBJ counts vertices from 1, so the face's 0 names none.
  save("index_zero.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n");
  return allWritten ? 0 : 1;
}
