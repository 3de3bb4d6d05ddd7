/*
 * Builds the merged view of a compound property from one group per archive layer, and opens its
 * children. The constructor parses the header block of each layer in turn, and a later layer may
 * add, override, merge or prune what earlier ones defined. Records, their placements (layer and
 * entry index) and the name index change together and must stay in step. compound() and simple()
 * use the placements to find the stored group and pass this reader on as the parent.
 */
#include "znutils/alembic/archive/ErrorHandler.h"
#include "znutils/alembic/archive/detail/ReadCursor.h"
#include "znutils/alembic/archive/detail/Readers.h"

namespace ZnAbc::detail {
namespace {

// Decodes one header; the info word decides which fields follow and how wide they are. For
// 0x0FF031A6 the type is 2 (array), the hint 1 (two-byte fields), the POD code 10 and the extent
// 3, a time sampling index follows, and metadata index 0xFF means the metadata is stored inline.
PropertyRecord parseRecord(ReadCursor &c, const ArchiveReader &archive) {
  PropertyRecord r;
  uint32_t info = c.get<uint32_t>("property info");
  unsigned type = info & 3u;
  unsigned hint = (info >> 2) & 3u;
  if (hint == 3) throw Exception("property header has an invalid size hint");
  unsigned width = 1u << hint;
  unsigned mdIndex = (info >> 20) & 0xFFu;
  DataType dataType;
  TimeSamplingPtr ts;
  if (type != 0) {
    unsigned pod = (info >> 4) & 0xFu;
    if (pod >= kNumPlainOldDataTypes) throw Exception("property header has POD code " + std::to_string(pod));
    unsigned extent = (info >> 12) & 0xFFu;
    if (extent == 0) throw Exception("property header has extent 0");
    dataType = DataType(static_cast<PlainOldDataType>(pod), static_cast<uint8_t>(extent));
    r.numSamples = c.getVar(width, "sample count");
    if (info & 0x200u) {
      r.firstChanged = c.getVar(width, "first changed index");
      r.lastChanged = c.getVar(width, "last changed index");
    } else if (info & 0x800u) {
      r.firstChanged = 0;
      r.lastChanged = 0;
    } else {
      // With neither flag set, each sample after the first counts as changed and has a slot of its
      // own: 5 samples give 1 and 4.
      r.firstChanged = 1;
      r.lastChanged = r.numSamples - 1;
    }
    uint32_t tsIndex = (info & 0x100u) ? c.getVar(width, "time sampling index") : 0;
    ts = archive.timeSampling(tsIndex);
    if (ts->getTimeSamplingType().isAcyclic() && r.numSamples > ts->getNumStoredTimes())
      throw Exception("property header claims " + std::to_string(r.numSamples) + " samples on an acyclic time sampling of " +
                      std::to_string(ts->getNumStoredTimes()) + " times");
    r.scalarLike = (type & 1u) != 0;
  }
  uint32_t nameLen = c.getVar(width, "name length");
  if (nameLen == 0) throw Exception("property header has an empty name");
  std::string name = c.getString(nameLen, "property name");
  MetaData md;
  if (mdIndex == 0xFF) {
    uint32_t mdLen = c.getVar(width, "metadata length");
    md = MetaData::parse(c.getString(mdLen, "property metadata"));
  } else {
    md = archive.indexedMetaData(mdIndex);
  }
  // Types 2 and 3 both become arrays; type 3 differs only in scalarLike, which its low bit sets.
  PropertyType kind = type == 0 ? kCompoundProperty : type == 1 ? kScalarProperty : kArrayProperty;
  r.header = PropertyHeader(std::move(name), kind, std::move(md), dataType, std::move(ts));
  return r;
}

}  // namespace

CompoundReader::CompoundReader(std::shared_ptr<ArchiveReader> archive, std::shared_ptr<ObjectReader> object,
                               std::shared_ptr<CompoundReader> parent, std::vector<LayerGroup> groups,
                               PropertyHeader header, int depth)
    : archive_(std::move(archive)), object_(std::move(object)), parent_(std::move(parent)),
      groups_(std::move(groups)), header_(std::move(header)), depth_(depth) {
  for (size_t k = 0; k < groups_.size(); ++k) readLayer(k);
}

// Merges layer k into the result of the layers before it, so layers must be read in ascending
// order. The index is the position in this layer's own group and advances for pruned properties
// too, because they still occupy an entry.
void CompoundReader::readLayer(size_t k) {
  const OgawaGroup &group = groups_[k].group;
  const OgawaFile &f = groups_[k].layer->file();
  if (group.size() == 0) return;
  if (!group.isData(group.size() - 1))
    throw Exception("compound property \"" + header_.getName() + "\": its group does not end with the property headers");
  std::vector<uint8_t> bytes = f.readAll(f.childData(group, group.size() - 1, "property headers"));
  ReadCursor c(bytes.data(), bytes.size(), "property headers");
  std::map<std::string, size_t> seen;  // names of this layer
  size_t index = 0;
  for (; !c.atEnd(); ++index) {
    PropertyRecord r = parseRecord(c, *groups_[k].layer);
    const std::string &name = r.header.getName();
    if (!seen.emplace(name, index).second)
      throw Exception("compound property \"" + header_.getName() + "\" has two properties named \"" + name + "\"");
    const MetaData &md = r.header.getMetaData();
    auto it = byName_.find(name);
    if (it == byName_.end()) {
      // Earlier layers hold nothing to prune, so the marker is dropped. In layer 0 such a property
      // is kept as an ordinary one.
      if (k > 0 && md.get("prune") == "1") continue;
      // Indexed before the move below, since name refers into r.
      byName_.emplace(name, records_.size());
      records_.push_back(std::move(r));
      placements_.push_back({{k, index}});
    } else if (md.get("prune") == "1") {
      size_t at = it->second;
      records_.erase(records_.begin() + static_cast<long>(at));
      placements_.erase(placements_.begin() + static_cast<long>(at));
      byName_.erase(it);
      // Entries behind the erased one moved down by one: with at 1, index 2 becomes 1.
      for (auto &[n, i] : byName_)
        if (i > at) --i;
    } else {
      size_t at = it->second;
      // Only two compounds can merge, and then both groups stay in the placements; otherwise the
      // new record takes over with a single placement.
      bool merge = r.header.isCompound() && records_[at].header.isCompound() && md.get("replace") != "1";
      if (merge) {
        const PropertyHeader &old = records_[at].header;
        records_[at].header = PropertyHeader(name, kCompoundProperty, mergeMetaData(old.getMetaData(), md));
        placements_[at].push_back({k, index});
      } else {
        records_[at] = std::move(r);
        placements_[at] = {{k, index}};
      }
    }
  }
  // The last entry is the header block, so 3 properties need at least 4 entries.
  if (index + 1 > group.size())
    throw Exception("compound property \"" + header_.getName() + "\" lists " + std::to_string(index) +
                    " properties but its group holds " + std::to_string(group.size()) + " entries");
}

const PropertyRecord &CompoundReader::record(size_t i) const {
  if (i >= records_.size())
    throw Exception("compound property \"" + header_.getName() + "\" has no property " + std::to_string(i));
  return records_[i];
}

const PropertyRecord *CompoundReader::record(const std::string &name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : &records_[it->second];
}

size_t CompoundReader::indexOf(const std::string &name) const {
  auto it = byName_.find(name);
  if (it == byName_.end())
    throw Exception("compound property \"" + header_.getName() + "\" has no property named \"" + name + "\"");
  return it->second;
}

// Tells whether the group is already open in this compound or one around it. Offsets are compared
// only within the same layer, since they mean nothing across files; the empty group at 0 has no
// children and cannot form a loop.
bool CompoundReader::onPath(const LayerGroup &g) const {
  if (g.group.offset == 0) return false;
  for (const CompoundReader *c = this; c; c = c->parent_.get())
    for (const LayerGroup &mine : c->groups_)
      if (mine.layer == g.layer && mine.group.offset == g.group.offset) return true;
  return false;
}

// Opens the child in each layer that contributes to it, so the new reader repeats the merge one
// level down. Nothing is cached: each call parses the headers again.
std::shared_ptr<CompoundReader> CompoundReader::compound(const std::string &name) {
  size_t i = indexOf(name);
  const PropertyRecord &r = records_[i];
  if (!r.header.isCompound()) throw Exception("property \"" + name + "\" is not a compound property");
  if (depth_ + 1 > kMaxCompoundDepth)
    throw Exception("compound property \"" + name + "\" is nested deeper than " + std::to_string(kMaxCompoundDepth));
  std::vector<LayerGroup> groups;
  for (const auto &[k, index] : placements_[i]) {
    LayerGroup g{groups_[k].layer, groups_[k].layer->file().childGroup(groups_[k].group, index, "compound property")};
    if (onPath(g)) throw Exception("compound property \"" + name + "\" refers back to an enclosing compound");
    groups.push_back(std::move(g));
  }
  return std::make_shared<CompoundReader>(archive_, object_, shared_from_this(), std::move(groups), r.header,
                                          depth_ + 1);
}

std::shared_ptr<PropertyReader> CompoundReader::simple(const std::string &name) {
  size_t i = indexOf(name);
  const PropertyRecord &r = records_[i];
  if (r.header.isCompound()) throw Exception("property \"" + name + "\" is a compound property");
  // A property that is not a compound has exactly one placement, in the layer that defined it
  // last.
  auto [k, index] = placements_[i].back();
  OgawaGroup g = groups_[k].layer->file().childGroup(groups_[k].group, index, "property");
  return std::make_shared<PropertyReader>(shared_from_this(), groups_[k].layer, std::move(g), r);
}

}  // namespace ZnAbc::detail
