#include "znutils/readers/ObjInterface.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "znutils/core/PFileStream.h"
#include "znutils/core/StreamIO.h"
#include "znutils/meshfile/VoxelBuilder.h"
#include "znutils/previewmesh/PreviewTriangles.h"
#include "znutils/core/ProgressCallback.h"
#include "znutils/meshfile/MeshFormat.h"
#include "znutils/meshfile/MeshSetsData.h"
#include "znutils/readers/ObjLines.h"
#include "znutils/readers/ReaderSupport.h"
#include "znutils/readers/ReaderWorkers.h"

namespace ZnUtils {

namespace {
constexpr const char *kContext = "ZnUtils::ObjInterface::init";
constexpr size_t kReadBlock = size_t(16) << 20;
constexpr int kMaxColorsPerLine = 64;
/// Plain runs are cut into pieces of about this size for the workers.
constexpr size_t kPlainPiece = size_t(1) << 20;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view skipBlanks(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && isBlank(s[i]))
    ++i;
  return s.substr(i);
}

/// First word of s.
std::string_view word(std::string_view s) {
  s = skipBlanks(s);
  size_t i = 0;
  while (i < s.size() && !isBlank(s[i]))
    ++i;
  return s.substr(0, i);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}
} // namespace

ObjInterface::~ObjInterface() {
  for (MeshVoxel &v : voxels_)
    VoxelBuilder::release(&v);
}

ErrorCode ObjInterface::init(const char *path, float scale, int smoothNormals, int flipNormals,
                             int mapChannel, ShaderNameMap &shaderNames, int previewFaces,
                             int axisFlip, int previewType) {
  PFileStream file;
  if (ErrorCode err = ReaderSupport::openFile(path, kContext, "Cannot open file \"%s\"", file))
    return err;
  return init(file, path, scale, smoothNormals, flipNormals, mapChannel, shaderNames, previewFaces,
              axisFlip, previewType);
}

ErrorCode ObjInterface::init(PStream &source, const char *name, float scale, int smoothNormals,
                             int flipNormals, int mapChannel, ShaderNameMap &shaderNames,
                             int previewFaces, int axisFlip, int previewType) {
  // The text is parsed a block at a time: the file is never held whole.
  const int64_t size = streamBytesLeft(&source);
  if (size < 0)
    return ErrorCode(kContext, 1, "Cannot read file \"%s\"", name ? name : "");
  begin(static_cast<uint64_t>(size), scale, flipNormals, mapChannel, shaderNames, previewFaces, axisFlip);
  if (ErrorCode err = readText(source, name, size, shaderNames))
    return err;
  return finish(smoothNormals, previewType);
}

ErrorCode ObjInterface::readText(PStream &source, const char *name, int64_t size, ShaderNameMap &shaderNames) {
  // The workers and the buffer go before the preview is built, which makes
  // its own pool.
  ReaderWorkers workers;
  workers_ = &workers;
  struct Forget {
    ReaderWorkers *&workers;
    ~Forget() { workers = nullptr; }
  } forget{workers_};
  // A small file needs no more than its own size (plus the read that sees
  // the end).
  std::vector<char> buffer(std::clamp<size_t>(size_t(size) + 1, size_t(4096), kReadBlock));
  size_t have = 0;
  for (;;) {
    if (have == buffer.size())
      buffer.resize(2 * buffer.size()); // one line longer than the block
    const int32_t want = static_cast<int32_t>(std::min<size_t>(buffer.size() - have, size_t(1) << 30));
    int32_t got = 0;
    if (ErrorCode err = source.Read(buffer.data() + have, want, &got))
      return ErrorCode::chain(err, kContext, 1, "Cannot read file \"%s\"", name ? name : "");
    const bool atEnd = got <= 0;
    if (!atEnd) {
      have += size_t(got);
    }
    size_t used = 0;
    if (ErrorCode err = parseText(buffer.data(), have, atEnd, used, shaderNames))
      return err;
    if (atEnd)
      break;
    std::memmove(buffer.data(), buffer.data() + used, have - used);
    have -= used;
  }
  return {};
}

