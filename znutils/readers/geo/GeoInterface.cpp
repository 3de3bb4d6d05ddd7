/*
 * Parses a classic text geometry file from top to bottom in a single pass. Bytes go from the
 * stream through a block buffer into lineBuffer, and the word, number and punctuation readers then
 * consume that line by moving linePos. Because they share this cursor, a line must be loaded
 * before they are called, and loading the next one drops whatever was left unread. The sections
 * have a fixed order, with the header counts deciding how many points, declarations, primitives
 * and groups are read. Format errors are thrown as FileFormatError from any depth and become an
 * ErrorCode in readFile.
 */
#include "znutils/readers/geo/GeoInterface.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "znutils/core/CLocale.h"
#include "znutils/core/PStream.h"
#include "znutils/core/ProgressCallback.h"
#include "znutils/core/platform/System.h"

namespace ZnUtils {

// Makes sure an unread byte stands at readPos, fetching up to 64 KiB once the buffer is used up.
// On false the positions stay equal, so readBuffer[readPos] may be used only after true.
bool GeoInterface::fill() {
  if (readPos == readEnd) {
    if (readBuffer.empty())
      readBuffer.resize(1 << 16);
    int32_t got = 0;
    stream().Read(readBuffer.data(), static_cast<int32_t>(readBuffer.size()), &got);
    if (got <= 0)
      return false;
    readPos = 0;
    readEnd = static_cast<size_t>(got);
  }
  return true;
}

bool GeoInterface::readByte(char &c) {
  if (!fill())
    return false;
  c = readBuffer[readPos++];
  return true;
}

// Loads the next line without its line end and puts the cursor at its start. End of file is an
// error only when no byte is left: a last line without a line break is still returned.
void GeoInterface::readLine() {
  char c = 0;
  if (!readByte(c))
    throw FileFormatError("Unexpected end of file");
  int n = 0;
  bool overlong = false;
  for (bool more = true; more;) {
    if (c == '\n')
      break;
    if (c == '\r') {
      // A CR LF pair counts as one line end. Going through fill() finds the LF even when the pair
      // is split between two buffer loads.
      if (fill() && readBuffer[readPos] == '\n')
        ++readPos;
      break;
    }
    // One place stays free for the terminating zero. Characters beyond that are dropped but still
    // consumed, so the next call starts at the real next line.
    if (n < kLineSize - 1)
      lineBuffer[n++] = c;
    else
      overlong = true;
    more = readByte(c);
  }
  lineBuffer[n] = 0;
  if (overlong)
    warning("Line %i too long, only %i characters read", lineNumber, kLineSize);
  linePos = 0;
  ++lineNumber;
}

void GeoInterface::readFilledLine() {
  do {
    readLine();
    skipBlanks();
  } while (!lineBuffer[linePos]);
  linePos = 0;
}

void GeoInterface::skipBlanks() {
  while (lineBuffer[linePos] == ' ' || lineBuffer[linePos] == '\t')
    ++linePos;
}

// Copies the next blank-separated word, or "" at the end of the line. A word that does not fit is
// cut but skipped whole: with size 4, "abcdef" gives "abc" and the cursor stands after the "f".
void GeoInterface::readWord(char *buffer, int size) {
  skipBlanks();
  int n = 0;
  while (lineBuffer[linePos] && lineBuffer[linePos] != ' ' && lineBuffer[linePos] != '\t') {
    if (n < size - 1)
      buffer[n++] = lineBuffer[linePos];
    ++linePos;
  }
  buffer[n] = 0;
}

// Reads an optional sign and digits, saturating at plus or minus INT32_MAX. Text without digits
// gives 0 and no error, so callers must check the result where 0 matters.
int32_t GeoInterface::readInt() {
  skipBlanks();
  bool negative = false;
  if (lineBuffer[linePos] == '+' || lineBuffer[linePos] == '-')
    negative = lineBuffer[linePos++] == '-';
  int64_t v = 0;
  while (lineBuffer[linePos] >= '0' && lineBuffer[linePos] <= '9') {
    // Once v reaches the limit further digits are only skipped, so the 64-bit value cannot
    // overflow. For "3000000000" v goes from 300000000 to 3000000000 on the last digit and is then
    // cut to 2147483647.
    if (v < INT32_MAX)
      v = v * 10 + (lineBuffer[linePos] - '0');
    ++linePos;
  }
  if (v > INT32_MAX)
    v = INT32_MAX;
  return static_cast<int32_t>(negative ? -v : v);
}

float GeoInterface::readFloat() {
  skipBlanks();
  char buf[64];
  int n = 0;
  // The test for the terminating zero must come before strchr, which also finds the zero that ends
  // its own list and would let the loop run past the line.
  while (n < 63 && lineBuffer[linePos] && std::strchr("0123456789+,-.Ee", lineBuffer[linePos]))
    buf[n++] = lineBuffer[linePos++];
  buf[n] = 0;
  // strtof takes its decimal point from the current locale, so the scope object has to live until
  // the conversion is done.
  const CLocaleScope c;
  return n ? std::strtof(buf, nullptr) : 0.0f;
}

// Skips blanks and consumes c, or throws with the given message.
void GeoInterface::expect(char c, const char *message) {
  skipBlanks();
  if (lineBuffer[linePos] != c)
    throw FileFormatError("%s", message);
  ++linePos;
}

// Parses "name size type", for example "Cd 3 float"; whatever follows on the line is left unread.
// Names are cut to 19 characters by the buffer.
ClassicGeoBase::ClassicAttribute GeoInterface::readAttributeDecl(int64_t *heldValues) {
  ClassicAttribute attr;
  char name[20];
  char type[20];
  readWord(name, sizeof name);
  attr.name = name;
  attr.size = readInt();
  readWord(type, sizeof type);
  if (!std::strcmp(type, "vector") || !std::strcmp(type, "float"))
    attr.isFloat = true;
  else if (std::strcmp(type, "int") != 0 && std::strcmp(type, "index") != 0)
    throw FileFormatError("Unknown attribute type");
  // A size below 1 holds no component. Every value takes at least one byte
  // of the file: a larger size cannot be read, and would take memory the
  // file does not hold.
  if (attr.size < 0)
    attr.size = 0;
  // The same holds for the values of all point (or all vertex) attributes
  // together, which are held at once: sizes of a few bytes each would
  // otherwise claim memory growing with the square of the file.
  const int64_t held = (heldValues ? *heldValues : 0) + attr.size;
  // In a file of 1000 bytes, sizes 600 and 500 pass one by one, but the second declaration raises
  // the sum to 1100 and is refused.
  if (held > stream().getSize())
    throw FileFormatError("Unsupported attribute size %d for %s", attr.size, name);
  if (heldValues)
    *heldValues = held;
  return attr;
}

// Stores one attribute's components for one corner, with corners lying one after another: for size
// 3, corner 2 needs 9 floats and writes from index 6. The array only grows, so after a quad a
// triangle leaves the old fourth corner in place, and only the corners just read are valid.
void GeoInterface::readAttributeValue(ClassicAttribute &attr, int corner) {
  const size_t need = static_cast<size_t>(corner + 1) * static_cast<size_t>(attr.size);
  if (attr.values.size() < need)
    attr.values.resize(need);
  float *out = attr.values.data() + static_cast<size_t>(corner) * static_cast<size_t>(attr.size);
  for (int k = 0; k < attr.size; ++k)
    out[k] = attr.isFloat ? readFloat() : static_cast<float>(readInt());
}

// All attributes share one pair of parentheses, in the order they were declared. Without
// attributes the file has no parentheses, so none are expected.
void GeoInterface::readAttributeValues(std::vector<ClassicAttribute> &attrs, int corner) {
  if (attrs.empty())
    return;
  expect('(', "Expected '('");
  for (ClassicAttribute &a : attrs)
    readAttributeValue(a, corner);
  expect(')', "Expected ')'");
}

// Reads a line with the group's name and type, then a line with the element count followed by the
// bits. The name is filled in before the checks because the error messages use it.
void GeoInterface::readGroup(std::vector<uint8_t> &members, char *name, int nameSize) {
  readLine();
  char type[64];
  readWord(name, nameSize);
  readWord(type, sizeof type);
  if (!Platform::compareNoCase(type, "ordered"))
    throw FileFormatError("Ordered groups are currently not supported in group %s.", name);
  if (Platform::compareNoCase(type, "unordered") != 0)
    throw FileFormatError("Unknown group type %s for group", type);
  readLine();
  // A count below 0 has no element. The mask grows as its bits are read, so
  // a count the file does not hold ends at "Unexpected end of file" having
  // taken only the memory of the bits really there.
  const int32_t n = std::max(0, readInt());
  const int64_t held = std::max<int64_t>(0, stream().getSize());
  members.clear();
  members.reserve(static_cast<size_t>(std::min<int64_t>(n, held)));
  for (int32_t i = 0; i < n; ++i) {
    skipBlanks();
    // The bits may run over several lines, so an exhausted line is replaced by the next one that
    // holds something. Each bit is a single character, and blanks between bits are optional.
    while (!lineBuffer[linePos]) {
      readLine();
      skipBlanks();
    }
    const char c = lineBuffer[linePos++];
    if (c != '0' && c != '1')
      throw FileFormatError("Unknown group set bit %c for element %i of group %s", c, i, name);
    members.push_back(c == '1');
  }
}

// Reads one polygon per line: the corner count, '<' or ':', then for each corner a point index and
// its attribute values. Anything after the last corner is dropped when the next line is loaded.
void GeoInterface::readPrimitives(int32_t count, std::vector<ClassicAttribute> &vertexAttrs) {
  int32_t points[4];
  for (int32_t p = 0; p < count; ++p) {
    readLine();
    const int32_t n = readInt();
    // Must come before the corner loop, since points has room for four indices.
    if (n != 3 && n != 4)
      throw FileFormatError("Unsupported number of polygon vertices");
    skipBlanks();
    if (lineBuffer[linePos] != '<' && lineBuffer[linePos] != ':')
      throw FileFormatError("Expected '<' or ':'");
    ++linePos;
    for (int c = 0; c < n; ++c) {
      points[c] = readInt();
      // Checked against the header's point count, so addPolygon receives only indices of declared
      // points.
      if (points[c] < 0 || points[c] >= numPoints)
        throw FileFormatError("Point index %d out of range", points[c]);
      readAttributeValues(vertexAttrs, c);
    }
    addPolygon(points, n, vertexAttrs);
  }
}

// Each section depends on those before it: the header gives the counts, and the declarations give
// the layout of the values that follow.
void GeoInterface::parse() {
  char version[64] = {};
  readLine();
  // The width 63 leaves room for the terminating zero in version; the header reads below likewise
  // demand that every field converts.
  if (std::sscanf(lineBuffer, "PGEOMETRY %63s", version) != 1)
    throw FileFormatError("Magic number not found");
  int32_t numPrims = 0, numPointGroups = 0, numPrimGroups = 0;
  int32_t numPointAttr = 0, numVertexAttr = 0, numPrimAttr = 0, numAttr = 0;
  readLine();
  if (std::sscanf(lineBuffer, "NPoints %i NPrims %i", &numPoints, &numPrims) != 2)
    throw FileFormatError("Expected NPoints/NPrims");
  readLine();
  if (std::sscanf(lineBuffer, "NPointGroups %i NPrimGroups %i", &numPointGroups, &numPrimGroups) != 2)
    throw FileFormatError("Expected NPointGroups/NPrimGroups");
  readLine();
  if (std::sscanf(lineBuffer, "NPointAttrib %i NVertexAttrib %i NPrimAttrib %i NAttrib %i", &numPointAttr,
                  &numVertexAttr, &numPrimAttr, &numAttr) != 4)
    throw FileFormatError("Expected NPointAttrib/NVertexAttrib/NPrimAttrib/NAttrib");
  // Counts below 0 read no element, as 0 does.
  info("Geo file format version: %s", version);
  info("Number of points: %i", numPoints);
  info("Number of primitives: %i", numPrims);
  info("Number of point groups: %i", numPointGroups);
  info("Number of primitive groups: %i", numPrimGroups);
  info("Attributes info: point %i, vertex %i, primitive %i, global %i", numPointAttr, numVertexAttr, numPrimAttr,
       numAttr);

  // Points.
  std::vector<ClassicAttribute> pointAttrs;
  // Point and vertex attributes are summed apart, so each set is measured against the file size by
  // itself.
  int64_t pointValues = 0, vertexValues = 0;
  if (numPointAttr > 0) {
    readLine();
    if (std::strcmp(lineBuffer, "PointAttrib") != 0)
      throw FileFormatError("Expected PointAttrib");
    for (int32_t i = 0; i < numPointAttr; ++i) {
      readFilledLine(); // exporters leave blank lines between the declarations
      pointAttrs.push_back(readAttributeDecl(&pointValues));
      declarePointAttribute(pointAttrs.back(), i, false, 3);
    }
  }
  info("Reading %d points", numPoints);
  for (int32_t i = 0; i < numPoints; ++i) {
    readLine();
    // Separate declarators are evaluated from left to right, which keeps x, y, z in file order; as
    // arguments of one call their order would be unspecified.
    const float x = readFloat(), y = readFloat(), z = readFloat();
    // The fourth number of the position is read only to move the cursor past it.
    readFloat();
    // Corner 0 is reused for every point, so storePoint has to take the values before the next
    // turn overwrites them.
    readAttributeValues(pointAttrs, 0);
    storePoint(x, y, z, pointAttrs);
    reportPointProgress(i);
  }
  hasNormals = normals.empty() ? 0 : 1;

  std::vector<ClassicAttribute> vertexAttrs;
  if (numVertexAttr >= 1) {
    readLine();
    if (std::strcmp(lineBuffer, "VertexAttrib") != 0)
      throw FileFormatError("Expected 'VertexAttrib'");
    for (int32_t i = 0; i < numVertexAttr; ++i) {
      readFilledLine();
      vertexAttrs.push_back(readAttributeDecl(&vertexValues));
      declareVertexAttribute(vertexAttrs.back(), i, false, 3);
    }
  }
  if (numPrimAttr > 0) {
    readLine();
    if (std::strcmp(lineBuffer, "PrimitiveAttrib") != 0)
      throw FileFormatError("Expected 'PrimitiveAttrib'");
    for (int32_t i = 0; i < numPrimAttr; ++i) {
      readFilledLine();
      // Checks the declaration and moves past it. The values are not kept, so no sum is passed.
      readAttributeDecl(nullptr);
    }
  }

  // Runs are read until their counts add up to the header's number: with 10 primitives, runs of 6
  // and 4 end the loop. A run is read whole even when it goes beyond that number.
  for (int64_t read = 0; read < numPrims;) {
    readLine();
    int32_t runCount = 0;
    char kind[16] = {};
    if (std::sscanf(lineBuffer, "Run %i %15s", &runCount, kind) != 2 || std::strcmp(kind, "Poly") != 0)
      throw FileFormatError("Expected poly run");
    info("Reading run %i to %i", static_cast<int>(read), static_cast<int>(read + runCount));
    readPrimitives(runCount, vertexAttrs);
    read += runCount;
  }

  if (numAttr > 0) {
    readLine();
    if (std::strcmp(lineBuffer, "DetailAttrib") != 0)
      throw FileFormatError("Expected DetailAttrib");
    for (int32_t i = 0; i < numAttr; ++i) {
      readFilledLine();
      readAttributeDecl(nullptr);
    }
    // Moves past the one line of values that follows the detail declarations.
    readLine();
  }

  std::vector<uint8_t> members;
  char name[256];
  // Point groups are parsed only to reach the primitive groups behind them; members and name are
  // overwritten each time.
  for (int32_t g = 0; g < numPointGroups; ++g)
    readGroup(members, name, sizeof name);
  if (materialIdsMode != 0)
    beginPrimitiveGroups();
  // The groups are read and checked in every mode, but passed on only when materialIdsMode is set.
  for (int32_t g = 0; g < numPrimGroups; ++g) {
    readGroup(members, name, sizeof name);
    if (materialIdsMode != 0) {
      info("Converting group %s", name);
      addPrimitiveGroup(g, name, members);
    }
  }
  if (materialIdsMode != 0)
    endPrimitiveGroups();
}

// Wraps parse() with progress reporting, counted in units of 10000 bytes. A FileFormatError is
// turned into an error code naming the current line, so progressEnd() runs after such a failure as
// well as after success.
ErrorCode GeoInterface::readFile() {
  if (progress) {
    progress->setProgressText("Reading .geo file");
    progress->setTotal(static_cast<int>(stream().getSize() / 10000));
    progress->progressStart();
  }
  ErrorCode result;
  try {
    parse();
  } catch (const FileFormatError &e) {
    result = ErrorCode("ZnUtils::GeoInterface::readFile", 2, "Error reading .geo file at line %i: %s", lineNumber,
                       e.what());
  }
  if (progress)
    progress->progressEnd();
  return result;
}

bool GeoInterface::sniff(const uint8_t *head, size_t size) noexcept {
  // The size test comes first so that memcmp does not read beyond a short head.
  return size >= 9 && std::memcmp(head, "PGEOMETRY", 9) == 0;
}

} // namespace ZnUtils
