/*
 * Keeps the parsed objects in a doubly linked list reached from its last element, plus two hash
 * indexes that point at the same objects. addObject is the way in: it either links a new object or
 * folds it into the one already holding its type and name, and mergeProgram feeds it a whole other
 * program. The index keys are built from an object's current type and name, so an indexed object
 * has to be unregistered before either changes and registered again afterwards, as renameObject
 * does.
 */
#include "znutils/znscene/parser/ProgramAST.h"

namespace ZnUtils {

ProgramAST::~ProgramAST() = default;

// The previous link is read before each release, as the object may be gone after it. The program
// deletes itself, so it must have been created with new and must not be touched afterwards.
void ProgramAST::release() {
  ObjectAST *object = lastObject;
  while (object) {
    ObjectAST *previous = object->previous;
    object->release();
    object = previous;
  }
  lastObject = nullptr;
  objectCount = 0;
  delete this;
}

// Type "Light" with name "Sun" gives "Light", a tab and "+Sun".
std::string ProgramAST::setKey(const CharString &type, const CharString &name) {
  std::string key;
  key.reserve(static_cast<size_t>(type.length() + name.length() + 2));
  key.append(type.c_str());
  key.push_back('\t');
  key.push_back(name.ptr() ? '+' : '-'); // a missing name differs from an empty one
  key.append(name.c_str());
  return key;
}

void ProgramAST::registerObject(ObjectAST *object) {
  objectSet_.emplace(setKey(object->type, object->name), object);
  if (object->name.ptr())
    nameIndex_.emplace(object->name.c_str(), object); // an existing name keeps its slot
}

// An entry goes only if it points at this very object: the name slot may belong to an object of
// another type that took the name first.
void ProgramAST::unregister(ObjectAST *object) {
  if (object->name.ptr()) {
    auto named = nameIndex_.find(object->name.c_str());
    if (named != nameIndex_.end() && named->second == object)
      nameIndex_.erase(named);
  }
  auto set = objectSet_.find(setKey(object->type, object->name));
  if (set != objectSet_.end() && set->second == object)
    objectSet_.erase(set);
}

// On a merge the passed object is released and objectCount stays as it was, so callers must go on
// with the returned pointer.
ObjectAST *ProgramAST::addObject(ObjectAST *object, double time0, double time1, std::vector<ObjectAST *> *merged) {
  auto found = objectSet_.find(setKey(object->type, object->name));
  if (found != objectSet_.end()) {
    ObjectAST *existing = found->second;
    existing->mergeFrom(*object, time0, time1);
    object->release();
    if (merged)
      merged->push_back(existing);
    return existing;
  }
  object->previous = lastObject;
  object->next = nullptr;
  if (lastObject)
    lastObject->next = object;
  lastObject = object;
  registerObject(object);
  ++objectCount;
  return object;
}

void ProgramAST::mergeProgram(ProgramAST &other, std::vector<ObjectAST *> &merged, std::vector<ObjectAST *> &added) {
  ObjectAST *object = other.lastObject;
  other.lastObject = nullptr;
  other.objectCount = 0;
  other.objectSet_.clear();
  other.nameIndex_.clear();
  while (object) {
    // Saved first because addObject overwrites the previous link or releases the object.
    ObjectAST *previous = object->previous;
    object->previous = object->next = nullptr;
    if (addObject(object, object->time0, object->time1, &merged) == object)
      added.push_back(object);
    object = previous;
  }
}

ObjectAST *ProgramAST::findObject(const char *name) const {
  if (!name)
    return nullptr;
  auto found = nameIndex_.find(name);
  return found == nameIndex_.end() ? nullptr : found->second;
}

ObjectAST *ProgramAST::findObject(const CharString &type, const CharString &name) const {
  auto found = objectSet_.find(setKey(type, name));
  return found == objectSet_.end() ? nullptr : found->second;
}

// Renaming an object to the name it already has succeeds, since the holder found is the object
// itself.
bool ProgramAST::renameObject(ObjectAST *object, const CharString &newName) {
  auto holder = objectSet_.find(setKey(object->type, newName));
  if (holder != objectSet_.end() && holder->second != object)
    return false;
  unregister(object);
  object->name = newName;
  registerObject(object);
  return true;
}

// Leaves references from other objects alone; ReferenceBinding::detachObject has to run before
// this. Unregistering comes first because it reads the type and name that the release may destroy.
void ProgramAST::removeObject(ObjectAST *object) {
  unregister(object);
  if (object->previous)
    object->previous->next = object->next;
  if (object->next)
    object->next->previous = object->previous;
  if (lastObject == object)
    lastObject = object->previous;
  object->previous = object->next = nullptr;
  object->release();
  --objectCount;
}

// Filled from the back, because the list is walked last to first; the test on i keeps writes
// inside the vector.
std::vector<ObjectAST *> ProgramAST::objectsInOrder() const {
  std::vector<ObjectAST *> list(static_cast<size_t>(objectCount));
  size_t i = list.size();
  for (ObjectAST *object = lastObject; object && i > 0; object = object->previous)
    list[--i] = object;
  return list;
}

} // namespace ZnUtils
