/*
 * Opens an archive and loads the tables its objects refer to by index. open() checks the root
 * layout and versions first, then reads time samplings, indexed metadata, the top group and the
 * archive metadata, and finally builds the top object once as a test; a failed check throws, so no
 * half-read reader is returned. Later, top() hands out the root object, built from this archive's
 * top group and those of its layers.
 */
#include <cstring>

#include "znutils/alembic/archive/ErrorHandler.h"
#include "znutils/alembic/archive/detail/ReadCursor.h"
#include "znutils/alembic/archive/detail/Readers.h"

namespace ZnAbc::detail {
namespace {

constexpr size_t kMaxIndexedMetaDataBytes = 65536;

// A block of another size yields the fallback; open() passes -1 and 0, both of which its version
// checks reject.
int32_t readInt32Block(const OgawaFile &file, const OgawaData &d, int32_t fallback) {
  if (d.size != 4) return fallback;
  int32_t v;
  file.read(d, 0, &v, 4);
  return v;
}

}  // namespace

std::shared_ptr<ArchiveReader> ArchiveReader::open(std::shared_ptr<ByteSource> source) {
  std::shared_ptr<ArchiveReader> a(new ArchiveReader(std::move(source)));
  const OgawaFile &f = a->file_;
  OgawaGroup root = f.root();
  // Fixes the kind of children 0 to 5 before they are read by position; further children are
  // tolerated.
  if (root.size() < 6 || !root.isData(0) || !root.isData(1) || !root.isGroup(2) || !root.isData(3) ||
      !root.isData(4) || !root.isData(5))
    throw Exception("\"" + f.name() + "\": invalid Alembic file (archive root group has the wrong layout)");

  int32_t formatVersion = readInt32Block(f, f.childData(root, 0, "format version"), -1);
  if (formatVersion != 0)
    throw Exception("\"" + f.name() + "\": unsupported file version " + std::to_string(formatVersion));
  a->libraryVersion_ = readInt32Block(f, f.childData(root, 1, "library version"), 0);
  if (a->libraryVersion_ < 9999)
    throw Exception("\"" + f.name() + "\": unsupported Alembic version " + std::to_string(a->libraryVersion_));

  // Time samplings and their max sample counts.
  std::vector<uint8_t> ts = f.readAll(f.childData(root, 4, "time samplings"));
  ReadCursor c(ts.data(), ts.size(), "time samplings");
  while (!c.atEnd()) {
    // The fixed part is 4 + 8 + 4 = 16 bytes, followed by 8 bytes per stored time, so an entry
    // with two times takes 32 bytes.
    c.need(16, "time sampling entry");
    uint32_t maxSample = c.get<uint32_t>("max samples");
    double tpc = c.get<double>("time per cycle");
    uint32_t n = c.get<uint32_t>("stored time count");
    if (n < 1) throw Exception("time sampling " + std::to_string(a->timeSamplings_.size()) + " has no stored times");
    // Checked before the vector is sized from n, which comes straight from the file.
    c.need(static_cast<size_t>(n) * 8, "stored times");
    std::vector<chrono_t> times(n);
    std::memcpy(times.data(), c.pos(), static_cast<size_t>(n) * 8);
    // Called only to move the cursor past the bytes just copied; the string is dropped.
    c.getString(static_cast<size_t>(n) * 8, "stored times");
    a->timeSamplings_.push_back(std::make_shared<TimeSampling>(tpc, std::move(times)));
    // Pushed in step with timeSamplings_, so one index serves both tables.
    a->maxSamples_.push_back(maxSample);
  }

  // Indexed metadata: entry 0 is the empty metadata and is never stored.
  OgawaData md = f.childData(root, 5, "indexed metadata");
  if (md.size > kMaxIndexedMetaDataBytes)
    throw Exception("indexed metadata block of " + std::to_string(md.size) + " bytes exceeds 65536");
  std::vector<uint8_t> mdBytes = f.readAll(md);
  a->indexedMetaData_.emplace_back();
  ReadCursor mc(mdBytes.data(), mdBytes.size(), "indexed metadata");
  while (!mc.atEnd()) {
    uint8_t len = mc.get<uint8_t>("entry length");
    a->indexedMetaData_.push_back(MetaData::parse(mc.getString(len, "entry")));
  }

  a->topGroup_ = f.childGroup(root, 2, "top object");
  std::vector<uint8_t> archiveMd = f.readAll(f.childData(root, 3, "archive metadata"));
  a->metaData_ = MetaData::parse(std::string(archiveMd.begin(), archiveMd.end()));
  a->top();  // parse the top object now so that a broken one fails the open
  return a;
}

TimeSamplingPtr ArchiveReader::timeSampling(size_t i) const {
  if (i >= timeSamplings_.size())
    throw Exception("time sampling index " + std::to_string(i) + " is not in the archive's table of " +
                    std::to_string(timeSamplings_.size()));
  return timeSamplings_[i];
}

index_t ArchiveReader::maxNumSamples(size_t i) const {
  // An unknown index means no limit here, given as the largest signed 64-bit value, while
  // timeSampling() throws for it.
  return i < maxSamples_.size() ? maxSamples_[i] : index_t(0x7FFFFFFFFFFFFFFFll);
}

const MetaData &ArchiveReader::indexedMetaData(size_t i) const {
  if (i >= indexedMetaData_.size())
    throw Exception("metadata index " + std::to_string(i) + " is not in the archive's table of " +
                    std::to_string(indexedMetaData_.size()));
  return indexedMetaData_[i];
}

bool ArchiveReader::lostBytes() const {
  if (file_.source().lostBytes()) return true;
  for (const auto &layer : layers_)
    if (layer->lostBytes()) return true;
  return false;
}

// Builds the root object on demand and caches it without owning it, so callers share one object
// while any of them holds it, and it is rebuilt after the last one lets go. The mutex keeps two
// threads from building it at once.
std::shared_ptr<ObjectReader> ArchiveReader::top() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (auto t = top_.lock()) return t;
  // This archive's own group comes first, followed by the layers in the order of layers_.
  std::vector<LayerGroup> groups{{shared_from_this(), topGroup_}};
  for (const auto &layer : layers_) groups.push_back({layer, layer->topGroup_});
  auto t = std::make_shared<ObjectReader>(shared_from_this(), nullptr, std::move(groups),
                                          ObjectHeader("ABC", "/", metaData_), 0);
  top_ = t;
  return t;
}

}  // namespace ZnAbc::detail