ErrorCode ObjInterface::initFromMemory(const std::vector<uint8_t> &bytes, float scale,
                                       int smoothNormals, int flipNormals, int mapChannel,
                                       ShaderNameMap &shaderNames, int previewFaces, int axisFlip,
                                       int previewType) {
  begin(bytes.size(), scale, flipNormals, mapChannel, shaderNames, previewFaces, axisFlip);
  size_t used = 0;
  if (ErrorCode err = parseText(reinterpret_cast<const char *>(bytes.data()), bytes.size(), true, used, shaderNames))
    return err;
  return finish(smoothNormals, previewType);
}

void ObjInterface::begin(uint64_t size, float scale, int flipNormals, int mapChannel, ShaderNameMap &shaderNames,
                         int previewFaces, int axisFlip) {
  scale_ = scale;
  flipNormals_ = flipNormals;
  axisFlip_ = axisFlip;
  mapChannel_ = mapChannel;
  previewFaceLimit_ = std::max(0, previewFaces);
  lineNumber_ = 0;
  firstNonFiniteLine_ = 0;
  nonFinitePositions_ = 0;
  offset_ = 0;
  textSize_ = size;
  skip_ = 0;
  continued_.clear();
  continuedLine_ = 0;
  if (progress_) {
    progress_->setProgressText("Reading .obj file");
    progress_->setTotal(static_cast<int>(std::max<uint64_t>(1, size / 10000)));
    progress_->progressStart();
  }
  // Names already known keep their ids; an id outside the table's range
  // grows it (a map is not required to be dense).
  materialNames_.assign(shaderNames.getCount(), CharString());
  for (auto it = shaderNames.begin(); it != shaderNames.end(); ++it) {
    const int32_t id = it.value();
    if (id >= 0 && id < (1 << 20)) {
      if (static_cast<size_t>(id) >= materialNames_.size())
        materialNames_.resize(size_t(id) + 1);
      materialNames_[size_t(id)] = CharString(it.key());
    }
  }
  nextMaterial_ = static_cast<int32_t>(materialNames_.size());
  currentMaterial_ = 0;
  smoothingGroup_ = 0;
}

ErrorCode ObjInterface::parseText(const char *text, size_t size, bool atEnd, size_t &used,
                                  ShaderNameMap &shaderNames) {
  size_t pos = 0;
  if (skip_ && size > 0) {
    pos = text[0] == '\n' ? 1 : 0; // the LF of a CR LF pair cut by the block end
    skip_ = 0;
  }
  if (pos == 0 && continued_.empty())
    pos = parsePlainRun(text, size);
  while (pos < size) {
    // A line ends at the first CR or LF; without one it is finished only by
    // the end of the text.
    const char *lf = static_cast<const char *>(std::memchr(text + pos, '\n', size - pos));
    size_t end = lf ? size_t(lf - text) : size;
    if (const void *cr = std::memchr(text + pos, '\r', end - pos))
      end = size_t(static_cast<const char *>(cr) - text);
    if (end == size && !atEnd)
      break;
    const std::string_view line(text + pos, end - pos);
    // A CR followed by an LF ends the line with both; the LF may lie in the
    // next block. A CR alone ends the line by itself.
    size_t next = end + 1;
    if (end < size && text[end] == '\r') {
      if (end + 1 < size)
        next += text[end + 1] == '\n' ? 1 : 0;
      else
        skip_ = atEnd ? 0 : 1;
    }
    if (next > size)
      next = size;
    pos = next;
    ++lineNumber_;
    if (progress_ && lineNumber_ % 10000 == 0)
      progress_->setProgress(static_cast<int>((offset_ + pos) / 10000));
    if (ErrorCode err = parseJoinedLine(line, shaderNames))
      return err;
  }
  if (atEnd && !continued_.empty()) {
    // A backslash on the last line continues onto nothing.
    const std::string joined = std::move(continued_);
    continued_.clear();
    if (ErrorCode err = parseLine(joined, continuedLine_, shaderNames))
      return err;
  }
  used = pos;
  offset_ += pos;
  return {};
}

