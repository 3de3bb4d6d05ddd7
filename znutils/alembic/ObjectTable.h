#pragma once
// The object table of one opened archive: every transform with children and
// every polygon mesh, subdivision surface, curves and points object, keyed by
// its normalised full path, with the chain of its ancestors. A requested
// object path is looked up here; a path that is not in the table names no
// object the file converts from.

#include <string>

#include "znutils/alembic/AlembicVoxel.h"
#include "znutils/core/HashMap.h"

namespace ZnUtils {

/// What the object table stores for one object.
struct NamedObjectEntry {
  ZnAbc::IObject object;
  ObjectChain ancestors; ///< the top object first, the object itself not included
};

/// Normalised path -> entry; owns its entries and key copies.
class ObjectTable {
public:
  ObjectTable() : map_(10, 0.8f, 0.25f) {}
  ~ObjectTable() { clear(); }
  ObjectTable(const ObjectTable &) = delete;
  ObjectTable &operator=(const ObjectTable &) = delete;

  /// The entry under a normalised path, or null.
  const NamedObjectEntry *find(const std::string &key);
  /// The entry under key, made empty when absent.
  NamedObjectEntry &entry(const std::string &key);
  /// Deletes every entry; the table keeps its first size and factors.
  void clear();
  uint32_t size() const noexcept { return map_.getCount(); }

private:
  HashMap<const char *, NamedObjectEntry *> map_;
};

/// Enters one object under the normalised form of its full name (the
/// instanced one for an instance), with its ancestors, the top object first.
void registerNamedObject(ObjectTable &table, const ZnAbc::IObject &object);

/// Registers, depth first and in child order, every transform with at least
/// one child and every object of the four geometry kinds, from `top` down.
/// Throws ZnAbc::Exception for an object that contains itself (an instance
/// of one of its ancestors) or a hierarchy of maxDepth levels or more.
void registerObjects(ObjectTable &table, const ZnAbc::IObject &top, int maxDepth);

} // namespace ZnUtils
