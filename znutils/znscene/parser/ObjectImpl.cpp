/*
 * Implements the property and object handles that callers hold over the syntax tree. Each handle
 * forwards to its node and gives a neutral result (0, -1, null or an empty name) when it has none.
 * Evaluation errors stop here: the property stores them in its parseInfo, and the object copies
 * that when asked by name.
 */
#include "znutils/znscene/parser/ObjectImpl.h"

#include <new>

#include "znutils/znscene/parser/CalculationVisitor.h"
#include "znutils/znscene/parser/Exceptions.h"
#include "znutils/znscene/parser/TextJoin.h"

namespace ZnUtils {

const char *PropertyImpl::getName() { return node ? node->name.c_str() : ""; }

int PropertyImpl::getValue(Value &out, double time, int hold) {
  if (!node)
    return 0;
  CharString message;
  try {
    // Evaluates into a local so that out keeps its old value when evaluation throws.
    Value result;
    CalculationVisitor visitor(time, hold);
    node->evaluate(result, visitor);
    out = result;
    return 1;
  } catch (const Exception &e) {
    message = e.getMessage();
  } catch (const std::bad_alloc &) {
    message = "Out of memory";
  }
  // Written on failure only, so after a success parseInfo may still describe an earlier error; the
  // return value decides.
  parseInfo.fileName = node->sourceName;
  parseInfo.line = node->line;
  parseInfo.text = joinText({"Property \"", node->name.c_str(), "\": ", message.c_str()});
  return 0;
}

int PropertyImpl::enumReferences(EnumRefCallback *callback) {
  if (!node || !callback)
    return 0;
  int calls = 0;
  for (auto it = node->referrers.rbegin(); it != node->referrers.rend(); ++it) {
    // Referrers without handles are skipped and not counted.
    if (!it->object->handle || !it->property->handle)
      continue;
    ++calls;
    // A 0 from the callback ends the walk, and that last call is included in the count: stopping
    // at the second referrer returns 2.
    if (!callback->process(it->object->handle, it->property->handle))
      break;
  }
  return calls;
}

int PropertyImpl::setValue(const Value &value) { return node ? node->setValue(value) : 0; }

int PropertyImpl::getNumKeys() {
  return node && node->value && node->value->isInterpolated()
             ? static_cast<InterpolateExpressionAST *>(node->value)->keyCount
             : 0;
}

// The index follows the order of keyTimes, not of the key list. An invalid index gives 0.0, which
// is also a possible key time, so callers need the key count to tell them apart.
double PropertyImpl::getKeyTime(int index) {
  if (!node || !node->value || !node->value->isInterpolated())
    return 0.0;
  auto *interpolation = static_cast<InterpolateExpressionAST *>(node->value);
  if (index < 0 || index >= static_cast<int>(interpolation->keyTimes.size()))
    return 0.0;
  return interpolation->keyTimes[static_cast<size_t>(index)].time;
}

int PropertyImpl::getNumElements(double time) {
  if (!node || !node->value)
    return -1;
  // Counting follows no references, so its depth is the expression's own,
  // which the grammar bounds.
  return node->value->getNumElements(time);
}

// Only unlinks the handle; the node is not freed.
void PropertyImpl::reset() {
  next = nullptr;
  parseInfo = ParseInfo();
  node = nullptr;
}

int ObjectImpl::enumProperties(EnumPropCallback *callback) {
  if (!callback)
    return 0;
  int calls = 0;
  for (PropertyImpl *p = firstProperty; p; p = p->next) {
    ++calls;
    if (!callback->process(p))
      break;
  }
  return calls;
}

// Null has two causes: no such property, or a property that has no handle.
Property *ObjectImpl::findProperty(const char *name) {
  if (!name || !node)
    return nullptr;
  PropertyAST *property = node->findProperty(name);
  return property ? property->handle : nullptr;
}

int ObjectImpl::getPropertyValue(const char *name, Value &out, double time) {
  auto *property = static_cast<PropertyImpl *>(findProperty(name));
  if (!property)
    return 0;
  if (property->getValue(out, time, 0))
    return 1;
  // Copied so the caller can read the reason from the object. An unknown name returns 0 earlier
  // and leaves the object's parseInfo as it was.
  parseInfo = property->parseInfo;
  return 0;
}

// Drops the links to the node and the property handles without freeing or resetting them.
void ObjectImpl::reset() {
  node = nullptr;
  firstProperty = nullptr;
  numProperties = numBuiltProperties = 0;
  parseInfo = ParseInfo();
}

} // namespace ZnUtils