namespace {

/// Makes room for `count` elements and, when the array must move anyway,
/// for as many more as the rest of the text holds at the density of the
/// run just parsed (`runBytes` gave the array's growth to `count`). The
/// elements move on the workers, which also write the fresh pages first.
/// Spare room that is never written takes no memory. The estimate is only a
/// hint: when it cannot be had, the array grows as usual.
template <class Array>
void reserveForRest(Array &array, size_t count, size_t runBytes, uint64_t restBytes, ReaderWorkers &workers) {
  if (count <= array.capacity() || runBytes == 0)
    return;
  const double added = double(count - array.size());
  const double wanted = double(count) + added * (double(restBytes) / double(runBytes));
  const size_t capped = size_t(std::min(wanted, double(count) + double(INT32_MAX)));
  try {
    Array grown;
    grown.reserve(std::max(capped, 2 * array.capacity()));
    grown.resize(array.size());
    workers.forEachChunk(static_cast<int64_t>(array.size()), int64_t(1) << 18, [&](int64_t b, int64_t e, int64_t) {
      std::copy(array.begin() + b, array.begin() + e, grown.begin() + b);
    });
    array.swap(grown);
  } catch (const std::bad_alloc &) {
  }
}

} // namespace

size_t ObjInterface::parsePlainRun(const char *text, size_t size) {
  // Texture, normal and material lines add arrays every face must fill: those
  // files are read line by line.
  if (!workers_ || workers_->threads() < 2 || hasTexture_ || hasNormals_ || hasMaterials_ || size < 2 * kPlainPiece)
    return 0;
  const char *last = static_cast<const char *>(memrchr(text, '\n', size));
  if (!last)
    return 0;
  // Pieces start after a line feed, where a line starts.
  const size_t runEnd = size_t(last - text) + 1;
  std::vector<size_t> starts{0};
  for (size_t at = kPlainPiece; at < runEnd; at = starts.back() + kPlainPiece) {
    const char *lf = static_cast<const char *>(std::memchr(text + at, '\n', runEnd - at));
    if (!lf || size_t(lf - text) + 1 >= runEnd)
      break;
    starts.push_back(size_t(lf - text) + 1);
  }
  starts.push_back(runEnd);
  const int64_t pieces = static_cast<int64_t>(starts.size() - 1);
  std::vector<ObjPlainLines> parsed(static_cast<size_t>(pieces));
  workers_->forEachChunk(pieces, 1, [&](int64_t b, int64_t e, int64_t) {
    for (int64_t c = b; c < e; ++c)
      parseObjPlainLines(text + starts[size_t(c)], starts[size_t(c) + 1] - starts[size_t(c)], scale_, axisFlip_,
                         (flipNormals_ & 4) != 0, parsed[size_t(c)]);
  });
  // Every face must name positions defined before it.
  int64_t defined = static_cast<int64_t>(positions_.size());
  size_t positions = 0, faces = 0;
  int64_t lines = 0;
  for (const ObjPlainLines &p : parsed) {
    if (p.declined || p.need >= defined)
      return 0;
    defined += static_cast<int64_t>(p.positions.size());
    positions += p.positions.size();
    faces += p.faces.size();
    lines += p.lines;
  }
  if (lineNumber_ + lines > INT32_MAX)
    return 0;
  // Each piece lands in its place on the worker that copies it, which also
  // touches the fresh pages there.
  std::vector<size_t> positionAt(parsed.size()), faceAt(parsed.size());
  size_t nextPosition = positions_.size(), nextFace = faces_.size();
  for (size_t c = 0; c < parsed.size(); ++c) {
    positionAt[c] = nextPosition;
    faceAt[c] = nextFace;
    nextPosition += parsed[c].positions.size();
    nextFace += parsed[c].faces.size();
  }
  const uint64_t rest = textSize_ > offset_ + runEnd ? textSize_ - (offset_ + runEnd) : 0;
  reserveForRest(positions_, nextPosition, runEnd, rest, *workers_);
  reserveForRest(faces_, nextFace, runEnd, rest, *workers_);
  positions_.resize(nextPosition);
  faces_.resize(nextFace);
  workers_->forEachChunk(pieces, 1, [&](int64_t b, int64_t e, int64_t) {
    for (int64_t c = b; c < e; ++c) {
      ObjPlainLines &p = parsed[size_t(c)];
      std::copy(p.positions.begin(), p.positions.end(), positions_.begin() + std::ptrdiff_t(positionAt[size_t(c)]));
      std::copy(p.faces.begin(), p.faces.end(), faces_.begin() + std::ptrdiff_t(faceAt[size_t(c)]));
      p = ObjPlainLines();
    }
  });
  positionSeen_ = positionSeen_ || positions > 0;
  lineNumber_ += static_cast<int32_t>(lines);
  if (progress_)
    progress_->setProgress(static_cast<int>((offset_ + runEnd) / 10000));
  return runEnd;
}

