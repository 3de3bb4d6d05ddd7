/*
 * Implements typed reads of scene object parameters and the warnings for properties that fail or
 * do not fit. The typed list, string, number, object and transform readers go through readAs(),
 * which calls readValue() and converts the result only if the property evaluated. Default and zero
 * are kept apart: no usable property gives the default, while a value of the wrong kind gives the
 * getter's zero. No state is kept between calls.
 */
#include "znutils/znscene/preview/PropertyReaders.h"

#include "znutils/core/ProgressCallback.h"

namespace ZnUtils::Znscene::Preview {

PropertyRead readValue(Object *object, const char *name, double time, Value &out) {
  PropertyRead r;
  if (!object || !name)
    return r;
  r.property = object->findProperty(name);
  // A zero from getValue() means the evaluation failed. The property stays set in that case, so
  // failed() can tell a broken property from a missing one.
  if (r.property)
    r.evaluated = r.property->getValue(out, time, 0) != 0;
  return r;
}

namespace {

// `value` enters as the default and leaves as the result. `get` runs only after a successful
// evaluation, so it never sees an unset Value.
template <class T, class Get>
T readAs(Object *object, const char *name, double time, T value, bool *found, Get get) {
  Value v;
  PropertyRead r = readValue(object, name, time, v);
  // `found` reports that the property exists, not that it evaluated: a property that fails gives
  // found = true together with the default.
  if (found)
    *found = r.property != nullptr;
  if (r.evaluated)
    value = get(v);
  return value;
}

} // namespace

PtrArray<int32_t> readParamIntList(Object *o, const char *name, double t, bool *found) {
  return readAs(o, name, t, PtrArray<int32_t>(), found, [](const Value &v) { return v.intList(); });
}
PtrArray<float> readParamFloatList(Object *o, const char *name, double t, bool *found) {
  return readAs(o, name, t, PtrArray<float>(), found, [](const Value &v) { return v.floatList(); });
}
PtrArray<CharString> readParamStringList(Object *o, const char *name, double t, bool *found) {
  return readAs(o, name, t, PtrArray<CharString>(), found, [](const Value &v) { return v.stringList(); });
}
PtrArray<Value> readParamValueList(Object *o, const char *name, double t, bool *found) {
  return readAs(o, name, t, PtrArray<Value>(), found, [](const Value &v) { return v.valueList(); });
}
PtrArray<Vector> readParamVectorList(Object *o, const char *name, double t, bool *found) {
  return readAs(o, name, t, PtrArray<Vector>(), found, [](const Value &v) { return v.vectorList(); });
}
CharString readParamString(Object *o, const char *name, double t, bool *found) {
  return readAs(o, name, t, CharString(), found, [](const Value &v) { return v.getString(); });
}
int32_t readParamInt(Object *o, const char *name, double t, int32_t def) {
  return readAs(o, name, t, def, nullptr, [](const Value &v) {
    int32_t i = 0;
    v.getInt(i);
    return i;
  });
}
float readParamFloat(Object *o, const char *name, double t, float def) {
  return readAs(o, name, t, def, nullptr, [](const Value &v) {
    // Starts at 0 so that a value getFloat() cannot convert gives 0. With def = 1, a missing
    // property gives 1 but one of the wrong kind gives 0.
    float f = 0.0f;
    v.getFloat(f);
    return f;
  });
}
Object *readParamObject(Object *o, const char *name, double t) {
  return readAs(o, name, t, static_cast<Object *>(nullptr), nullptr, [](const Value &v) { return v.object(); });
}
TraceTransform readParamTransform(Object *o, const char *name, double t, const TraceTransform &def) {
  return readAs(o, name, t, def, nullptr, [](const Value &v) { return v.getTransform(); });
}

bool readParamBool(Property *property, double time, bool defaultValue) {
  Value v;
  if (!property || !property->getValue(v, time, 0))
    return defaultValue;
  const double n = v.number();
  // n == n is false only for NaN, which would otherwise pass the test against 0.
  return n != 0.0 && n == n;
}

bool getSceneNameEntry(Object *object, int index, CharString &out) {
  Value v;
  if (!object || !object->getPropertyValue("scene_name", v, 0.0) || v.getType() != Value::LISTSTRING)
    return false;
  PtrArray<CharString> list = v.stringList();
  // `out` is written only on success: index 2 of a list with two entries returns false and leaves
  // it as it was.
  if (index < 0 || index >= list.count)
    return false;
  out = list[index];
  return true;
}

namespace {

void warnAt(ProgressCallback *log, Property *property, const char *objectName, const char *what, const char *tail) {
  if (!log || !property)
    return;
  // The local copy must live until the warning is written, because the arguments point into its
  // strings. Null strings become "" since %s must not get a null pointer.
  ParseInfo info = property->getParseInfo();
  log->warning("ZunoScene: Property \"%s\" of \"%s\" %s (%s:%d: %s); %s.\n", property->getName(),
               objectName ? objectName : "", what, info.fileName.c_str() ? info.fileName.c_str() : "", info.line,
               info.text.c_str() ? info.text.c_str() : "", tail);
}

} // namespace

void warnFailedProperty(ProgressCallback *log, Property *property, const char *objectName, const char *consequence) {
  warnAt(log, property, objectName, "failed to evaluate", consequence);
}

void warnBadProperty(ProgressCallback *log, Property *property, const char *objectName, const char *problem) {
  if (!log || !property)
    return;
  log->warning("ZunoScene: Property \"%s\" of \"%s\": %s.\n", property->getName(), objectName ? objectName : "",
               problem);
}

} // namespace ZnUtils::Znscene::Preview
