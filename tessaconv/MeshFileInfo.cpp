/*
 * Prints a readable report on a mesh source: voxel and primitive counts, objects, channels,
 * texture sets and bounding boxes. printMeshFileInfo chooses the frames and hands each to one
 * InfoReport, which reads all voxels of the frame before printing what they showed. Preview voxels
 * supply the descriptive channels, while full geometry voxels supply the totals, channel flags and
 * boxes. A voxel that fails to load is counted and reported as a warning, the report carries on,
 * and the call returns an error at the end.
 */
#include "tessaconv/MeshFileInfo.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "tessaconv/SplitGeometry.h"
#include "tessaconv/VoxelLoadError.h"
#include "znutils/core/CLocale.h"
#include "znutils/core/Format.h"
#include "znutils/core/ProgressCallback.h"
#include "znutils/core/TextTools.h"
#include "znutils/meshfile/MeshInterface.h"
#include "znutils/meshfile/MeshObjectInfo.h"
#include "znutils/meshfile/MeshSetsData.h"
#include "znutils/meshfile/MeshVoxel.h"

using ZnUtils::ErrorCode;
using ZnUtils::MeshBBox;
using ZnUtils::MeshChannel;
using ZnUtils::MeshVoxel;

int countMapChannels(const std::bitset<100> &channels) { return static_cast<int>(channels.count()); }

namespace {

// Applies to the single attribute text under the channel list; the per-object listing keeps the
// full text.
constexpr size_t kShownAttributeLength = 100;

/// Channel kinds reported under "Channels:", in the order printed.
struct ChannelName {
  uint16_t id;
  const char *name;
};
// The ids index InfoReport::seen_, so a new row needs an id that fits that array and a matching
// test in readGeometry, or it never prints.
constexpr ChannelName kReported[] = {
    {0, "Vertices"},
    {1, "Faces"},
    {7, "Vertex velocity"},
    {3, "Voxel info"},
    {4, "Vertex normals"},
    {5, "Normals faces"},
    {6, "Face info"},
    {10, "Point cloud info"},
    {100, "Point cloud geometry"},
};

// The text need not be terminated: the search for a zero byte stops at the end of the channel's
// data. A channel without data gives an empty string.
std::string channelText(const MeshChannel &c) {
  if (!c.data)
    return {};
  const char *p = static_cast<const char *>(c.data);
  return std::string(p, strnlen(p, static_cast<size_t>(c.dataSize())));
}

std::string thousands(uint64_t v) {
  char buffer[32];
  return ZnUtils::formatThousands(static_cast<int64_t>(v), buffer);
}

void printBox(const char *indent, const char *label, const MeshBBox &b) {
  std::printf("%s%s[%.3f, %.3f, %.3f] - [%.3f, %.3f, %.3f]\n", indent, label, b.pmin[0], b.pmin[1], b.pmin[2],
              b.pmax[0], b.pmax[1], b.pmax[2]);
}

/// The state of the whole report; flags and names accumulate over frames.
class InfoReport {
public:
  // With several frames each gets its own heading, so the lines below it are indented two spaces
  // further.
  InfoReport(ZnUtils::MeshInterface *source, const ConversionOptions &options)
      : source_(source), options_(options), indent_(source->getNumFrames() > 1 ? "    " : "  ") {}

  void frame(int index);
  int damagedVoxels() const { return damaged_; }

private:
  struct Totals {
    uint64_t triangles = 0, hairs = 0, particles = 0;
  };

  void readVoxels(Totals &totals, Totals &preview, int &instances, MeshBBox &voxelBox, MeshBBox &vertexBox,
                  ZnUtils::DefaultMeshSetsData &sets);
  void readPreview(MeshVoxel *voxel, ZnUtils::DefaultMeshSetsData &sets);
  void readGeometry(int index, MeshVoxel *voxel, uint32_t flags, MeshBBox &vertexBox);
  void printObjects();
  void printChannels();
  void printMapChannels(ZnUtils::DefaultMeshSetsData &sets);
  void printSets(ZnUtils::DefaultMeshSetsData &sets);