ErrorCode ObjInterface::finish(int smoothNormals, int previewType) {
  if (progress_)
    progress_->progressEnd();
  if (!colors_.empty() && colors_.size() < positions_.size()) {
    if (progress_)
      progress_->print(kLevelWarning, "Invalid vertex color channel data !");
    colors_.clear();
  }
  // Extra colours beyond the positions are not part of any vertex.
  if (colors_.size() > positions_.size())
    colors_.resize(positions_.size());

  // A position that is not a finite number (nan, inf, a value beyond a
  // float) has no place: the faces using it are dropped and the box takes
  // the finite positions only, so that no box of the output is infinite
  // or not a number.
  if (nonFinitePositions_ > 0) {
    const size_t before = faces_.size();
    dropNonFiniteFaces();
    if (progress_)
      progress_->print(kLevelWarning,
                       "Vertex at line %i is not a finite number (%lld such vertices): %lld triangles using them "
                       "are dropped",
                       firstNonFiniteLine_, static_cast<long long>(nonFinitePositions_),
                       static_cast<long long>(before - faces_.size()));
  }
  if (faces_.empty() && progress_)
    progress_->print(kLevelWarning, "The input file contains no faces. The mesh is empty.");

  voxels_.resize(2);
  ReaderSupport::emptyBox(bbox_);
  for (const Vector &p : positions_)
    if (objFinite(p))
      ReaderSupport::growBox(bbox_, p.x, p.y, p.z);
  if (smoothNormals)
    computeNormals();
  if (progress_) {
    progress_->setProgressText("Generating preview");
    progress_->progressStart();
  }
  buildPreview(previewType);
  if (progress_) {
    progress_->progressEnd();
    progress_->print(kLevelInfo, "Preview has %i vertices, %i faces", int(previewVertices_.size()),
                     int(previewFaces_.size()));
    progress_->indent();
    progress_->print(kLevelInfo, "Number of faces: %u\n", unsigned(faces_.size()));
    progress_->print(kLevelInfo, "Number of vertices: %u\n", unsigned(positions_.size()));
    progress_->print(kLevelInfo, "Number of texture vertices: %u\n", unsigned(textureVertices_.size()));
    progress_->print(kLevelInfo, "Number of vertex normals: %u\n", unsigned(normals_.size()));
    progress_->unindent();
  }
  return {};
}

namespace {
/// True when the line's last character other than a blank is a backslash
/// and the line is no comment.
bool objLineContinues(std::string_view line) {
  const std::string_view text = skipBlanks(line);
  size_t end = text.size();
  while (end > 0 && isBlank(text[end - 1]))
    --end;
  return end > 0 && text[end - 1] == '\\' && text[0] != '#';
}
} // namespace

// A line whose last character is a backslash goes on in the next line: the
// two are parsed as one, the backslash read as a blank, with the number of
// the first line.
ErrorCode ObjInterface::parseJoinedLine(std::string_view line, ShaderNameMap &shaderNames) {
  const bool continues = objLineContinues(line);
  if (!continues && continued_.empty())
    return parseLine(line, lineNumber_, shaderNames);
  if (continued_.empty())
    continuedLine_ = lineNumber_;
  if (continues) {
    continued_.append(line.substr(0, line.find_last_of('\\'))).push_back(' ');
    return {};
  }
  continued_.append(line);
  const std::string joined = std::move(continued_);
  continued_.clear();
  return parseLine(joined, continuedLine_, shaderNames);
}

