/*
 * Merges the child objects that several archive layers define for one object, and opens children
 * and properties on demand. Construction reads the child headers of each layer in order; after
 * that the list is fixed, so the child cache can share its indices. Child readers and the property
 * compound are remembered weakly while they hold their parent strongly, which avoids a cycle of
 * ownership. One mutex guards both caches.
 */
#include <cstring>

#include "znutils/alembic/archive/ErrorHandler.h"
#include "znutils/alembic/archive/detail/ReadCursor.h"
#include "znutils/alembic/archive/detail/Readers.h"

namespace ZnAbc::detail {

// Keys of over are set last on a copy of base, so they win and the other keys of base stay.
MetaData mergeMetaData(const MetaData &base, const MetaData &over) {
  MetaData out = base;
  for (const auto &[k, v] : over) out.set(k, v);
  return out;
}

ObjectReader::ObjectReader(std::shared_ptr<ArchiveReader> archive, std::shared_ptr<ObjectReader> parent,
                           std::vector<LayerGroup> groups, ObjectHeader header, int depth)
    : archive_(std::move(archive)), parent_(std::move(parent)), groups_(std::move(groups)), header_(std::move(header)),
      depth_(depth) {
  for (size_t k = 0; k < groups_.size(); ++k) readLayer(k);
  childCache_.resize(children_.size());
}

// Reads one layer's group: entry 0 holds the properties, the last entry the child headers, and the
// child objects lie between. Layers must come in ascending order, since each one edits what the
// earlier ones left.
void ObjectReader::readLayer(size_t k) {
  const OgawaGroup &group = groups_[k].group;
  const OgawaFile &f = groups_[k].layer->file();
  const std::string &parentName = header_.getFullName();
  if (group.size() == 0) return;
  if (!group.isData(group.size() - 1))
    throw Exception("object \"" + parentName + "\": its group does not end with the child headers");
  std::vector<uint8_t> bytes = f.readAll(f.childData(group, group.size() - 1, "child headers"));
  // The block ends with two 16-byte digests, properties first. With several layers no single
  // stored digest describes the merged object, so none is reported.
  if (bytes.size() >= 32 && groups_.size() == 1) {
    hasHashes_ = true;
    std::memcpy(propertiesHash_.bytes, bytes.data() + bytes.size() - 32, 16);
    std::memcpy(childrenHash_.bytes, bytes.data() + bytes.size() - 16, 16);
  }
  if (bytes.size() <= 32) return;
  ReadCursor c(bytes.data(), bytes.size() - 32, "child headers");
  std::map<std::string, size_t> seen;  // names of this layer
  size_t index = 0;
  for (; !c.atEnd(); ++index) {
    uint32_t nameLen = c.get<uint32_t>("name length");
    if (nameLen == 0) throw Exception("object \"" + parentName + "\" has a child with an empty name");
    std::string name = c.getString(nameLen, "child name");
    uint8_t mdIndex = c.get<uint8_t>("metadata index");
    MetaData md;
    if (mdIndex == 0xFF) {
      uint32_t mdLen = c.get<uint32_t>("metadata length");
      md = MetaData::parse(c.getString(mdLen, "metadata"));
    } else {
      md = groups_[k].layer->indexedMetaData(mdIndex);
    }
    // A slash separates the names in a full name, so a child name with one would make paths
    // ambiguous.
    if (name.find('/') != std::string::npos)
      throw Exception("object \"" + parentName + "\" has a child name containing '/': \"" + name + "\"");
    if (!seen.emplace(name, index).second)
      throw Exception("object \"" + parentName + "\" has two children named \"" + name + "\"");
    auto it = byName_.find(name);
    if (it == byName_.end()) {
      if (k > 0 && md.get("prune") == "1") continue;
      std::string full = parentName == "/" ? "/" + name : parentName + "/" + name;
      byName_.emplace(name, children_.size());
      children_.emplace_back(std::move(name), std::move(full), std::move(md));
      placements_.push_back({{k, index}});
    } else if (md.get("prune") == "1") {
      size_t at = it->second;
      children_.erase(children_.begin() + static_cast<long>(at));
      placements_.erase(placements_.begin() + static_cast<long>(at));
      byName_.erase(it);
      // Closes the gap in the name index: after erasing position 1, the child at 2 is found at 1.
      for (auto &[n, i] : byName_)
        if (i > at) --i;
    } else {
      ObjectHeader &h = children_[it->second];
      bool replace = md.get("replace") == "1";
      h = ObjectHeader(h.getName(), h.getFullName(), replace ? md : mergeMetaData(h.getMetaData(), md));
      // Replacing drops the groups of earlier layers, so their properties and children no longer
      // show; merging keeps them and adds this one.
      if (replace) placements_[it->second].clear();
      placements_[it->second].push_back({k, index});
    }
  }
  // Besides the children the group holds the properties and the header block, so 3 children need
  // at least 5 entries.
  if (index + 2 > group.size())
    throw Exception("object \"" + parentName + "\" lists " + std::to_string(index) + " children but its group holds " +
                    std::to_string(group.size()) + " entries");
}

const ObjectHeader &ObjectReader::childHeader(size_t i) const {
  if (i >= children_.size())
    throw Exception("object \"" + header_.getFullName() + "\" has no child " + std::to_string(i));
  return children_[i];
}

const ObjectHeader *ObjectReader::childHeader(const std::string &name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : &children_[it->second];
}

std::shared_ptr<ObjectReader> ObjectReader::child(const std::string &name) {
  auto it = byName_.find(name);
  if (it == byName_.end())
    throw Exception("object \"" + header_.getFullName() + "\" has no child named \"" + name + "\"");
  return child(it->second);
}

// Compares layer and offset with this object and its ancestors. Without it a looping reference
// would be followed down to the depth limit.
bool ObjectReader::onPath(const LayerGroup &g) const {
  if (g.group.offset == 0) return false;
  for (const ObjectReader *a = this; a; a = a->parent_.get())
    for (const LayerGroup &mine : a->groups_)
      if (mine.layer == g.layer && mine.group.offset == g.group.offset) return true;
  return false;
}

// The lock is held while the child is built, so two threads asking for the same child get one
// reader. Once its last user lets go, the next call builds it again.
std::shared_ptr<ObjectReader> ObjectReader::child(size_t i) {
  const ObjectHeader &h = childHeader(i);
  std::lock_guard<std::mutex> lock(mutex_);
  if (auto c = childCache_[i].lock()) return c;
  if (depth_ + 1 > kMaxObjectDepth)
    throw Exception("object \"" + h.getFullName() + "\" is nested deeper than " + std::to_string(kMaxObjectDepth));
  std::vector<LayerGroup> groups;
  for (const auto &[k, index] : placements_[i]) {
    LayerGroup g{groups_[k].layer, groups_[k].layer->file().childGroup(groups_[k].group, index + 1, "child object")};
    if (onPath(g)) throw Exception("object \"" + h.getFullName() + "\" refers back to one of its ancestors");
    groups.push_back(std::move(g));
  }
  auto c = std::make_shared<ObjectReader>(archive_, shared_from_this(), std::move(groups), h, depth_ + 1);
  childCache_[i] = c;
  return c;
}

std::shared_ptr<CompoundReader> ObjectReader::properties() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (auto p = properties_.lock()) return p;
  std::vector<LayerGroup> groups;
  // Layers without a group at entry 0 add nothing here; an empty group still counts, so the
  // compound may have no properties.
  for (const LayerGroup &g : groups_)
    if (g.group.isGroup(0)) groups.push_back({g.layer, g.layer->file().childGroup(g.group, 0, "object properties")});
  if (groups.empty()) throw Exception("object \"" + header_.getFullName() + "\" has no property compound");
  auto p = std::make_shared<CompoundReader>(archive_, shared_from_this(), nullptr, std::move(groups),
                                            PropertyHeader("", kCompoundProperty, header_.getMetaData()), 0);
  properties_ = p;
  return p;
}

// Leaves out untouched and returns false when there is no digest to report.
bool ObjectReader::propertiesHash(Digest &out) const {
  if (hasHashes_) out = propertiesHash_;
  return hasHashes_;
}

bool ObjectReader::childrenHash(Digest &out) const {
  if (hasHashes_) out = childrenHash_;
  return hasHashes_;
}

}  // namespace ZnAbc::detail