  ZnUtils::MeshInterface *source_;
  const ConversionOptions &options_;
  const char *indent_;
  // One slot more than a hundred, because channel id 100 is used as an index.
  bool seen_[101] = {};
  bool exporter_ = false, setsSeen_ = false, objects_ = false, userAttributes_ = false;
  bool setsValid_ = false;
  std::bitset<100> mapVertexChannels_, mapFaceChannels_;
  std::string exportText_, userText_;
  // Full attribute text by voxel index; printObjects looks it up by an object's first voxel.
  std::unordered_map<int32_t, std::string> userByVoxel_;
  ZnUtils::MeshObjectInfoTable objectTable_;
  int frame_ = 0;
  int damaged_ = 0;
};

// Gathers the descriptive channels of a preview voxel. When several voxels carry the same channel,
// the last one read wins, which is why the sets and the object table are emptied before each load.
void InfoReport::readPreview(MeshVoxel *voxel, ZnUtils::DefaultMeshSetsData &sets) {
  for (int32_t c = 0; c < voxel->numChannels; ++c) {
    const MeshChannel &ch = voxel->channels[c];
    if (ch.channelId == ZnUtils::kChSetsData) {
      setsSeen_ = true;
      sets.clear();
      // load returns an error that tests true on failure, hence the negation. A broken channel
      // still counts as seen, so the report can call it broken.
      setsValid_ = !sets.load(ch.data, ch.data ? ch.dataSize() : 0);
    } else if (ch.channelId == ZnUtils::kChMeshObjects) {
      // Set even if the table then fails to load: it records that the channel is there, not that
      // it is usable.
      objects_ = true;
      objectTable_ = ZnUtils::MeshObjectInfoTable();
      (void)objectTable_.load(ch.data, ch.data ? ch.dataSize() : 0);
    } else if (ch.channelId == ZnUtils::kChExportInfo) {
      exporter_ = true;
      exportText_ = channelText(ch);
    }
  }
}

// Notes which channels a geometry voxel has, then widens the vertex box if it is a mesh. Hair and
// particle voxels add to the flags but not to that box.
void InfoReport::readGeometry(int index, MeshVoxel *voxel, uint32_t flags, MeshBBox &vertexBox) {
  for (int32_t c = 0; c < voxel->numChannels; ++c) {
    const MeshChannel &ch = voxel->channels[c];
    const uint16_t id = ch.channelId;
    // Each map range spans 100 ids, matching the bitsets' size, so the difference from the base is
    // always a valid bit.
    if (id >= ZnUtils::kChMapVertexBase && id < ZnUtils::kChMapVertexBase + 100)
      mapVertexChannels_.set(id - ZnUtils::kChMapVertexBase);
    else if (id >= ZnUtils::kChMapFaceBase && id < ZnUtils::kChMapFaceBase + 100)
      mapFaceChannels_.set(id - ZnUtils::kChMapFaceBase);
    else if (id == 0 || id == 1 || id == 3 || id == 4 || id == 5 || id == 6 || id == 7 || id == 10 || id == 100)
      seen_[id] = true;
    else if (id == ZnUtils::kChUserAttributes && ch.numElements > 0) {
      userText_ = channelText(ch);
      // The full text is kept before the shortening below, and only once an object channel has
      // been read. Preview voxels therefore have to come before the geometry for the per-object
      // listing to have its attributes.
      if (objects_)
        userByVoxel_[index] = userText_;
      // A text of 130 characters becomes its first 100 plus three dots. Each voxel with attributes
      // overwrites this text, so the last one is shown.
      if (userText_.size() > kShownAttributeLength)
        userText_ = userText_.substr(0, kShownAttributeLength) + "...";
      userAttributes_ = true;
    }
  }
  if (!(flags & ZnUtils::kVoxelMesh))
    return;
  const MeshChannel *v = ZnUtils::Split::usableChannel(voxel, ZnUtils::kChVertices, 12);
  const MeshChannel *f = ZnUtils::Split::usableChannel(voxel, ZnUtils::kChFaces, 12);
  if (!v || !f)
    return;
  // Walks the faces rather than the vertex list, so a vertex that no face uses does not widen the
  // box. Corners whose index yields no vertex are passed over.
  for (uint32_t t = 0; t < f->numElements; ++t) {
    const uint8_t *tri = ZnUtils::Split::element(f, t);
    for (int k = 0; k < 3; ++k)
      if (const uint8_t *p = ZnUtils::Split::element(v, ZnUtils::Split::loadIndex(tri, k))) {
        float q[3];
        ZnUtils::Split::loadVec3(p, q);
        vertexBox.extend(q);
      }
  }
}

// Reads the current frame once, sorting each voxel into preview, instance or geometry. Nothing is
// kept of a voxel after its turn but the sums, flags, texts and boxes, so each can be released
// before the next is loaded.
void InfoReport::readVoxels(Totals &totals, Totals &preview, int &instances, MeshBBox &voxelBox, MeshBBox &vertexBox,
                            ZnUtils::DefaultMeshSetsData &sets) {
  using Clock = std::chrono::steady_clock;
  const int n = source_->getNumVoxels();
  std::printf("%sReading voxels...", indent_);
  std::fflush(stdout);
  auto last = Clock::now();
  for (int i = 0; i < n; ++i) {
    const uint32_t flags = source_->getVoxelFlags(i);
    MeshVoxel *voxel = source_->getVoxel(i, nullptr);
    if (!voxel) {
      // The report goes on; damage is named and the run fails.
      if (const ErrorCode err = voxelLoadError(*source_, i)) {
        // Only a missing voxel that comes with a load error counts as damaged; one without an
        // error is passed over silently.
        ++damaged_;
        if (options_.progress)
          options_.progress->warning("Frame %i, %s\n", frame_, err.getText().c_str());
      }
      continue;
    }
    // At most about five progress updates a second, so that printing does not slow down the
    // reading of many small voxels.
    if (Clock::now() - last > std::chrono::milliseconds(200)) {
      last = Clock::now();
      // Divides by n - 1 so that the last voxel shows 100%: with 5 voxels, index 2 gives 50%. A
      // single voxel would divide by zero and is given 100% directly.
      const double percent = n > 1 ? 100.0 * i / (n - 1) : 100.0;
      std::printf("\r%sReading voxels... %.2f%%", indent_, percent);
      if (totals.triangles)
        std::printf(" (%s triangles)", thousands(totals.triangles).c_str());
      if (totals.hairs)
        std::printf(" (%s hairs)", thousands(totals.hairs).c_str());
      if (totals.particles)
        std::printf(" (%s particles)", thousands(totals.particles).c_str());
      std::fflush(stdout);
    }
    // Tested first, so a voxel flagged as preview never reaches the totals or the boxes, whatever
    // other flags it has. Otherwise its simplified geometry would be counted on top of the real
    // one.
    if (flags & ZnUtils::kVoxelPreview) {
      preview.triangles += voxel->getNumFaces();
      preview.hairs += voxel->getNumHairStrands();
      preview.particles += voxel->getNumParticles();
      readPreview(voxel, sets);
    } else if (flags & ZnUtils::kVoxelInstance) {
      int32_t sourceIndex = -1;
      // An instance voxel without a readable source is left out of the count.
      if (voxel->getInstanceSource(&sourceIndex))
        ++instances;
    } else {
      totals.triangles += voxel->getNumFaces();
      totals.hairs += voxel->getNumHairStrands();
      totals.particles += voxel->getNumParticles();
      readGeometry(i, voxel, flags, vertexBox);
      float b[6];
      source_->getVoxelBBox(b, i);
      // Uses the box the source states for the voxel, not one computed from vertices, so the
      // report can show both side by side.
      voxelBox.extend(MeshBBox::fromFloats(b));
    }
    source_->releaseVoxel(voxel, nullptr);
  }
  // The carriage return and trailing blanks write over the progress text.
  std::printf("\r%sReading voxels... done                            \n", indent_);
}

// Without objects the total is printed only if the per-object listing was asked for, so that a
// request always gets an answer.
void InfoReport::printObjects() {
  const int n = objects_ ? objectTable_.getNumObjects() : 0;
  if (n > 0 || options_.perObject)
    std::printf("%sTotal number of objects: %d\n", indent_, n);
  if (n <= 0 || !options_.perObject)
    return;
  std::printf("%sObjects:\n", indent_);
  for (int k = 0; k < n; ++k) {
    const ZnUtils::MeshObjectInfo &o = objectTable_.getObject(k);
    std::printf("%s  Name: %s\n", indent_, o.name.c_str());
    std::printf("%s    ID: %d\n", indent_, o.id);
    // voxelEnd is one past the last voxel: first 4 and end 5 print index 4, while first 4 and end
    // 7 print 4-6.
    if (o.voxelEnd - o.voxelFirst == 1)
      std::printf("%s    Voxel index: %d\n", indent_, o.voxelFirst);
    else
      std::printf("%s    Voxel indices: %d-%d\n", indent_, o.voxelFirst, o.voxelEnd - 1);
    std::printf("%s    Number of vertices: %d\n", indent_, o.numVertices);
    auto user = userByVoxel_.find(o.voxelFirst);
    if (user == userByVoxel_.end())
      continue;
    ZnUtils::Table<ZnUtils::CharString> pieces;
    if (ZnUtils::splitString(user->second.c_str(), ';', pieces) > 0) {
      std::printf("%s    User attributes:\n", indent_);
      for (const ZnUtils::CharString &piece : pieces)
        std::printf("%s      %s;\n", indent_, piece.c_str());
    }
  }
}

void InfoReport::printChannels() {
  std::printf("%sChannels:\n", indent_);
  for (const ChannelName &c : kReported)
    if (seen_[c.id])
      std::printf("  %s%s\n", indent_, c.name);
  if (userAttributes_) {
    // With the per-object listing the texts belong under their objects, so only the channel's
    // presence is noted here.
    if (objects_ && options_.perObject)
      std::printf("  %sUser Attributes\n", indent_);
    else
      std::printf("  %sUser Attributes: '%s'\n", indent_, userText_.c_str());
  }
  if (setsSeen_)
    std::printf("  %sMaya info channel (data is %s)\n", indent_, setsValid_ ? "valid" : "broken");
  if (objects_)
    std::printf("  %sObject info channel\n", indent_);
}

// Lists the texture channels in rising order and pairs them with set names by position, not by
// channel number: the UV sets come first, then the color sets.
void InfoReport::printMapChannels(ZnUtils::DefaultMeshSetsData &sets) {
  const int count = countMapChannels(mapVertexChannels_);
  if (count <= 0)
    return;
  std::printf("  %sNumber of texture channels: %i\n", indent_, count);
  std::printf("  %sTexture channels list: ", indent_);
  const int uvSets = sets.getNumSets(ZnUtils::kSetUV);
  const int colorSets = sets.getNumSets(ZnUtils::kSetColor);
  int j = 0;
  for (int k = 0; k < 100; ++k) {
    if (!mapVertexChannels_.test(static_cast<size_t>(k)))
      continue;
    std::printf("%s%i", j ? ", " : "", k);
    const char *name = nullptr;
    // j counts the channels present so far. With channels 1, 3 and 5, two UV sets and one color
    // set, channel 1 gets UV set 0, channel 3 UV set 1 and channel 5 color set 0. Channels beyond
    // both lists print without a name.
    if (j < uvSets)
      name = sets.getSetName(ZnUtils::kSetUV, j);
    else if (j - uvSets < colorSets)
      name = sets.getSetName(ZnUtils::kSetColor, j - uvSets);
    if (name)
      std::printf(" - '%s'", name);
    ++j;
  }
  std::printf("\n");
}

void InfoReport::printSets(ZnUtils::DefaultMeshSetsData &sets) {
  if (!setsValid_)
    return;
  const char *words[3] = {"UV", "Color", "Shader"};
  // The loop number is both the set type and the index into words, so the order of the words has
  // to follow the type numbers.
  for (int type = 0; type < 3; ++type) {
    const int n = sets.getNumSets(type);
    std::printf("  %s%s sets: %i", indent_, words[type], n);
    if (n > 0) {
      std::printf(" (");
      for (int k = 0; k < n; ++k) {
        const char *name = sets.getSetName(type, k);
        std::printf("%s'%s'", k ? ", " : "", name ? name : "");
      }
      std::printf(")");
    }
    std::printf("\n");
  }
}

// Selecting the frame must come before any voxel query. All voxels are read before the details are
// printed, because the exporter text, objects and channel list are known only afterwards.
void InfoReport::frame(int index) {
  frame_ = index;
  if (source_->getNumFrames() > 1)
    std::printf("  Frame %i\n", index);
  source_->setCurrentFrame(static_cast<float>(index));
  std::printf("%sNumber of voxels: %i\n", indent_, source_->getNumVoxels());
  Totals totals, preview;
  int instances = 0;
  MeshBBox voxelBox, vertexBox;
  ZnUtils::DefaultMeshSetsData sets;
  readVoxels(totals, preview, instances, voxelBox, vertexBox, sets);

  if (exporter_) {
    ZnUtils::Table<ZnUtils::CharString> pieces;
    ZnUtils::splitString(exportText_.c_str(), ';', pieces); // empty pieces are skipped
    for (const ZnUtils::CharString &piece : pieces)
      std::printf("%s%s\n", indent_, piece.c_str());
  }
  printObjects();
  struct Total {
    uint64_t all, shown;
    const char *word, *previewWord;
  };
  const Total rows[3] = {{totals.triangles, preview.triangles, "triangles", "Preview triangles"},
                         {totals.hairs, preview.hairs, "hairs", "Preview hairs"},
                         {totals.particles, preview.particles, "particles", "Preview particles"}};
  // A preview count is shown only beside a real total; a kind found in preview voxels alone prints
  // nothing.
  for (const Total &t : rows)
    if (t.all) {
      std::printf("%sTotal number of %s: ", indent_, t.word);
      std::printf("%s\n", thousands(t.all).c_str());
      std::printf("%s%s: %llu\n", indent_, t.previewWord, static_cast<unsigned long long>(t.shown));
    }
  if (instances)
    std::printf("%sInstance voxels: %i\n", indent_, instances);
  printChannels();
  printMapChannels(sets);
  // Three boxes from different origins: the source's own, the union of the stated voxel boxes, and
  // the vertices used by faces. Differences between them show where stated bounds and geometry
  // disagree.
  printBox(indent_, "File bounding box:     ", source_->computeBBox());
  printBox(indent_, "Voxels bounding box:   ", voxelBox);
  printBox(indent_, "Vertices bounding box: ", vertexBox);
  printSets(sets);
}

} // namespace

ErrorCode printMeshFileInfo(ZnUtils::MeshInterface *source, const ConversionOptions &options) {
  // The report's numbers are read by scripts: a "." whatever locale the
  // calling process has taken.
  const ZnUtils::CLocaleScope numbers;
  const int frames = source->getNumFrames();
  std::printf("Information for \"%s\"\n", options.inputFile ? options.inputFile : "");
  std::printf("  Number of frames: %i\n", frames);
  int first = 0, end = frames;
  if (options.frameGiven) {
    // A given frame limits the report to that one, with the fraction cut off: 3.7 reports frame 3.
    first = static_cast<int>(std::trunc(options.frame));
    end = first + 1;
    if (first >= frames) {
      std::fflush(stdout);
      return ErrorCode(nullptr, -3, "Invalid frame index (%i)", first);
    }
  }
  // One report serves all frames, so the damage count tested after the loop covers the whole run.
  InfoReport report(source, options);
  for (int f = first; f < end; ++f)
    report.frame(f);
  std::fflush(stdout);
  if (report.damagedVoxels())
    return ErrorCode(nullptr, -3, "%i damaged voxel(s) in \"%s\"", report.damagedVoxels(),
                     options.inputFile ? options.inputFile : "");
  return {};
}
