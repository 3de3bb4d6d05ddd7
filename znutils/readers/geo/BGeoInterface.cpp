/*
 * Parses a classic binary geometry stream front to back and hands points, polygons and groups to
 * the base class for storage. The typed readers go through readBytes, which throws a
 * FileFormatError when the stream gives fewer bytes than asked; parse calls them in file order,
 * and readFile turns the exception into an ErrorCode. The code does not seek, so values nobody
 * keeps are still read, to leave the stream at the next field. The size checks depend on fileSize,
 * which readFile must set before parse runs.
 */
#include "znutils/readers/geo/BGeoInterface.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "znutils/core/ByteOrder.h"
#include "znutils/core/PStream.h"
#include "znutils/core/ProgressCallback.h"

namespace ZnUtils {

void BGeoInterface::readBytes(void *data, int32_t n, const char *message) {
  // At the end: "Unexpected end of file"; a read cut short by the end gives
  // the message of what was being read.
  if (stream().isEof() || fileSize - stream().getPosition() <= 0)
    throw FileFormatError("Unexpected end of file");
  int32_t got = 0;
  stream().Read(data, n, &got);
  if (got != n)
    throw FileFormatError("%s", message);
}

uint8_t BGeoInterface::readChar() {
  uint8_t b = 0;
  readBytes(&b, 1, "Error reading char");
  return b;
}

// Takes all 16 bits as they are: 0xFFFF is no escape here as it is in readInt16, so a run length
// can be 65535.
uint16_t BGeoInterface::readUInt16() {
  uint8_t b[2];
  readBytes(b, 2, "Error reading uint16");
  return loadBE16(b);
}

int32_t BGeoInterface::readInt16() {
  uint8_t b[2];
  readBytes(b, 2, "Error reading int16");
  const uint16_t v = loadBE16(b);
  // 0xFFFF announces a 32-bit value behind it, so -1 has no short form: FF FE gives -2, while FF
  // FF 00 01 00 00 gives 65536.
  if (v == 0xFFFF)
    return readInt32();
  return static_cast<int16_t>(v);
}

uint32_t BGeoInterface::readUInt32() {
  uint8_t b[4];
  readBytes(b, 4, "Error reading uint32");
  return loadBE32(b);
}

int32_t BGeoInterface::readInt32() {
  uint8_t b[4];
  readBytes(b, 4, "Error reading int32");
  return loadBE<int32_t>(b);
}

float BGeoInterface::readFloat32() {
  uint8_t b[4];
  readBytes(b, 4, "Error reading float32");
  return loadBE<float>(b);
}

CharString BGeoInterface::readStringBody(int64_t length) {
  // A length past the end fails as its read would, before it is allocated.
  const int64_t left = fileSize - stream().getPosition();
  // An empty string is still valid at the very end of the file, so only a positive length is
  // tested against it.
  if (length > 0 && left <= 0)
    throw FileFormatError("Unexpected end of file");
  if (length < 0 || length > left)
    throw FileFormatError("Error reading string");
  CharString s("");
  if (length > 0) {
    std::vector<char> buf(static_cast<size_t>(length));
    // The cast loses nothing, as both callers pass a length that was read as 32 bits or less.
    readBytes(buf.data(), static_cast<int32_t>(length), "Error reading string");
    s.assign(buf.data(), length);
  }
  return s;
}

CharString BGeoInterface::readString8() {
  // The length byte is signed: 0 to 127 count as they are, 0xFF announces a 32-bit length, and
  // 0x80 to 0xFE come out negative, which readStringBody rejects.
  const int8_t n = static_cast<int8_t>(readChar());
  return readStringBody(n == -1 ? readInt32() : n);
}

CharString BGeoInterface::readString16() { return readStringBody(readInt16()); }

BGeoInterface::ClassicAttribute BGeoInterface::readAttributeDef() {
  ClassicAttribute attr;
  const CharString name = readString16();
  attr.name = name.ptr() ? name.ptr() : "";
  attr.size = readInt16();
  // The upper 16 bits are dropped before the type is tested, so 0x00010005 counts as code 5.
  attr.code = static_cast<int>(readUInt32() & 0xFFFFu);
  if (attr.code != 0 && attr.code != 5 && attr.code != 1 && attr.code != 4)
    throw FileFormatError("BGeoInterface::readAttributeDef unknown type");
  if (attr.size < 0) // no component: nothing to read or keep
    attr.size = 0;
  attr.isFloat = attr.code == 0 || attr.code == 5;
  // Every component of a number attribute has a 4-byte default in the file:
  // a size the file cannot hold fails as the reads of its defaults would,
  // before its values are sized (a 32-bit size could claim 8 GiB).
  if (attr.isFloat || attr.code == 1) {
    const int64_t left = fileSize - stream().getPosition();
    // The remainder tells which failure the reads would have met: three defaults with 10 bytes
    // left break inside the third, with 8 left the third finds the end.
    if (int64_t(attr.size) * 4 > left)
      throw FileFormatError(left % 4 == 0 ? "Unexpected end of file" : "Error reading int32");
  }
  // Only float values are kept.
  attr.values.assign(attr.isFloat ? static_cast<size_t>(attr.size) : 0, 0.0f);
  if (attr.isFloat || attr.code == 1) {
    for (int k = 0; k < attr.size; ++k)
      readInt32(); // defaults, dropped
  } else {
    const int32_t n = readInt32(); // below 0: no strings
    for (int32_t k = 0; k < n; ++k)
      readString16();
  }
  return attr;
}

// Fills the slot of `corner`, so that a vertex attribute holds all corners of the current polygon
// side by side: with size 3, corner 2 goes to values[6] to values[8].
void BGeoInterface::readAttributeData(ClassicAttribute &attr, int corner) {
  if (!attr.isFloat) {
    readInt32();
    return;
  }
  const size_t need = static_cast<size_t>(corner + 1) * static_cast<size_t>(attr.size);
  // Only grows, so a triangle after a quad leaves old values in slot 3; addPolygon reads just the
  // n corners it is given.
  if (attr.values.size() < need)
    attr.values.resize(need);
  float *out = attr.values.data() + static_cast<size_t>(corner) * static_cast<size_t>(attr.size);
  for (int k = 0; k < attr.size; ++k)
    out[k] = readFloat32();
}

void BGeoInterface::readAttributeDefs(int32_t count, std::vector<ClassicAttribute> &out) {
  for (int32_t i = 0; i < count; ++i)
    out.push_back(readAttributeDef());
}

void BGeoInterface::skipAttributeData(std::vector<ClassicAttribute> &attrs) {
  for (ClassicAttribute &a : attrs)
    readAttributeData(a, 0);
}

// Throws at the first malformed field; points and polygons stored before it stay in the members.
void BGeoInterface::parse(int32_t &version) {
  if (fileSize < 9) // shorter than magic, 'V' and version
    throw FileFormatError("Unexpected end of file");
  const uint32_t magic = readUInt32();
  const uint8_t v = readChar();
  // Set before the checks below, so that readFile can log the version of a file they reject.
  version = readInt32();
  if (magic != 0x4267656Fu)
    throw FileFormatError("Magic number not found");
  if (v != 'V')
    throw FileFormatError("Missing version specifier");
  int32_t c[8];
  for (int32_t &x : c)
    x = readInt32();
  info("File info - points: %d, primitives: %d, point groups: %d, primitive groups: %d, point attr: %d, vertex "
       "attr: %d, primitive attr: %d, attr: %d\n",
       c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
  // A count below 0 has no element, as 0 has.
  for (int32_t &x : c)
    x = std::max(0, x);
  const int32_t numPoints = c[0], numPrims = c[1], numPrimGroups = c[3];

  std::vector<ClassicAttribute> pointAttrs;
  readAttributeDefs(c[4], pointAttrs);
  // Binary files take normals, velocities and uv channels from float attributes only, and set no
  // limit on the width of a colour attribute.
  for (size_t i = 0; i < pointAttrs.size(); ++i)
    declarePointAttribute(pointAttrs[i], static_cast<int>(i), true, std::numeric_limits<int>::max());
  for (int32_t i = 0; i < numPoints; ++i) {
    float coord[4];
    for (float &f : coord)
      f = readFloat32();
    for (ClassicAttribute &a : pointAttrs)
      readAttributeData(a, 0);
    // Positions carry a fourth value that scales the others: (1, 2, 3) with 2 is stored as (2, 4,
    // 6).
    storePoint(coord[0] * coord[3], coord[1] * coord[3], coord[2] * coord[3], pointAttrs);
    reportPointProgress(i);
  }

  std::vector<ClassicAttribute> vertexAttrs, primAttrs;
  readAttributeDefs(c[5], vertexAttrs);
  for (size_t i = 0; i < vertexAttrs.size(); ++i)
    declareVertexAttribute(vertexAttrs[i], static_cast<int>(i), true, std::numeric_limits<int>::max());
  // These are never routed; their definitions serve to read past the right number of values behind
  // each polygon.
  readAttributeDefs(c[6], primAttrs);
  // With 65535 points the largest index is 65534 and still fits 16 bits; wide indices start at
  // 65536 points.
  const bool wideIndices = numPoints > 65535;
  // Counts whole runs, in 64 bits so that adding a run length cannot wrap. An empty run adds
  // nothing but uses up 10 bytes, so the loop ends with the file at the latest.
  for (int64_t read = 0; read < numPrims;) {
    if (readInt32() != -1)
      throw FileFormatError("Unsupported Primitive format");
    const uint16_t runLength = readUInt16();
    if (readInt32() != 1)
      throw FileFormatError("Unsupported Run Primitive Type");
    for (uint16_t p = 0; p < runLength; ++p) {
      const int32_t n = readInt32();
      // `points` has room for four corners and quadFlags tells only quads from triangles, so other
      // counts must stop here.
      if (n != 3 && n != 4)
        throw FileFormatError("Unsupported number of vertices in a polygon");
      readChar();
      int32_t points[4];
      for (int k = 0; k < n; ++k) {
        const uint32_t idx = wideIndices ? readUInt32() : readUInt16();
        if (idx >= static_cast<uint32_t>(numPoints))
          throw FileFormatError("Point index %u out of range", idx);
        points[k] = static_cast<int32_t>(idx);
        // Each corner's values follow its index directly; slot k keeps them until addPolygon can
        // take the whole polygon.
        for (ClassicAttribute &a : vertexAttrs)
          readAttributeData(a, k);
      }
      skipAttributeData(primAttrs);
      addPolygon(points, n, vertexAttrs);
    }
    read += runLength;
  }

  if (c[7] > 0) {
    std::vector<ClassicAttribute> detail;
    readAttributeDefs(c[7], detail);
    skipAttributeData(detail);
  }

  // Groups are the last section read, so leaving here misaligns nothing.
  if (materialIdsMode == 0 || numPrimGroups <= 0)
    return;
  // Must wait until all polygons are added, as it sizes its tables by them.
  beginPrimitiveGroups();
  std::vector<uint8_t> members;
  for (int32_t g = 0; g < numPrimGroups; ++g) {
    const uint8_t type = readChar();
    const CharString name = type == 1 ? readString16() : readString8();
    const int32_t bits = std::max(0, readInt32()); // below 0: no members
    // Words the file lacks fail as their read would, before the members
    // are sized: a count of a tiny file would otherwise claim 2 GiB first.
    const int64_t words = (static_cast<int64_t>(bits) + 31) / 32;
    const int64_t left = fileSize - stream().getPosition();
    if (words * 4 > left)
      throw FileFormatError(left % 4 == 0 ? "Unexpected end of file" : "Error reading uint32");
    members.assign(static_cast<size_t>(bits), 0);
    for (int32_t w = 0; w < (bits + 31) / 32; ++w) {
      const uint32_t word = readUInt32();
      // Members run from the lowest bit up: member 37 is bit 5 of word 1. Spare bits of the last
      // word are ignored.
      for (int b = 0; b < 32 && w * 32 + b < bits; ++b)
        members[static_cast<size_t>(w * 32 + b)] = (word >> b) & 1u;
    }
    addPrimitiveGroup(g, name.ptr(), members);
  }
  endPrimitiveGroups();
}

ErrorCode BGeoInterface::readFile() {
  if (progress) {
    progress->setProgressText("Reading .bgeo file");
    // Units of 10000 bytes keep the total of a file over 2 GiB within an int.
    progress->setTotal(static_cast<int>(stream().getSize() / 10000));
    progress->progressStart();
  }
  ErrorCode result;
  int32_t version = 0;
  fileSize = stream().getSize();
  try {
    parse(version);
  } catch (const FileFormatError &e) {
    result = ErrorCode("ZnUtils::BGeoInterface::readFile", 2, "Error reading .bgeo file: %s", e.what());
  }
  // The flags serve only to map primitives to triangles, so their memory is given back once the
  // groups are done.
  quadFlags.clear();
  quadFlags.shrink_to_fit();
  if (progress)
    progress->progressEnd();
  info("  Format version: %d\n", version);
  return result;
}

bool BGeoInterface::sniff(const uint8_t *head, size_t size) noexcept {
  return size >= 4 && loadBE32(head) == 0x4267656Fu;
}

} // namespace ZnUtils