ErrorCode ObjInterface::parseLine(std::string_view line, int32_t lineNumber, ShaderNameMap &shaderNames) {
  line = skipBlanks(line);
  if (line.empty())
    return {};
  if (line.substr(0, 6) == "#MRGB ") {
    parseColors(line.substr(6), lineNumber);
    return {};
  }
  const char c = line[0];
  if (c == '#')
    return {};
  if (c == 'v') {
    float v[3] = {0, 0, 0};
    if (line.size() > 1 && line[1] == 't') {
      if (!hasTexture_) {
        textureFaces_.assign(faces_.size(), FaceIndices{});
        hasTexture_ = true;
      }
      scanObjReals(line.substr(2), v, 3);
      textureVertices_.push_back(Vector{v[0], v[1], v[2]});
      return {};
    }
    const bool normal = line.size() > 1 && line[1] == 'n';
    if (scanObjReals(line.substr(normal ? 2 : 1), v, 3) < 3)
      return ErrorCode(kContext, 2, normal ? "Error in normal definition at line %i"
                                           : "Error in vertex definition at line %i",
                       lineNumber);
    Vector p = objAxisFlipped(v, axisFlip_);
    if (normal) {
      if (!hasNormals_) {
        normalFaces_.assign(faces_.size(), FaceIndices{});
        hasNormals_ = true;
      }
      if (flipNormals_ & 2)
        p = {-p.x, -p.y, -p.z};
      normals_.push_back(p);
    } else {
      const Vector scaled{p.x * scale_, p.y * scale_, p.z * scale_};
      if (!objFinite(scaled) && nonFinitePositions_++ == 0)
        firstNonFiniteLine_ = lineNumber;
      positions_.push_back(scaled);
      positionSeen_ = true;
    }
    return {};
  }
  if (line.substr(0, 6) == "usemtl") {
    const std::string_view first = word(line);
    const std::string_view name = word(line.substr(first.size()));
    if (name.empty())
      return ErrorCode(kContext, 2, "Error in usemtl definition at line %i", lineNumber);
    if (!hasMaterials_) {
      faceInfos_.assign(faces_.size(), ObjFaceInfo{});
      hasMaterials_ = true;
    }
    const std::string key(name);
    if (const int32_t *id = shaderNames.findValue(key.c_str())) {
      currentMaterial_ = *id;
    } else {
      shaderNames.findOrInsert(key.c_str(), nextMaterial_);
      materialNames_.push_back(CharString(key.c_str()));
      currentMaterial_ = nextMaterial_++;
    }
    return {};
  }
  if (c == 's') {
    const std::string rest(line.substr(1));
    char *end = nullptr;
    const long g = std::strtol(rest.c_str(), &end, 10);
    if (end != rest.c_str()) {
      smoothingGroup_ = static_cast<int32_t>(g);
    } else {
      const std::string_view w = word(line.substr(1));
      if (w.empty() || w.substr(0, 3) == "off")
        smoothingGroup_ = 0;
    }
    return {};
  }
  if (c == 'f')
    return parseFace(line.substr(1), lineNumber);
  return {};
}

void ObjInterface::parseColors(std::string_view rest, int32_t lineNumber) {
  if (colors_.empty() && !rest.empty() && progress_)
    progress_->print(kLevelInfo, "Detected ZBrush MRGB data");
  int entries = 0;
  // Entries of eight hex digits; one cut short by the line end is dropped.
  while (rest.size() >= 8) {
    if (entries == kMaxColorsPerLine) {
      if (progress_)
        progress_->print(kLevelWarning, "ZBrush MRGB data too long at line %d - truncated to %d entries !",
                         lineNumber, kMaxColorsPerLine);
      return;
    }
    float rgb[3];
    for (int k = 0; k < 3; ++k) {
      int value = 0;
      for (int d = 0; d < 2; ++d) {
        const int h = hexDigit(rest[size_t(2 + 2 * k + d)]);
        if (h < 0)
          break;
        value = value * 16 + h;
      }
      rgb[k] = float(value) * 0.003921569f;
    }
    colors_.push_back(Vector{rgb[0], rgb[1], rgb[2]});
    rest.remove_prefix(8);
    ++entries;
  }
}

