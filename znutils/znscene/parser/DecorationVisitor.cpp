/*
 * Walks the value of every property in the program and ties each property reference to its target.
 * The current object and property are set before each walk, because the reference callback records
 * them as the referrer.
 */
#include "znutils/znscene/parser/DecorationVisitor.h"

#include "znutils/znscene/parser/Exceptions.h"
#include "znutils/znscene/parser/TextJoin.h"

namespace ZnUtils {

void DecorationVisitor::decorate() {
  for (ObjectAST *object : program_->objectsInOrder()) {
    setCurrentObject(object);
    std::vector<PropertyAST *> properties;
    for (PropertyAST *p = object->firstProperty; p; p = p->next)
      properties.push_back(p);
    // Goes from last property to first. PropertyImpl::enumReferences reads the records backwards,
    // so the referrers within one object come out in list order again.
    for (auto it = properties.rbegin(); it != properties.rend(); ++it) {
      setCurrentProperty(*it);
      walk((*it)->value);
    }
  }
}

void DecorationVisitor::onPropertyReference(PropertyReferenceAST &node) {
  ObjectAST *object = program_->findObject(node.name.c_str());
  if (!object)
    throw BadRefException(joinText({"Could not find ", node.name.c_str(), " object."}));
  PropertyAST *found = object->findProperty(node.propertyName);
  if (!found)
    throw BadRefException(joinText({"Could not find ", node.propertyName.c_str(), " property of object ", node.name.c_str()}));
  // The node is written only after both lookups succeed, so a failed reference leaves it unbound.
  node.target = found;
  node.targetType = object->type;
  if (recordReferrers_)
    found->referrers.push_back(ReferrerRecord{currentObject_, currentProperty_});
}

} // namespace ZnUtils
