#pragma once
// Typed reads of the parameters of parsed scene objects. A missing property,
// or one that does not evaluate, gives the caller's default; a value of
// another kind gives the zero of the result type (Value's getters).

#include <cstdint>

#include "znutils/core/CharString.h"
#include "znutils/core/PtrArray.h"
#include "znutils/znscene/parser/Parser.h"
#include "znutils/znscene/parser/Value.h"

namespace ZnUtils {
class ProgressCallback;
}

namespace ZnUtils::Znscene::Preview {

/// What happened to one read.
struct PropertyRead {
  Property *property = nullptr; ///< null when the object has no such property
  bool evaluated = false;
  bool failed() const noexcept { return property && !evaluated; }
};

/// Evaluates the property `name` of `object` at `time` into `out` (hold 0).
/// A null object reads as a missing property.
PropertyRead readValue(Object *object, const char *name, double time, Value &out);

PtrArray<int32_t> readParamIntList(Object *object, const char *name, double time, bool *found = nullptr);
PtrArray<float> readParamFloatList(Object *object, const char *name, double time, bool *found = nullptr);
PtrArray<CharString> readParamStringList(Object *object, const char *name, double time, bool *found = nullptr);
PtrArray<Value> readParamValueList(Object *object, const char *name, double time, bool *found = nullptr);
PtrArray<Vector> readParamVectorList(Object *object, const char *name, double time, bool *found = nullptr);
CharString readParamString(Object *object, const char *name, double time, bool *found = nullptr);
int32_t readParamInt(Object *object, const char *name, double time, int32_t defaultValue);
float readParamFloat(Object *object, const char *name, double time, float defaultValue);
Object *readParamObject(Object *object, const char *name, double time);
TraceTransform readParamTransform(Object *object, const char *name, double time, const TraceTransform &def);

/// True exactly for a number other than 0 (NaN is false); the default when
/// the property does not evaluate.
bool readParamBool(Property *property, double time, bool defaultValue);

/// Entry `index` of the object's "scene_name" string list at time 0.
bool getSceneNameEntry(Object *object, int index, CharString &out);

/// Warns through log that a property failed to evaluate, with the file,
/// line and message it recorded, and what the preview did instead.
void warnFailedProperty(ProgressCallback *log, Property *property, const char *objectName, const char *consequence);
/// Warns that a property's value does not fit what the preview needs.
void warnBadProperty(ProgressCallback *log, Property *property, const char *objectName, const char *problem);

} // namespace ZnUtils::Znscene::Preview