ErrorCode ObjInterface::parseFace(std::string_view s, int32_t lineNumber) {
  if (!positionSeen_)
    return ErrorCode(kContext, 2, "No vertices defined for face at line %i", lineNumber);
  if (s.empty())
    return ErrorCode(kContext, 2, "No vertex info for face at line %i", lineNumber);
  corners_.clear();
  size_t i = 0;
  const auto blanks = [&] {
    while (i < s.size() && isBlank(s[i]))
      ++i;
  };
  const auto number = [&](bool &any) {
    bool negative = false;
    if (i < s.size() && s[i] == '-') {
      negative = true;
      ++i;
    }
    int64_t v = 0;
    any = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      v = std::min<int64_t>(v * 10 + (s[i++] - '0'), INT32_MAX);
      any = true;
    }
    return negative ? -v : v;
  };
  while (true) {
    blanks();
    const size_t start = i;
    int64_t v = 0, t = 0, n = 0;
    bool any = false;
    if (i < s.size() && s[i] == '/') {
      // Corner without a vertex value: the "/" is the texture separator.
    } else {
      v = number(any);
      blanks();
    }
    for (int64_t *slot : {&t, &n}) {
      if (i < s.size() && s[i] == '/') {
        // Nothing between this "/" and the next "/", a blank or the line
        // end is no index ("1//3", "2/2/ 4/4/").
        ++i;
        if (i < s.size() && s[i] != '/' && !isBlank(s[i]))
          *slot = number(any);
        blanks();
      }
    }
    if (i == start) {
      // A character that starts no corner (a trailing comment, say) ends
      // the list; only the end of the line is a corner of its own.
      if (i < s.size())
        break;
      if (corners_.empty())
        corners_.push_back(Corner{-1, 0, 0});
      break;
    }
    // Convert; every index must name an element defined so far.
    const auto resolve = [&](int64_t value, size_t defined, bool zeroIsFirst, int32_t &out) {
      int64_t index = value > 0 ? value - 1 : value < 0 ? int64_t(defined) + value : (zeroIsFirst ? 0 : -1);
      out = static_cast<int32_t>(index);
      return index >= 0 && index < int64_t(defined);
    };
    Corner c{};
    if (!resolve(v, positions_.size(), false, c.v))
      return ErrorCode(kContext, 2, "Invalid vertex index %lld for face at line %i", static_cast<long long>(v), lineNumber);
    if (hasTexture_ && !resolve(t, textureVertices_.size(), true, c.t))
      return ErrorCode(kContext, 2, "Invalid texture index %lld for face at line %i", static_cast<long long>(t), lineNumber);
    if (hasNormals_ && !resolve(n, normals_.size(), true, c.n))
      return ErrorCode(kContext, 2, "Invalid normal index %lld for face at line %i", static_cast<long long>(n), lineNumber);
    corners_.push_back(c);
    if (i >= s.size())
      break;
  }
  if (corners_.size() < 3)
    return {};
  const size_t count = corners_.size();
  for (size_t k = 1; k + 1 < count; ++k) {
    const Corner &a = corners_[0];
    const Corner &b = (flipNormals_ & 4) ? corners_[k + 1] : corners_[k];
    const Corner &c = (flipNormals_ & 4) ? corners_[k] : corners_[k + 1];
    faces_.push_back(FaceIndices{{a.v, b.v, c.v}});
    if (hasTexture_)
      textureFaces_.push_back(FaceIndices{{a.t, b.t, c.t}});
    if (hasNormals_)
      normalFaces_.push_back(FaceIndices{{a.n, b.n, c.n}});
    if (hasMaterials_) {
      const int32_t bits = count == 3 ? 7 : 2 | (k == 1 ? 1 : 0) | (k == count - 2 ? 4 : 0);
      faceInfos_.push_back(ObjFaceInfo{smoothingGroup_, bits, currentMaterial_});
    }
  }
  return {};
}

void ObjInterface::dropNonFiniteFaces() {
  size_t kept = 0;
  for (size_t f = 0; f < faces_.size(); ++f) {
    const FaceIndices &t = faces_[f];
    if (!objFinite(positions_[size_t(t[0])]) || !objFinite(positions_[size_t(t[1])]) ||
        !objFinite(positions_[size_t(t[2])]))
      continue;
    faces_[kept] = t;
    if (hasTexture_)
      textureFaces_[kept] = textureFaces_[f];
    if (hasNormals_)
      normalFaces_[kept] = normalFaces_[f];
    if (hasMaterials_)
      faceInfos_[kept] = faceInfos_[f];
    ++kept;
  }
  faces_.resize(kept);
  if (hasTexture_)
    textureFaces_.resize(kept);
  if (hasNormals_)
    normalFaces_.resize(kept);
  if (hasMaterials_)
    faceInfos_.resize(kept);
}

void ObjInterface::computeNormals() {
  hasNormals_ = true;
  normals_.assign(positions_.size(), Vector{});
  normalFaces_.clear();
  if (progress_) {
    progress_->setProgressText("Calculating vertex normals");
    progress_->progressStart();
  }
  for (const FaceIndices &f : faces_) {
    normalFaces_.push_back(f);
    const Vector &a = positions_[size_t(f[0])], &b = positions_[size_t(f[1])], &c = positions_[size_t(f[2])];
    const float e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    const float e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
    const Vector cross{float(double(e1[1]) * e2[2] - double(e1[2]) * e2[1]),
                       float(double(e1[2]) * e2[0] - double(e1[0]) * e2[2]),
                       float(double(e1[0]) * e2[1] - double(e1[1]) * e2[0])};
    for (int k = 0; k < 3; ++k) {
      Vector &n = normals_[size_t(f[k])];
      n = {n.x + cross.x, n.y + cross.y, n.z + cross.z};
    }
  }
  // A position that no triangle uses keeps a zero normal.
  for (Vector &n : normals_) {
    const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (len > 0.0f) {
      const float r = 1.0f / len;
      n = {n.x * r, n.y * r, n.z * r};
    }
  }
  if (progress_)
    progress_->progressEnd();
}

