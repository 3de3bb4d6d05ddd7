#include <cstring>

#include "znutils/alembic/archive/ErrorHandler.h"
#include "znutils/alembic/archive/detail/ReadCursor.h"
#include "znutils/alembic/archive/detail/Readers.h"

namespace ZnAbc::detail {

ObjectReader::ObjectReader(std::shared_ptr<ArchiveReader> archive, std::shared_ptr<ObjectReader> parent,
                           OgawaGroup group, ObjectHeader header, int depth)
    : archive_(std::move(archive)), parent_(std::move(parent)), group_(std::move(group)),
      header_(std::move(header)), depth_(depth) {
  const OgawaFile &f = archive_->file();
  if (group_.size() == 0) return;
  if (!group_.isData(group_.size() - 1))
    throw Exception("object \"" + header_.getFullName() + "\": its group does not end with the child headers");
  std::vector<uint8_t> bytes = f.readAll(f.childData(group_, group_.size() - 1, "child headers"));
  if (bytes.size() >= 32) {
    hasHashes_ = true;
    std::memcpy(propertiesHash_.bytes, bytes.data() + bytes.size() - 32, 16);
    std::memcpy(childrenHash_.bytes, bytes.data() + bytes.size() - 16, 16);
  }
  if (bytes.size() <= 32) return;
  const std::string &parentName = header_.getFullName();
  ReadCursor c(bytes.data(), bytes.size() - 32, "child headers");
  while (!c.atEnd()) {
    uint32_t nameLen = c.get<uint32_t>("name length");
    if (nameLen == 0) throw Exception("object \"" + parentName + "\" has a child with an empty name");
    std::string name = c.getString(nameLen, "child name");
    uint8_t mdIndex = c.get<uint8_t>("metadata index");
    MetaData md;
    if (mdIndex == 0xFF) {
      uint32_t mdLen = c.get<uint32_t>("metadata length");
      md = MetaData::parse(c.getString(mdLen, "metadata"));
    } else {
      md = archive_->indexedMetaData(mdIndex);
    }
    if (name.find('/') != std::string::npos)
      throw Exception("object \"" + parentName + "\" has a child name containing '/': \"" + name + "\"");
    if (!byName_.emplace(name, children_.size()).second)
      throw Exception("object \"" + parentName + "\" has two children named \"" + name + "\"");
    std::string full = parentName == "/" ? "/" + name : parentName + "/" + name;
    children_.emplace_back(std::move(name), std::move(full), std::move(md));
  }
  if (children_.size() + 2 > group_.size())
    throw Exception("object \"" + parentName + "\" lists " + std::to_string(children_.size()) +
                    " children but its group holds " + std::to_string(group_.size()) + " entries");
  childCache_.resize(children_.size());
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

std::shared_ptr<ObjectReader> ObjectReader::child(size_t i) {
  const ObjectHeader &h = childHeader(i);
  std::lock_guard<std::mutex> lock(mutex_);
  if (auto c = childCache_[i].lock()) return c;
  if (depth_ + 1 > kMaxObjectDepth)
    throw Exception("object \"" + h.getFullName() + "\" is nested deeper than " + std::to_string(kMaxObjectDepth));
  OgawaGroup g = archive_->file().childGroup(group_, i + 1, "child object");
  for (const ObjectReader *a = this; a; a = a->parent_.get())
    if (g.offset != 0 && a->group_.offset == g.offset)
      throw Exception("object \"" + h.getFullName() + "\" refers back to its ancestor \"" +
                      a->header_.getFullName() + "\"");
  auto c = std::make_shared<ObjectReader>(archive_, shared_from_this(), std::move(g), h, depth_ + 1);
  childCache_[i] = c;
  return c;
}

std::shared_ptr<CompoundReader> ObjectReader::properties() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (auto p = properties_.lock()) return p;
  if (!group_.isGroup(0))
    throw Exception("object \"" + header_.getFullName() + "\" has no property compound");
  OgawaGroup g = archive_->file().childGroup(group_, 0, "object properties");
  auto p = std::make_shared<CompoundReader>(archive_, shared_from_this(), nullptr, std::move(g),
                                            PropertyHeader("", kCompoundProperty, header_.getMetaData()), 0);
  properties_ = p;
  return p;
}

bool ObjectReader::propertiesHash(Digest &out) const {
  if (hasHashes_) out = propertiesHash_;
  return hasHashes_;
}

bool ObjectReader::childrenHash(Digest &out) const {
  if (hasHashes_) out = childrenHash_;
  return hasHashes_;
}

}  // namespace ZnAbc::detail
