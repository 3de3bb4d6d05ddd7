#include "znutils/readers/PlyInterface.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "znutils/core/ByteOrder.h"
#include "znutils/core/Console.h"
#include "znutils/core/PFileStream.h"
#include "znutils/core/ProgressCallback.h"
#include "znutils/core/StreamIO.h"
#include "znutils/core/platform/System.h"
#include "znutils/meshfile/FinitePositions.h"
#include "znutils/meshfile/MeshFormat.h"
#include "znutils/meshfile/MeshSetsData.h"
#include "znutils/meshfile/VoxelBuilder.h"
#include "znutils/readers/PlyRecords.h"
#include "znutils/readers/ReaderSupport.h"
#include "znutils/readers/ReaderWorkers.h"
#include "znutils/readers/WholeFile.h"

namespace ZnUtils {

namespace {
constexpr const char *kContext = "ZnUtils::PlyInterface::init";

int32_t typeCode(const std::string &name) {
  static const char *const names[][2] = {{"char", "int8"},   {"uchar", "uint8"}, {"short", "int16"},
                                         {"ushort", "uint16"}, {"int", "int32"},   {"uint", "uint32"},
                                         {"float", "float32"}, {"double", "float64"}};
  for (int i = 0; i < 8; ++i)
    if (!Platform::compareNoCase(name.c_str(), names[i][0]) || !Platform::compareNoCase(name.c_str(), names[i][1]))
      return i + 1;
  return 0;
}

int typeWidth(int32_t code) {
  static const int widths[] = {0, 1, 1, 2, 2, 4, 4, 4, 8};
  return code >= 0 && code <= 8 ? widths[code] : 0;
}

bool equalsNoCase(const std::string &a, const char *b) { return !Platform::compareNoCase(a.c_str(), b); }
} // namespace

// Byte tokenizer and value reader over the file in memory.
class PlyInterface::Parser {
public:
  explicit Parser(std::span<const uint8_t> b) : bytes(b) {}

  bool atEnd() const { return pos >= bytes.size(); }
  int peek() const { return atEnd() ? -1 : bytes[pos]; }

  void skipBlanks() {
    while (!atEnd()) {
      const int c = bytes[pos];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++pos;
      } else if (c == '/' && pos + 1 < bytes.size() && bytes[pos + 1] == '/') {
        while (!atEnd() && bytes[pos] != '\r' && bytes[pos] != '\n')
          ++pos;
      } else if (c == '/' && pos + 1 < bytes.size() && bytes[pos + 1] == '*') {
        // Ends at a '/' read right after a '*'; the byte after each '*'
        // is consumed by that test.
        pos += 2;
        for (;;) {
          if (atEnd())
            return;
          if (bytes[pos++] == '*') {
            if (atEnd())
              return;
            if (bytes[pos++] == '/')
              break;
          }
        }
      } else {
        return;
      }
    }
  }

  /// A word [A-Za-z_][A-Za-z_0-9]*, empty when none starts here.
  void readWord(std::string &word) {
    word.clear();
    skipBlanks();
    const auto isFirst = [](int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!isFirst(peek()))
      return;
    while (!atEnd() && (isFirst(bytes[pos]) || (bytes[pos] >= '0' && bytes[pos] <= '9')))
      word.push_back(static_cast<char>(bytes[pos++]));
  }

  /// Returns false when no digit was found.
  bool readInt(int64_t &value) {
    skipBlanks();
    bool negative = false;
    if (peek() == '+' || peek() == '-')
      negative = bytes[pos++] == '-';
    uint32_t v = 0;
    bool any = false;
    while (!atEnd() && bytes[pos] >= '0' && bytes[pos] <= '9') {
      v = v * 10u + uint32_t(bytes[pos++] - '0');
      any = true;
    }
    value = static_cast<int32_t>(negative ? 0u - v : v);
    return any;
  }

  bool readFloat(float &value) {
    skipBlanks();
    float sign = 1.0f;
    if (peek() == '+' || peek() == '-')
      sign = bytes[pos++] == '-' ? -1.0f : 1.0f;
    // Writers print a position that is no number as "nan" or "inf"; it is
    // read as such, so the vertex is kept and its triangles dropped later.
    for (const char *word : {"infinity", "inf", "nan"})
      if (followsNoCase(word)) {
        pos += std::strlen(word);
        value = sign * (word[0] == 'n' ? std::numeric_limits<float>::quiet_NaN()
                                        : std::numeric_limits<float>::infinity());
        return true;
      }
    float v = 0.0f;
    bool any = false;
    while (!atEnd() && bytes[pos] >= '0' && bytes[pos] <= '9') {
      v = v * 10.0f + float(bytes[pos++] - '0');
      any = true;
    }
    if (peek() == '.') {
      ++pos;
      float weight = 0.1f;
      while (!atEnd() && bytes[pos] >= '0' && bytes[pos] <= '9') {
        v += weight * float(bytes[pos++] - '0');
        weight *= 0.1f;
        any = true;
      }
    }
    if (any && (peek() == 'e' || peek() == 'E')) {
      ++pos;
      int64_t e = 0;
      readInt(e);
      v *= std::pow(10.0f, static_cast<float>(e));
    }
    value = sign * v;
    return any;
  }

  /// True when the bytes from here spell `word` (lower case), in any case.
  bool followsNoCase(const char *word) const {
    const size_t n = std::strlen(word);
    if (bytes.size() - pos < n)
      return false;
    for (size_t i = 0; i < n; ++i)
      if ((bytes[pos + i] | 0x20) != uint8_t(word[i]))
        return false;
    return true;
  }

  void skipLine() {
    while (!atEnd()) {
      const uint8_t c = bytes[pos++];
      if (c == '\r' || c == '\n')
        return;
    }
  }