void ObjInterface::buildPreview(int previewType) {
  PreviewTriangles preview;
  buildPreviewTriangles(positions_.data(), positions_.size(), faces_.data(), faces_.size(), previewType,
                        previewFaceLimit_, preview);
  previewVertices_ = std::move(preview.vertices);
  previewFaces_ = std::move(preview.faces);
}

uint16_t ObjInterface::colorChannelId() const {
  return static_cast<uint16_t>(kChMapVertexBase + mapChannel_ + (hasTexture_ ? 1 : 0));
}

float *ObjInterface::getVoxelBBox(float *buffer, int) {
  ReaderSupport::copyBox(buffer, bbox_);
  return buffer;
}

MeshVoxel *ObjInterface::getVoxel(int index, uint64_t *) {
  using namespace ReaderSupport;
  if (index < 0 || index >= getNumVoxels())
    return nullptr;
  MeshVoxel &voxel = voxels_[size_t(index)];
  VoxelBuilder build(voxel);
  voxel.freeData();
  voxel.reset();
  const uint32_t colorFlags = faces_.empty() ? kChannelPerParticle : kChannelPerVertex;
  if (index == 0) {
    // Over the reader's arrays, which live as long as the reader: no copy of the mesh.
    const uint16_t m = static_cast<uint16_t>(mapChannel_);
    build.shared(kChVertices, kChFaces, kChannelPerVertex, 12, positions_.size(), positions_.data());
    build.shared(kChFaces, 0, kChannelFaces, 12, faces_.size(), faces_.data());
    if (hasTexture_) {
      build.shared(uint16_t(kChMapVertexBase + m), uint16_t(kChMapFaceBase + m), kChannelPerVertex, 12,
              textureVertices_.size(), textureVertices_.data());
      build.shared(uint16_t(kChMapFaceBase + m), 0, kChannelFaces, 12, textureFaces_.size(), textureFaces_.data());
    }
    if (hasNormals_) {
      build.shared(kChNormals, kChNormalFaces, kChannelPerVertex, 12, normals_.size(), normals_.data());
      build.shared(kChNormalFaces, 0, kChannelFaces, 12, normalFaces_.size(), normalFaces_.data());
    }
    if (hasMaterials_)
      build.shared(kChFaceInfo, kChFaces, kChannelPerFace, 12, faceInfos_.size(), faceInfos_.data());
    if (!colors_.empty())
      build.shared(colorChannelId(), kChFaces, colorFlags, 12, colors_.size(), colors_.data());
  } else {
    build.shared(kChVertices, kChFaces, kChannelPerVertex, 12, previewVertices_.size(), previewVertices_.data());
    build.shared(kChFaces, 0, kChannelFaces, 12, previewFaces_.size(), previewFaces_.data());
    build.shared(kChNormals, kChNormalFaces, kChannelPerVertex, 12, 0, nullptr);
    DefaultMeshSetsData sets;
    if (hasTexture_)
      sets.createUVSetNames(1);
    if (hasMaterials_ && !materialNames_.empty())
      for (size_t i = 0; i < materialNames_.size(); ++i)
        sets.setShaderName(int(i), materialNames_[i].c_str());
    else
      sets.setDefaultShaderName();
    if (!colors_.empty())
      sets.addColorSetName("VertexColors");
    build.setsData(sets);
    if (!colors_.empty())
      build.copy(colorChannelId(), kChFaces, colorFlags, 12, colors_.size(), colors_.data());
    build.exportInfo(exportInfo_);
  }
  voxel.voxelIndex = index;
  return &voxel;
}

void ObjInterface::releaseVoxel(MeshVoxel *voxel, uint64_t *) { VoxelBuilder::release(voxel); }

bool ObjInterface::sniff(const uint8_t *head, size_t size) noexcept {
  return std::memchr(head, 0, size) == nullptr;
}

} // namespace ZnUtils
