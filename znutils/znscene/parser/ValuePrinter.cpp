/*
 * Turns a value into readable text, with the kind's name in front for most kinds. formatValue()
 * picks the layout by kind and builds it from small helpers, which all send their floating-point
 * numbers through num(). Lists call back into a formatter for each element, so nested lists
 * recurse.
 */
#include "znutils/znscene/parser/ValuePrinter.h"

#include <cstdio>

#include "znutils/znscene/parser/Parser.h"
#include "znutils/core/CLocale.h"

namespace ZnUtils {

namespace {

// Limits the elements printed per list; a nested list gets its own count of 16.
constexpr int32_t kMaxShown = 16;

// The scope object lives across snprintf because %g takes its decimal separator from the current
// locale. Nine significant digits are enough to tell any two floats apart, so 0.1f prints as
// 0.100000001; a double may lose digits.
std::string num(double d) {
  char buffer[64];
  const CLocaleScope c;
  std::snprintf(buffer, sizeof buffer, "%.9g", d);
  return buffer;
}

std::string triple(const char *name, double a, double b, double c) {
  return std::string(name) + "(" + num(a) + ", " + num(b) + ", " + num(c) + ")";
}

std::string matrixText(const Matrix &m) {
  return "Matrix(" + triple("Vector", m.m[0].x, m.m[0].y, m.m[0].z) + ", " +
         triple("Vector", m.m[1].x, m.m[1].y, m.m[1].z) + ", " + triple("Vector", m.m[2].x, m.m[2].y, m.m[2].z) + ")";
}

std::string transformText(const TraceTransform &t) {
  return "Transform(" + matrixText(matrixOf(t)) + ", " + triple("Vector", t.offset[0], t.offset[1], t.offset[2]) +
         ")";
}

// The brackets show the full count even when the elements are cut: 20 integers print as
// ListInt[20]( followed by the first 16 and ", ...)". An empty list prints as ListInt[0]().
template <class T, class F> std::string listText(const char *name, const PtrArray<T> &list, F element) {
  std::string s = std::string(name) + "[" + std::to_string(list.count) + "](";
  for (int32_t i = 0; i < list.count && i < kMaxShown; ++i) {
    if (i)
      s += ", ";
    s += element(list.data[i]);
  }
  if (list.count > kMaxShown)
    s += ", ...";
  return s + ")";
}

} // namespace

std::string formatValue(const Value &v) {
  switch (v.getType()) {
  case Value::NUMBER: return num(v.number());
  case Value::VECTOR: {
    DoubleVector d = v.vector();
    return triple("Vector", d.x, d.y, d.z);
  }
  case Value::COLOR: {
    Color c = v.color();
    return triple("Color", c.r, c.g, c.b);
  }
  case Value::ACOLOR: {
    AColor c = v.acolor();
    return "AColor(" + num(c.r) + ", " + num(c.g) + ", " + num(c.b) + ", " + num(c.a) + ")";
  }
  case Value::MATRIX: return matrixText(v.matrix());
  case Value::TRANSFORM: return transformText(v.getTransform());
  case Value::STRING: return "\"" + std::string(v.getString().c_str()) + "\"";
  // A null object or a null name prints as Object(), since std::string must not be built from a
  // null pointer.
  case Value::OBJECT: {
    Object *o = v.object();
    return std::string("Object(") + (o && o->getName() ? o->getName() : "") + ")";
  }
  case Value::OBJECT_NAME: return std::string("ObjectName(") + v.getString().c_str() + ")";
  case Value::OBJECTID: return "ObjectId(" + std::to_string(v.objectId()) + ")";
  // Prints as Runtime(name::property), with the part before the colons empty when the object or
  // its name is null.
  case Value::RUNTIMEVALUE: {
    Object *o = nullptr;
    CharString name;
    v.runtimeValue(o, name);
    return std::string("Runtime(") + (o && o->getName() ? o->getName() : "") + "::" + name.c_str() + ")";
  }
  // A list holding 1 and a list of 2 prints as List[2](1, List[1](2)).
  case Value::LIST: return listText("List", v.valueList(), [](const Value &e) { return formatValue(e); });
  case Value::LISTINT: return listText("ListInt", v.intList(), [](int32_t e) { return std::to_string(e); });
  case Value::LISTFLOAT: return listText("ListFloat", v.floatList(), [](float e) { return num(e); });
  case Value::LISTDOUBLE: return listText("ListDouble", v.doubleList(), [](double e) { return num(e); });
  case Value::LISTVECTOR:
    return listText("ListVector", v.vectorList(), [](const Vector &e) { return triple("Vector", e.x, e.y, e.z); });
  case Value::LISTCOLOR:
    return listText("ListColor", v.colorList(), [](const Color &e) { return triple("Color", e.r, e.g, e.b); });
  case Value::LISTTRANSFORM:
    return listText("ListTransform", v.transformList(), [](const TraceTransform &e) { return transformText(e); });
  case Value::LISTSTRING:
    return listText("ListString", v.stringList(),
                    [](const CharString &e) { return "\"" + std::string(e.c_str()) + "\""; });
  // UNKNOWN has no payload to show, so its kind name is the whole text.
  default: return v.getTypeName();
  }
}

} // namespace ZnUtils
