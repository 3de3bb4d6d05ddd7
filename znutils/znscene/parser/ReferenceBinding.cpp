/*
 * Repairs references by walking the value trees of object properties with small ReferenceWalker
 * subclasses. A binding has two halves, the target pointer in the reference node and a
 * ReferrerRecord on the target property, and rebinding and detaching deal with both. The parse
 * serial limits rebinding and renaming to nodes written by one parse, so earlier references keep
 * their state.
 */
#include "znutils/znscene/parser/ReferenceBinding.h"

#include <algorithm>
#include <unordered_set>

#include "znutils/znscene/parser/ReferenceWalker.h"

namespace ZnUtils::ReferenceBinding {

namespace {

// Resolves references by type, object name and property name. The caller sets object and property
// before each walk, since they become the referrer record.
class Rebinder final : public ReferenceWalker {
public:
  Rebinder(ProgramAST &program, int32_t serial) : program_(program), serial_(serial) {}
  ObjectAST *object = nullptr;
  PropertyAST *property = nullptr;

private:
  void onPropertyReference(PropertyReferenceAST &node) override {
    if (node.parseSerial != serial_)
      return;
    // Cleared first, so a failed lookup leaves the node unbound instead of pointing into an object
    // that was merged away.
    node.target = nullptr;
    ObjectAST *target = program_.findObject(node.targetType, node.name);
    if (!target)
      return;
    node.target = target->findProperty(node.propertyName);
    // One record is added per reference node, so a property that mentions the same target twice
    // leaves two records there.
    if (node.target)
      node.target->referrers.push_back(ReferrerRecord{object, property});
  }
  ProgramAST &program_;
  int32_t serial_;
};

// Changes only the name, not an existing target. Each node is looked up once per walk: with A to B
// and B to C in the map, a reference to A becomes B, not C.
class Renamer final : public ReferenceWalker {
public:
  Renamer(int32_t serial, const std::unordered_map<std::string, CharString> &renames)
      : serial_(serial), renames_(renames) {}

private:
  void rename(ReferenceExpressionAST &node) {
    if (node.parseSerial != serial_ || node.wrapped)
      return;
    auto found = renames_.find(node.name.c_str());
    if (found != renames_.end())
      node.name = found->second;
  }
  void onPropertyReference(PropertyReferenceAST &node) override { rename(node); }
  void onObjectReference(ObjectReferenceAST &node) override { rename(node); }
  void onRuntimeValue(RuntimeValueAST &node) override { rename(node); }
  int32_t serial_;
  const std::unordered_map<std::string, CharString> &renames_;
};

/// Unbinds references to the listed properties.
class Unbinder final : public ReferenceWalker {
public:
  explicit Unbinder(const std::unordered_set<PropertyAST *> &gone) : gone_(gone) {}

private:
  // An unbound node passes untouched, since the set holds no null.
  void onPropertyReference(PropertyReferenceAST &node) override {
    if (gone_.count(node.target))
      node.target = nullptr;
  }
  const std::unordered_set<PropertyAST *> &gone_;
};

/// Drops the referrer records that the listed properties left on targets.
class RecordDropper final : public ReferenceWalker {
public:
  explicit RecordDropper(const std::unordered_set<PropertyAST *> &gone) : gone_(gone) {}

private:
  void onPropertyReference(PropertyReferenceAST &node) override {
    // Targets that are leaving too take their records with them, so only properties outside the
    // set need cleaning.
    if (!node.target || gone_.count(node.target))
      return;
    auto &records = node.target->referrers;
    // Removes the records of all leaving properties at once; a second reference to the same target
    // then finds nothing left to drop.
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [this](const ReferrerRecord &r) { return gone_.count(r.property) != 0; }),
                  records.end());
  }
  const std::unordered_set<PropertyAST *> &gone_;
};

} // namespace

// Rebinds every listed object before sorting any keys. Sorting covers only a property's own
// top-level interpolation, not ones nested deeper in its value.
void rebindAfterMerge(ProgramAST &program, const std::vector<ObjectAST *> &objects, int32_t serial) {
  Rebinder rebinder(program, serial);
  for (ObjectAST *object : objects) {
    rebinder.object = object;
    for (PropertyAST *p = object->firstProperty; p; p = p->next) {
      rebinder.property = p;
      rebinder.walk(p->value);
    }
  }
  // Keys merged in from a later parse may lie before the existing ones.
  for (ObjectAST *object : objects)
    for (PropertyAST *p = object->firstProperty; p; p = p->next)
      if (p->value && p->value->isInterpolated())
        static_cast<InterpolateExpressionAST *>(p->value)->sortKeys();
}

void applyRenames(const std::vector<ObjectAST *> &objects, int32_t serial,
                  const std::unordered_map<std::string, CharString> &renames) {
  if (renames.empty())
    return;
  Renamer renamer(serial, renames);
  for (ObjectAST *object : objects)
    for (PropertyAST *p = object->firstProperty; p; p = p->next)
      renamer.walk(p->value);
}

// Must run while the object and its referrers are still alive, as both walks read their trees.
// Outside references are found only through the referrer records, so a binding made without a
// record would be missed here and left dangling.
void detachObject(ObjectAST &object) {
  std::unordered_set<PropertyAST *> gone;
  for (PropertyAST *p = object.firstProperty; p; p = p->next)
    gone.insert(p);
  Unbinder unbinder(gone);
  for (PropertyAST *p : gone)
    for (const ReferrerRecord &r : p->referrers)
      if (!gone.count(r.property))
        unbinder.walk(r.property->value);
  RecordDropper dropper(gone);
  for (PropertyAST *p : gone)
    dropper.walk(p->value);
}

} // namespace ZnUtils::ReferenceBinding
