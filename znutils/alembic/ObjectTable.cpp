/*
 * Walks an archive's object tree and records the objects of interest by path for later lookup.
 * registerObjects starts the recursive registerBelow, which hands matching objects to
 * registerNamedObject to fill their table entries. The table holds its entries by pointer and
 * deletes them in clear.
 */
#include "znutils/alembic/ObjectTable.h"

#include <algorithm>

#include "znutils/alembic/ObjectPath.h"
#include "znutils/alembic/archive/ICurves.h"
#include "znutils/alembic/archive/IPoints.h"
#include "znutils/alembic/archive/IPolyMesh.h"
#include "znutils/alembic/archive/ISubD.h"
#include "znutils/alembic/archive/IXform.h"

namespace ZnUtils {

using namespace ZnAbc;

const NamedObjectEntry *ObjectTable::find(const std::string &key) {
  NamedObjectEntry **found = map_.findValue(key.c_str());
  return found ? *found : nullptr;
}

NamedObjectEntry &ObjectTable::entry(const std::string &key) {
  // The reference lets the new entry be stored straight into the map. A key seen before returns
  // its existing entry, which registerNamedObject then overwrites.
  NamedObjectEntry *&slot = map_[key.c_str()];
  if (!slot)
    slot = new NamedObjectEntry();
  return *slot;
}

void ObjectTable::clear() {
  // The map holds plain pointers, so the entries must be deleted before it is cleared.
  for (auto it = map_.begin(); it != map_.end(); ++it)
    delete it.value();
  map_.clear();
}

void registerNamedObject(ObjectTable &table, const IObject &object) {
  NamedObjectEntry &entry = table.entry(normaliseObjectPath(object.getFullName()));
  entry.object = object;
  entry.ancestors.clear();
  // Parents are collected nearest first, hence the reversal afterwards.
  for (IObject p = object.getParent(); p.valid(); p = p.getParent())
    entry.ancestors.push_back(p);
  std::reverse(entry.ancestors.begin(), entry.ancestors.end());
}

namespace {

bool isRegistered(const IObject &object) {
  const MetaData &md = object.getHeader().getMetaData();
  if (IXform::matches(md))
    return object.getNumChildren() > 0;
  return IPolyMesh::matches(md) || ISubD::matches(md) || ICurves::matches(md) || IPoints::matches(md);
}

void registerBelow(ObjectTable &table, const IObject &object, ObjectChain &path, int maxDepth) {
  if (!object.valid())
    return;
  // The path holds only the ancestors, so its size is the object's depth, with 0 for the top. A
  // maxDepth of 3 allows depths 0 to 2.
  if (int(path.size()) >= maxDepth)
    throw Exception("object hierarchy deeper than " + std::to_string(maxDepth) + " levels");
  // An instance reference to one of its own ancestors would never end.
  for (const IObject &above : path)
    if (above.getPtr() == object.getPtr())
      throw Exception("object \"" + object.getFullName() + "\" contains itself");
  if (isRegistered(object))
    registerNamedObject(table, object);
  path.push_back(object);
  for (size_t i = 0; i < object.getNumChildren(); ++i)
    registerBelow(table, IObject(object, object.getChildHeader(i).getName()), path, maxDepth);
  // Undoes the push, so that the next sibling is checked against its own ancestors only.
  path.pop_back();
}

} // namespace

void registerObjects(ObjectTable &table, const IObject &top, int maxDepth) {
  ObjectChain path;
  registerBelow(table, top, path, maxDepth);
}

} // namespace ZnUtils