  /// One value of a type as a double; false when the body ends first.
  bool readValue(int32_t type, int32_t format, double &out) {
    out = 0.0;
    if (type == 0)
      return true;
    if (format == 0) {
      if (type == 7 || type == 8) {
        float f;
        if (!readFloat(f))
          return false;
        out = f;
        return true;
      }
      int64_t i;
      if (!readInt(i))
        return false;
      switch (type) {
      case 1: out = static_cast<int8_t>(i); break;
      case 2: out = static_cast<uint8_t>(i); break;
      case 3: out = static_cast<int16_t>(i); break;
      case 4: out = static_cast<uint16_t>(i); break;
      case 6: out = static_cast<uint32_t>(i); break;
      default: out = static_cast<int32_t>(i); break;
      }
      return true;
    }
    const int w = typeWidth(type);
    if (bytes.size() - pos < static_cast<size_t>(w))
      return false;
    const uint8_t *b = &bytes[pos];
    pos += static_cast<size_t>(w);
    out = loadPlyScalar(type, b, format == 1);
    return true;
  }

  std::span<const uint8_t> bytes;
  size_t pos = 0;
};

namespace {
// Conversion of a value to an integer: 5 and 6 as 32-bit signed, reals
// truncated toward zero (clamped so the cast is defined).
int64_t toInt(int32_t type, double v) {
  if (type == 5 || type == 6)
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(v)));
  if (!(v > -2147483648.0 && v < 2147483648.0))
    return v > 0 ? INT32_MAX : INT32_MIN;
  return static_cast<int64_t>(v);
}
} // namespace

PlyInterface::~PlyInterface() {
  for (MeshVoxel &v : voxels_)
    VoxelBuilder::release(&v);
}

ErrorCode PlyInterface::init(const char *path, float scale, int previewFaces,
                             int previewParticles, float particleSize, int axisFlip) {
  PFileStream file;
  if (ErrorCode err = ReaderSupport::openFile(path, kContext, "Error opening file \"%s\"", file))
    return err;
  ReaderWorkers workers(options_.threads);
  PartlyReadFile input(file, kContext, path, options_.bytesPerRead);
  if (ErrorCode err = input.readHead(options_.headBytes))
    return err;
  setLimits(scale, previewFaces, previewParticles, particleSize, axisFlip);
  input_ = &input;
  ErrorCode err = initFromFile(input, workers);
  input_ = nullptr;
  return err;
}

ErrorCode PlyInterface::init(PStream &source, const char *name, float scale, int previewFaces,
                             int previewParticles, float particleSize, int axisFlip) {
  std::vector<uint8_t> bytes;
  if (ErrorCode err = readRemaining(source, kContext, name, bytes))
    return err;
  return initFromMemory(std::move(bytes), scale, previewFaces, previewParticles, particleSize,
                        axisFlip);
}

/// Where the body's values go: the vertex and face elements, the vertex
/// property of each role (x, y, z, red, green, blue; diffuse_* colours) and
/// the face property holding the vertex indices.
struct PlyBodyLayout {
  const PlyElement *vertex = nullptr;
  const PlyElement *face = nullptr;
  int roleOf[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int diffuse[3] = {-1, -1, -1};
  bool hasColors = false;
  const PlyProperty *indexList = nullptr;
  int indexListSlot = -1;
  size_t elementsRead = 0; ///< the body is read up to the vertices and faces
};

// The header: the format line, then elements with their properties up to
// "end_header"; comments and unknown lines are skipped.
ErrorCode PlyInterface::readHeader(Parser &parser) {
  std::string word;
  parser.readWord(word);
  if (!equalsNoCase(word, "ply"))
    return ErrorCode(kContext, 2, "Format error: 'ply' expecter");
  parser.readWord(word);
  if (!equalsNoCase(word, "format"))
    return ErrorCode(kContext, 2, "Format error: 'format' expected");
  parser.readWord(word);
  if (equalsNoCase(word, "ascii"))
    format_ = 0;
  else if (equalsNoCase(word, "binary_big_endian"))
    format_ = 1;
  else if (equalsNoCase(word, "binary_little_endian"))
    format_ = 2;
  else
    return ErrorCode(kContext, 2, "Format error: unknown format '%s'", word.c_str());
  float version = 0.0f;
  parser.readFloat(version);
  if (version != 1.0f)
    return ErrorCode(kContext, 2, "Unsupported version: %g", static_cast<double>(version));

  parser.readWord(word);
  while (!equalsNoCase(word, "end_header")) {
    if (parser.atEnd())
      return ErrorCode(kContext, 2, "Format error: end of file before 'end_header'");
    if (equalsNoCase(word, "element")) {
      if (ErrorCode err = readElementHeader(parser, word))
        return err;
    } else {
      // "comment", "obj_info" and anything unknown: skip the line. A
      // non-word byte is skipped too so the loop always advances.
      if (word.empty() && !parser.atEnd())
        ++parser.pos;
      parser.skipLine();
      parser.readWord(word);
    }
  }
  return {};
}

// One "element" line and the "property" lines after it; `word` is left at
// the next header word.
ErrorCode PlyInterface::readElementHeader(Parser &parser, std::string &word) {
  PlyElement e;
  int64_t count = 0;
  parser.readWord(e.name);
  // The count is read whole: digits only, up to the next blank, and it must
  // fit a record index.
  parser.skipBlanks();
  const bool negative = parser.peek() == '-';
  if (negative || parser.peek() == '+')
    ++parser.pos;
  bool digits = false, tooLarge = false;
  while (!parser.atEnd() && parser.bytes[parser.pos] >= '0' && parser.bytes[parser.pos] <= '9') {
    count = count * 10 + (parser.bytes[parser.pos++] - '0');
    tooLarge = tooLarge || count > INT32_MAX;
    if (tooLarge)
      count = INT32_MAX;
    digits = true;
  }
  const int next = parser.atEnd() ? ' ' : parser.bytes[parser.pos];
  if (!digits || !(next == ' ' || next == '\t' || next == '\r' || next == '\n'))
    return ErrorCode(kContext, 2, "Format error: element '%s' has no valid count", e.name.c_str());
  if (tooLarge)
    return ErrorCode(kContext, 2, "Format error: element '%s' count is too large", e.name.c_str());
  // A count below 0 is kept: a vertex element then has none (an error), a
  // face element makes the file particles, other elements are not read.
  e.count = static_cast<int32_t>(negative ? -count : count);
  e.firstProperty = static_cast<int32_t>(properties_.size());
  parser.readWord(word);
  while (equalsNoCase(word, "property")) {
    PlyProperty p;
    std::string t;
    parser.readWord(t);
    if (equalsNoCase(t, "list")) {
      p.isList = 1;
      std::string ct;
      parser.readWord(ct);
      p.countType = typeCode(ct);
      p.countTypeName = ct;
      parser.readWord(t);
    }
    p.type = typeCode(t);
    p.typeName = t;
    parser.readWord(p.name);
    properties_.push_back(std::move(p));
    parser.readWord(word);
  }
  e.endProperty = static_cast<int32_t>(properties_.size());
  elements_.push_back(std::move(e));
  return {};
}

ErrorCode PlyInterface::initFromMemory(std::vector<uint8_t> bytes, float scale, int previewFaces,
                                       int previewParticles, float particleSize, int axisFlip) {
  setLimits(scale, previewFaces, previewParticles, particleSize, axisFlip);
  ReaderWorkers workers(options_.threads);
  return initFromBytes(bytes, workers);
}

void PlyInterface::setLimits(float scale, int previewFaces, int previewParticles, float particleSize,
                             int axisFlip) {
  previewFaceLimit_ = std::max(0, previewFaces);
  scale_ = scale;
  axisFlip_ = axisFlip;
  previewParticleLimit_ = std::max(0, previewParticles);
  particleSize_ = particleSize;
}

ErrorCode PlyInterface::readWholeHeader(Parser &parser) {
  if (ErrorCode err = readHeader(parser))
    return err;
  // The body starts after the first CR or LF of the end_header line; a CR LF
  // pair counts as one line end, so a binary body is not shifted by the LF.
  parser.skipLine();
  if (parser.pos > 0 && parser.bytes[parser.pos - 1] == '\r' && parser.peek() == '\n')
    ++parser.pos;
  return {};
}

ErrorCode PlyInterface::initFromBytes(std::span<const uint8_t> bytes, ReaderWorkers &workers) {
  ReaderSupport::emptyBox(bbox_);
  Parser parser(bytes);
  if (ErrorCode err = readWholeHeader(parser))
    return err;
  return parse(parser, workers);
}

ErrorCode PlyInterface::initFromFile(PartlyReadFile &input, ReaderWorkers &workers) {
  if (!input.complete()) {
    // A header that ends, line end included, before the end of the head
    // reads there as it reads in the whole file: the body is then read
    // where it is needed (binary records of fixed size straight from the
    // file). Any other header is read again from the whole file, which gives
    // its error or its one reading.
    ReaderSupport::emptyBox(bbox_);
    Parser head(input.bytes().first(input.head()));
    if (!readWholeHeader(head) && head.pos < head.bytes.size()) {
      Parser parser(input.bytes());
      parser.pos = head.pos;
      return parse(parser, workers);
    }
    elements_.clear();
    properties_.clear();
  }
  if (ErrorCode err = input.readFrom(0, workers))
    return err;
  return initFromBytes(input.bytes(), workers);
}

ErrorCode PlyInterface::parse(Parser &parser, ReaderWorkers &workers) {
  PlyBodyLayout layout;
  if (ErrorCode err = planBody(parser, layout))
    return err;
  if (ErrorCode err = readBody(parser, layout, workers))
    return err;
  finishModel(workers);
  return {};
}

// The vertex and face elements, the record counts checked against the
// bytes left, and the roles of the properties.
ErrorCode PlyInterface::planBody(Parser &parser, PlyBodyLayout &layout) {
  for (const PlyElement &e : elements_) {
    if (!layout.vertex && equalsNoCase(e.name, "vertex"))
      layout.vertex = &e;
    if (!layout.face && equalsNoCase(e.name, "face"))
      layout.face = &e;
  }
  if (!layout.vertex || layout.vertex->count < 1)
    return ErrorCode(kContext, 2, "No vertex element or vertex count is zero");
  debugPrint("Ply vertices: %i\n", layout.vertex->count);
  faceCount_ = layout.face && layout.face->count >= 1 ? layout.face->count : 0;
  if (faceCount_) {
    dataFlags_ = kVoxelMesh;
    debugPrint("Ply faces: %i\n", layout.face->count);
  } else {
    dataFlags_ = kVoxelParticles;
    if (progress_)
      progress_->print(kLevelInfo,
                       "The input file contains no faces. Converting to znmesh with particles of size %f.\n",
                       static_cast<double>(particleSize_));
  }

  // A record takes at least one byte in ASCII and its scalar widths plus
  // list-count widths in binary: a count the rest of the file cannot hold
  // is rejected before anything is allocated.
  const size_t left = parser.bytes.size() - parser.pos;
  const auto indexOf = [&](const PlyElement *e) { return size_t(e - elements_.data()) + 1; };
  layout.elementsRead = std::max(indexOf(layout.vertex), faceCount_ ? indexOf(layout.face) : 0);
  for (size_t i = 0; i < layout.elementsRead; ++i) {
    const PlyElement &e = elements_[i];
    // These records are read: a property of an unknown type would read
    // nothing and shift every value after it onto the wrong property.
    for (int32_t p = e.firstProperty; p < e.endProperty; ++p) {
      const PlyProperty &q = properties_[size_t(p)];
      if (q.isList && !q.countType)
        return ErrorCode(kContext, 2, "Format error: unknown list count type '%s'", q.countTypeName.c_str());
      if (!q.type)
        return ErrorCode(kContext, 2, "Format error: unknown property type '%s'", q.typeName.c_str());
    }
    int64_t minRecord = 0;
    for (int32_t p = e.firstProperty; p < e.endProperty; ++p)
      minRecord += format_ == 0 ? 1 : typeWidth(properties_[size_t(p)].isList ? properties_[size_t(p)].countType : properties_[size_t(p)].type);
    // Records of no bytes at all are counted as one, so that no count
    // beyond the file's size is ever allocated or looped over.
    minRecord = std::max<int64_t>(minRecord, 1);
    if (e.count > static_cast<int64_t>(left) / minRecord)
      return ErrorCode(kContext, 2, "Element '%s' declares %i records, more than the file holds",
                       e.name.c_str(), e.count);
  }

  for (int32_t p = layout.vertex->firstProperty; p < layout.vertex->endProperty; ++p) {
    const PlyProperty &prop = properties_[size_t(p)];
    if (prop.type == 2 && !prop.isList && (equalsNoCase(prop.name, "red") || equalsNoCase(prop.name, "diffuse_red")))
      layout.hasColors = true;
  }
  // Every record writes its own position and colour.
  positions_.resize(static_cast<size_t>(layout.vertex->count));
  if (layout.hasColors)
    colors_.resize(static_cast<size_t>(layout.vertex->count));

  // Property roles of the layout.vertex element: the first scalar of a known
  // type named x/y/z (doubles and integers are converted to float), the
  // first uchar colour names; diffuse_* replace the plain colour names.
  std::vector<int> role(size_t(layout.vertex->endProperty - layout.vertex->firstProperty), -1);
  static const char *const roleNames[] = {"x", "y", "z", "red", "green", "blue",
                                          "diffuse_red", "diffuse_green"};
  for (int32_t p = layout.vertex->firstProperty; p < layout.vertex->endProperty; ++p) {
    const PlyProperty &prop = properties_[size_t(p)];
    if (prop.isList)
      continue;
    for (int r = 0; r < 6; ++r) {
      const bool typeOk = r < 3 ? prop.type != 0 : prop.type == 2;
      if (typeOk && layout.roleOf[r] < 0 && equalsNoCase(prop.name, roleNames[r]))
        layout.roleOf[r] = p - layout.vertex->firstProperty;
    }
  }
  static const char *const diffuseNames[] = {"diffuse_red", "diffuse_green", "diffuse_blue"};
  for (int32_t p = layout.vertex->firstProperty; p < layout.vertex->endProperty; ++p)
    for (int c = 0; c < 3; ++c)
      if (layout.diffuse[c] < 0 && properties_[size_t(p)].type == 2 && !properties_[size_t(p)].isList &&
          equalsNoCase(properties_[size_t(p)].name, diffuseNames[c]))
        layout.diffuse[c] = p - layout.vertex->firstProperty;

  if (layout.face)
    for (const char *name : {"vertex_indices", "vertex_index"}) {
      for (int32_t p = layout.face->firstProperty; p < layout.face->endProperty && !layout.indexList; ++p) {
        const PlyProperty &prop = properties_[size_t(p)];
        if (prop.isList && (prop.type == 5 || prop.type == 6) && equalsNoCase(prop.name, name)) {
          layout.indexList = &prop;
          layout.indexListSlot = p - layout.face->firstProperty;
        }
      }
      if (layout.indexList)
        break;
    }

  return {};
}

namespace {
/// Progress is reported every this many records.
constexpr int32_t kProgressStep = 1 << 16;

/// Byte offsets of the properties of a binary record of scalars, or false
/// when the record holds a list or a type of unknown width.
bool scalarOffsets(const std::vector<PlyProperty> &props, const PlyElement &e, std::vector<size_t> &offsets,
                   size_t &recordSize) {
  offsets.clear();
  recordSize = 0;
  for (int32_t p = e.firstProperty; p < e.endProperty; ++p) {
    const PlyProperty &prop = props[size_t(p)];
    if (prop.isList)
      return false;
    offsets.push_back(recordSize);
    recordSize += size_t(typeWidth(prop.type));
  }
  return true;
}
} // namespace

// Every record of every element; vertices and faces are kept.
ErrorCode PlyInterface::readBody(Parser &parser, const PlyBodyLayout &layout, ReaderWorkers &workers) {
  std::vector<double> values;
  std::vector<int64_t> listItems;
  int64_t polygon = 0;
  for (size_t index = 0; index < layout.elementsRead; ++index) {
    const PlyElement &e = elements_[index];
    const bool isVertex = &e == layout.vertex, isFace = &e == layout.face && faceCount_ > 0;
    if (progress_ && (isVertex || isFace)) {
      progress_->setProgressText(isVertex ? "Reading ply vertices" : "Reading ply faces");
      progress_->setTotal(std::max(1, e.count));
      progress_->progressStart();
    }
    if (isFace)
      voxelTriangleStart_.push_back(0);
    bool done = false;
    const bool fixed = format_ != 0 && options_.fixedRecords;
    if (fixed && isVertex) {
      if (ErrorCode err = readBinaryVertices(parser, e, layout, workers, done))
        return err;
    } else if (fixed && isFace) {
      if (ErrorCode err = readUniformFaces(parser, e, layout, workers, polygon, done))
        return err;
    } else if (fixed && !isVertex && !isFace) {
      done = skipFixedRecords(parser, e);
    }
    // The loops below read the records in memory: whatever of the file is
    // left is read now (the elements after these are passed over unread).
    if (!done && e.count > 0 && input_) {
      if (ErrorCode err = input_->readFrom(parser.pos, workers))
        return err;
      parser.bytes = input_->bytes();
    }
    if (isFace && !done) {
      // A triangle takes at least 8 bytes of text or 13 bytes of binary.
      const size_t left = parser.bytes.size() - parser.pos;
      triangles_.reserve(std::min<size_t>(size_t(faceCount_), left / (format_ == 0 ? 8 : 13)));
      if (ErrorCode err = format_ != 0 ? readBinaryFaces(parser, e, layout, polygon, listItems, done)
                                       : readTextFaces(parser, e, layout, polygon, listItems, done))
        return err;
    }
    const size_t np = size_t(e.endProperty - e.firstProperty);
    values.assign(np, 0.0);
    for (int32_t r = 0; r < e.count && !done; ++r) {
      for (size_t k = 0; k < np; ++k) {
        const PlyProperty &prop = properties_[size_t(e.firstProperty) + k];
        double v = 0.0;
        if (!parser.readValue(prop.isList ? prop.countType : prop.type, format_, v))
          return ErrorCode(kContext, 2, "Unexpected end of file in element '%s' record %i",
                           e.name.c_str(), r);
        values[k] = v;
        if (!prop.isList)
          continue;
        const int64_t n = toInt(prop.countType, v);
        if (n < 0)
          return ErrorCode(kContext, 2, "Invalid list count %lld in element '%s' record %i",
                           static_cast<long long>(n), e.name.c_str(), r);
        if (prop.type == 0)
          continue; // items of an unknown type occupy no bytes
        const bool keep = isFace && static_cast<int>(k) == layout.indexListSlot;
        if (keep)
          listItems.clear();
        for (int64_t i = 0; i < n; ++i) {
          double item = 0.0;
          if (!parser.readValue(prop.type, format_, item))
            return ErrorCode(kContext, 2, "Unexpected end of file in element '%s' record %i",
                             e.name.c_str(), r);
          if (keep)
            listItems.push_back(toInt(prop.type, item));
        }
      }
      if (isVertex) {
        storeVertex(r, values, layout);
      } else if (isFace) {
        if (ErrorCode err = storeFace(r, listItems.data(), listItems.size(), polygon, layout))
          return err;
      }
      if (progress_ && (isVertex || isFace) && (r % kProgressStep == 0 || r + 1 == e.count))
        progress_->setProgress(r);
    }
    if (progress_ && (isVertex || isFace))
      progress_->progressEnd();
  }
  return {};
}

// Binary vertex records of scalars, decoded in chunks when the file holds
// them all; `done` false leaves the element to the general loop (which
// reports a short file at the record it ends in).
ErrorCode PlyInterface::readBinaryVertices(Parser &parser, const PlyElement &e, const PlyBodyLayout &layout,
                                           ReaderWorkers &workers, bool &done) {
  std::vector<size_t> offsets;
  size_t recordSize = 0;
  if (!scalarOffsets(properties_, e, offsets, recordSize))
    return {};
  if (uint64_t(e.count) * recordSize > parser.bytes.size() - parser.pos)
    return {};
  // Roles are scalars (positions) and bytes (colours), as planBody chose them.
  auto at = [&](int slot) -> int64_t { return slot >= 0 ? int64_t(offsets[size_t(slot)]) : -1; };
  PlyVertexRecords records;
  records.place = placeOf(parser, size_t(e.count) * recordSize);
  records.count = e.count;
  records.size = recordSize;
  records.bigEndian = format_ == 1;
  for (int k = 0; k < 3; ++k) {
    records.xyz[k] = at(layout.roleOf[k]);
    if (layout.roleOf[k] >= 0)
      records.xyzType[k] = properties_[size_t(e.firstProperty + layout.roleOf[k])].type;
  }
  for (int c = 0; c < 3; ++c)
    records.rgb[c] = layout.diffuse[c] >= 0 ? at(layout.diffuse[c]) : at(layout.roleOf[3 + c]);
  PlyFileOutcome read = decodeVertices(records, PlyVertexPlacement{axisFlip_, scale_}, positions_.data(),
                                       layout.hasColors ? colors_.data() : nullptr, workers, options_.recordsPerChunk);
  if (read.error)
    return std::move(read.error);
  if (read.shortFile)
    return {}; // the file got shorter: the general loop reads what it holds
  if (progress_)
    progress_->setProgress(e.count - 1);
  parser.pos += size_t(e.count) * recordSize;
  done = true;
  return {};
}

PlyRecordPlace PlyInterface::placeOf(const Parser &parser, size_t bytes) const {
  PlyRecordPlace place;
  if (input_ && !input_->holds(parser.pos, parser.pos + bytes)) {
    place.file = input_;
    place.offset = parser.pos;
  } else {
    place.first = parser.bytes.data() + parser.pos;
  }
  return place;
}

// Records of scalars of an element whose values are not kept: passed over
// when the file holds them all.
bool PlyInterface::skipFixedRecords(Parser &parser, const PlyElement &e) {
  std::vector<size_t> offsets;
  size_t recordSize = 0;
  if (!scalarOffsets(properties_, e, offsets, recordSize) ||
      uint64_t(e.count) * recordSize > parser.bytes.size() - parser.pos)
    return false;
  parser.pos += size_t(e.count) * recordSize;
  return true;
}

// Binary face records whose one list is the index list and whose counts all
// equal the first record's, decoded in chunks. `done` stays false (nothing
// consumed or kept) when the records are not of that kind, so the
// record-by-record path reads them with its own checks and messages.
ErrorCode PlyInterface::readUniformFaces(Parser &parser, const PlyElement &e, const PlyBodyLayout &layout,
                                         ReaderWorkers &workers, int64_t &polygon, bool &done) {
  if (!layout.indexList)
    return {};
  PlyFaceRecords records;
  size_t scalars = 0;
  for (int32_t p = e.firstProperty; p < e.endProperty; ++p) {
    const PlyProperty &prop = properties_[size_t(p)];
    if (p - e.firstProperty == layout.indexListSlot) {
      records.countOffset = scalars;
      records.countWidth = size_t(typeWidth(prop.countType));
    } else if (prop.isList) {
      return {};
    } else {
      scalars += size_t(typeWidth(prop.type));
    }
  }
  const int32_t countType = layout.indexList->countType;
  const size_t left = parser.bytes.size() - parser.pos;
  // The first record's count, as the general loop converts it; real counts
  // stay with that loop.
  if (countType == 7 || countType == 8 || records.countOffset + records.countWidth > left)
    return {};
  uint8_t firstCount[8] = {};
  const size_t countAt = parser.pos + records.countOffset;
  if (input_ && !input_->holds(countAt, countAt + records.countWidth)) {
    size_t got = 0;
    if (ErrorCode err = input_->readAt(countAt, firstCount, records.countWidth, got))
      return err;
    if (got < records.countWidth)
      return {}; // the file got shorter: the general loop reads what it holds
  } else {
    std::memcpy(firstCount, parser.bytes.data() + countAt, records.countWidth);
  }
  Parser probe(std::span<const uint8_t>(firstCount, records.countWidth));
  double v = 0.0;
  probe.readValue(countType, format_, v);
  const int64_t corners = toInt(countType, v);
  if (corners < 3 || corners > int64_t(left / 4))
    return {};
  records.count = e.count;
  records.size = scalars + records.countWidth + size_t(corners) * 4;
  records.bigEndian = format_ == 1;
  records.corners = static_cast<int32_t>(corners);
  records.vertexCount = layout.vertex->count;
  if (uint64_t(e.count) * records.size > left)
    return {};
  records.place = placeOf(parser, size_t(e.count) * records.size);
  const size_t triangles = size_t(e.count) * size_t(corners - 2);
  triangles_.resize(triangles);
  PlyFaceOutcome outcome = decodeFaces(records, firstCount, triangles_.data(), workers, options_.recordsPerChunk);
  if (outcome.kind == PlyFaceOutcome::Unread && outcome.file.error)
    return std::move(outcome.file.error);
  // A count that differs, or a file that got shorter: the general loop.
  if (outcome.kind == PlyFaceOutcome::Irregular || outcome.kind == PlyFaceOutcome::Unread) {
    triangles_ = {};
    return {};
  }
  if (outcome.kind == PlyFaceOutcome::BadIndex)
    return ErrorCode(kContext, 2, "Face %i refers to vertex %lld of %i", static_cast<int>(outcome.record),
                     static_cast<long long>(outcome.index), layout.vertex->count);
  done = true;
  polygon = e.count;
  for (int64_t start = kFacesPerVoxel; start <= polygon; start += kFacesPerVoxel)
    voxelTriangleStart_.push_back(start * (corners - 2));
  sampleUniformFaces(corners);
  if (progress_)
    progress_->setProgress(e.count - 1);
  parser.pos += size_t(e.count) * records.size;
  return {};
}

// The preview of faces that all have `corners` corners: the triangles of the
// sampled polygons, in order, while room remains.
void PlyInterface::sampleUniformFaces(int64_t corners) {
  const int64_t perPolygon = corners - 2, limit = previewFaceLimit_;
  auto take = [&](int64_t polygon) {
    if (!ReaderSupport::sampled(polygon, faceCount_, limit))
      return;
    for (int64_t k = 0; k < perPolygon && static_cast<int64_t>(previewFaces_.size()) < limit; ++k) {
      const FaceIndices &t = triangles_[size_t(polygon * perPolygon + k)];
      const int32_t c = static_cast<int32_t>(previewVertices_.size());
      for (int j = 0; j < 3; ++j)
        previewVertices_.push_back(positions_[size_t(t[j])]);
      previewFaces_.push_back(FaceIndices{{c, c + 1, c + 2}});
    }
  };
  if (limit >= faceCount_) {
    for (int64_t g = 0; g < faceCount_; ++g)
      take(g);
    return;
  }
  // With fewer samples than polygons, sample m (1..limit) falls in the
  // polygon g with g < m * F / limit <= g + 1.
  for (int64_t m = 1; m <= limit && static_cast<int64_t>(previewFaces_.size()) < limit; ++m)
    take((m * faceCount_ + limit - 1) / limit - 1);
}

// Binary face records whose only list is the vertex-index list, read in
// place with the same checks as the general loop; `done` stays false when
// the layout is another one.
bool PlyInterface::onlyIndexList(const PlyElement &e, const PlyBodyLayout &layout) const {
  if (!layout.indexList)
    return false;
  for (int32_t p = e.firstProperty; p < e.endProperty; ++p)
    if (properties_[size_t(p)].isList && p - e.firstProperty != layout.indexListSlot)
      return false;
  return true;
}

// Text face records whose only list is the vertex-index list: the indices go
// straight to the face, without the general loop's values.
ErrorCode PlyInterface::readTextFaces(Parser &parser, const PlyElement &e, const PlyBodyLayout &layout,
                                      int64_t &polygon, std::vector<int64_t> &items, bool &done) {
  if (!onlyIndexList(e, layout))
    return {};
  done = true;
  const int32_t countType = layout.indexList->countType;
  auto shortFile = [&](int32_t r) {
    return ErrorCode(kContext, 2, "Unexpected end of file in element '%s' record %i", e.name.c_str(), r);
  };
  for (int32_t r = 0; r < e.count; ++r) {
    for (int32_t p = e.firstProperty; p < e.endProperty; ++p) {
      const PlyProperty &prop = properties_[size_t(p)];
      double v = 0.0;
      if (!parser.readValue(prop.isList ? countType : prop.type, format_, v))
        return shortFile(r);
      if (!prop.isList)
        continue;
      const int64_t n = toInt(countType, v);
      if (n < 0)
        return ErrorCode(kContext, 2, "Invalid list count %lld in element '%s' record %i", static_cast<long long>(n),
                         e.name.c_str(), r);
      // Signed and unsigned indices alike keep their 32 bits as a signed value.
      items.clear();
      for (int64_t i = 0; i < n; ++i) {
        int64_t index = 0;
        if (!parser.readInt(index))
          return shortFile(r);
        items.push_back(index);
      }
    }
    if (ErrorCode err = storeFace(r, items.data(), items.size(), polygon, layout))
      return err;
    if (progress_ && (r % kProgressStep == 0 || r + 1 == e.count))
      progress_->setProgress(r);
  }
  return {};
}

ErrorCode PlyInterface::readBinaryFaces(Parser &parser, const PlyElement &e, const PlyBodyLayout &layout,
                                        int64_t &polygon, std::vector<int64_t> &items, bool &done) {
  if (!onlyIndexList(e, layout))
    return {};
  done = true;
  const bool big = format_ == 1;
  const int32_t countType = layout.indexList->countType;
  const uint8_t *bytes = parser.bytes.data();
  const size_t size = parser.bytes.size();
  size_t pos = parser.pos;
  auto shortFile = [&](int32_t r) {
    return ErrorCode(kContext, 2, "Unexpected end of file in element '%s' record %i", e.name.c_str(), r);
  };
  for (int32_t r = 0; r < e.count; ++r) {
    for (int32_t p = e.firstProperty; p < e.endProperty; ++p) {
      const PlyProperty &prop = properties_[size_t(p)];
      if (!prop.isList) {
        const size_t w = size_t(typeWidth(prop.type));
        if (size - pos < w)
          return shortFile(r);
        pos += w;
        continue;
      }
      int64_t n;
      if (countType == 2 && pos < size) {
        n = bytes[pos++];
      } else {
        parser.pos = pos;
        double v = 0.0;
        if (!parser.readValue(countType, format_, v))
          return shortFile(r);
        pos = parser.pos;
        n = toInt(countType, v);
      }
      if (n < 0)
        return ErrorCode(kContext, 2, "Invalid list count %lld in element '%s' record %i", static_cast<long long>(n),
                         e.name.c_str(), r);
      if (uint64_t(n) * 4 > size - pos)
        return shortFile(r);
      // Signed and unsigned indices alike keep their 32 bits as a signed value.
      items.resize(size_t(n));
      for (int64_t i = 0; i < n; ++i, pos += 4)
        items[size_t(i)] = loadOrdered<int32_t>(bytes + pos, big);
    }
    if (ErrorCode err = storeFace(r, items.data(), items.size(), polygon, layout))
      return err;
    if (progress_ && (r % kProgressStep == 0 || r + 1 == e.count))
      progress_->setProgress(r);
  }
  parser.pos = pos;
  return {};
}

void PlyInterface::storeVertex(int32_t r, const std::vector<double> &values, const PlyBodyLayout &layout) {
  float p[3];
  for (int k = 0; k < 3; ++k)
    p[k] = layout.roleOf[k] >= 0 ? float(values[size_t(layout.roleOf[k])]) : 0.0f;
  float rgb[3] = {0, 0, 0};
  if (layout.hasColors)
    for (int c = 0; c < 3; ++c) {
      if (layout.roleOf[3 + c] >= 0)
        rgb[c] = float(values[size_t(layout.roleOf[3 + c])]);
      if (layout.diffuse[c] >= 0)
        rgb[c] = float(values[size_t(layout.diffuse[c])]);
    }
  const PlyVertexPlacement placement{axisFlip_, scale_};
  positions_[size_t(r)] = placement.position(p[0], p[1], p[2]);
  if (layout.hasColors)
    colors_[size_t(r)] = PlyVertexPlacement::color(rgb);
}


// The triangles of face r (a fan over its index list), the voxel split and
// the preview's sampled triangles.
ErrorCode PlyInterface::storeFace(int32_t r, const int64_t *items, size_t count, int64_t &polygon,
                                  const PlyBodyLayout &layout) {
  if (layout.indexList && count >= 3) {
    const int64_t vertices = layout.vertex->count;
    for (size_t k = 0; k < count; ++k)
      if (items[k] < 0 || items[k] >= vertices)
        return ErrorCode(kContext, 2, "Face %i refers to vertex %lld of %i", r, static_cast<long long>(items[k]),
                         layout.vertex->count);
    for (size_t k = 1; k + 1 < count; ++k)
      triangles_.push_back(FaceIndices{{int32_t(items[0]), int32_t(items[k]), int32_t(items[k + 1])}});
  }
  ++polygon;
  if (polygon % kFacesPerVoxel == 0)
    voxelTriangleStart_.push_back(static_cast<int64_t>(triangles_.size()));
  // Preview: the triangles of an evenly sampled polygon.
  if (layout.indexList && ReaderSupport::sampled(polygon - 1, faceCount_, previewFaceLimit_))
    for (size_t k = 1; k + 1 < count && static_cast<int64_t>(previewFaces_.size()) < previewFaceLimit_; ++k) {
      const int32_t c = static_cast<int32_t>(previewVertices_.size());
      for (int64_t idx : {items[0], items[k], items[k + 1]})
        previewVertices_.push_back(positions_[size_t(idx)]);
      previewFaces_.push_back(FaceIndices{{c, c + 1, c + 2}});
    }
  return {};
}

// Voxel starts, the box, and the particles of a file without faces.
void PlyInterface::finishModel(ReaderWorkers &workers) {
  // F / 50,000,000 + 1 mesh voxels; the last may be empty.
  if (faceCount_)
    while (voxelTriangleStart_.size() < static_cast<size_t>(faceCount_ / kFacesPerVoxel + 2))
      voxelTriangleStart_.push_back(static_cast<int64_t>(triangles_.size()));

  int64_t first = -1;
  const int64_t nonFinite = boundingBox(positions_.data(), static_cast<int64_t>(positions_.size()), bbox_, workers,
                                        options_.recordsPerChunk, first);
  if (nonFinite > 0)
    dropNonFinite(first, nonFinite);
  if (!faceCount_) {
    sizes_.assign(positions_.size(), particleSize_);
    sampleParticles();
  }
  voxels_.resize(static_cast<size_t>(faceCount_ / kFacesPerVoxel + 2));
}

// A position that is not a finite number has no place: it stays in the
// vertex list, but the triangles using it (the preview's included) are
// dropped, or, without faces, the particle itself, with one warning.
void PlyInterface::dropNonFinite(int64_t first, int64_t count) {
  const auto finite = [this](size_t i) { return isFinitePosition(positions_[i]); };
  std::vector<uint8_t> keep;
  if (!faceCount_) {
    keep.resize(positions_.size());
    for (size_t i = 0; i < keep.size(); ++i)
      keep[i] = finite(i) ? 1 : 0;
    if (colors_.size() == positions_.size())
      colors_.resize(keepMarkedRecords(colors_.data(), colors_.size(), 1, keep));
    positions_.resize(keepMarkedRecords(positions_.data(), positions_.size(), 1, keep));
    if (progress_)
      progress_->print(kLevelWarning, "Particle %lld is not at a finite position (%lld such particles): they are dropped",
                       static_cast<long long>(first), static_cast<long long>(count));
    return;
  }
  const size_t dropped = markTrianglesOnFinitePositions(
      triangles_.size(), [this](size_t t, int k) { return size_t(triangles_[t][k]); }, finite, keep);
  // Each voxel starts at the first kept triangle of its first polygon.
  std::vector<int64_t> keptBefore(keep.size() + 1, 0);
  for (size_t t = 0; t < keep.size(); ++t)
    keptBefore[t + 1] = keptBefore[t] + keep[t];
  for (int64_t &start : voxelTriangleStart_)
    start = keptBefore[size_t(start)];
  triangles_.resize(keepMarkedRecords(triangles_.data(), triangles_.size(), 1, keep));
  std::vector<uint8_t> keepPreview;
  markTrianglesOnFinitePositions(
      previewFaces_.size(), [this](size_t t, int k) { return size_t(previewFaces_[t][k]); },
      [this](size_t i) { return isFinitePosition(previewVertices_[i]); }, keepPreview);
  keepMarked(previewFaces_, keepPreview);
  if (progress_)
    progress_->print(kLevelWarning,
                     "Vertex %lld is not a finite number (%lld such vertices): %zu triangles using them are dropped",
                     static_cast<long long>(first), static_cast<long long>(count), dropped);
}

void PlyInterface::sampleParticles() {
  const int64_t n = static_cast<int64_t>(positions_.size());
  for (int64_t j = 0; j < n && static_cast<int64_t>(previewVertices_.size()) < previewParticleLimit_; ++j)
    if (ReaderSupport::sampled(j, n, previewParticleLimit_))
      previewVertices_.push_back(positions_[size_t(j)]);
}

float *PlyInterface::getVoxelBBox(float *buffer, int) {
  ReaderSupport::copyBox(buffer, bbox_);
  return buffer;
}

uint32_t PlyInterface::getVoxelFlags(int index) {
  return index == getNumVoxels() - 1 ? kVoxelPreview : dataFlags_;
}

MeshVoxel *PlyInterface::getVoxel(int index, uint64_t *) {
  using namespace ReaderSupport;
  if (index < 0 || index >= getNumVoxels())
    return nullptr;
  MeshVoxel &voxel = voxels_[size_t(index)];
  VoxelBuilder build(voxel);
  voxel.freeData();
  voxel.reset();
  const bool mesh = faceCount_ > 0;
  if (index == getNumVoxels() - 1) {
    if (previewVertices_.empty())
      return nullptr;
    if (mesh) {
      build.shared(kChVertices, kChFaces, kChannelPerVertex, 12, previewVertices_.size(), previewVertices_.data());
      build.shared(kChFaces, 0, kChannelFaces, 12, previewFaces_.size(), previewFaces_.data());
    } else {
      build.shared(kChParticles, 0, kChannelPerParticle, 12, previewVertices_.size(), previewVertices_.data());
    }
    DefaultMeshSetsData sets;
    sets.setDefaultShaderName();
    build.setsData(sets);
    build.exportInfo(exportInfo_);
  } else if (mesh) {
    const int64_t first = voxelTriangleStart_[size_t(index)];
    const int64_t end = voxelTriangleStart_[size_t(index) + 1];
    build.shared(kChVertices, kChFaces, kChannelPerVertex, 12, positions_.size(), positions_.data());
    build.shared(kChFaces, 0, kChannelFaces, 12, uint64_t(end - first), triangles_.data() + first);
    if (!colors_.empty())
      build.shared(kChMapVertexBase, kChFaces, kChannelPerVertex, 12, colors_.size(), colors_.data());
  } else {
    build.shared(kChParticles, 0, kChannelPerParticle, 12, positions_.size(), positions_.data());
    build.shared(31, 0, kChannelPerParticle, 4, sizes_.size(), sizes_.data());
    if (!colors_.empty())
      build.shared(kChMapVertexBase, 0, kChannelPerParticle, 12, colors_.size(), colors_.data());
  }
  voxel.voxelIndex = index;
  return &voxel;
}

void PlyInterface::releaseVoxel(MeshVoxel *voxel, uint64_t *) { VoxelBuilder::release(voxel); }

bool PlyInterface::sniff(const uint8_t *head, size_t size) noexcept {
  return size >= 4 && std::memcmp(head, "ply", 3) == 0 && (head[3] == '\n' || head[3] == '\r');
}

} // namespace ZnUtils
