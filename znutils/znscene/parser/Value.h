/*
 * Declares one type that can hold a number, vector, matrix, colour, transform, text, object
 * reference or list, as a kind tag beside a union payload. Values are made by constructors, make
 * functions or setters, and read by getters that either fill a variable or return a result. The
 * union does not clean up after itself, so tag and payload have to change together; release() and
 * the copy assignment do that work.
 */
#pragma once
// The typed value of the scene language. Lists and strings are shared by
// reference counting, never copied element by element. Getters never fail: a
// getter that does not take the value's kind yields the zero of its result.

#include <cstdint>

#include "znutils/core/CharString.h"
#include "znutils/core/PtrArray.h"
#include "znutils/znscene/parser/SceneTypes.h"

namespace ZnUtils {

class Object;

// Copying costs a few reference counts or a memcpy of the union, whatever the length of a list.
// Object pointers are held raw and are not deleted by the value.
class Value {
public:
  // The codes index the name table behind typeName(), so they must stay consecutive from 0 and in
  // step with it.
  enum Kind : int32_t {
    UNKNOWN = 0,
    NUMBER = 1,
    LIST = 2,
    VECTOR = 3,
    MATRIX = 4,
    COLOR = 5,
    ACOLOR = 6,
    TRANSFORM = 7,
    LISTVECTOR = 8,
    LISTINT = 9,
    LISTCOLOR = 10,
    LISTFLOAT = 11,
    STRING = 12,
    OBJECT = 13,
    OBJECTID = 14,
    RUNTIMEVALUE = 15,
    LISTSTRING = 16,
    OBJECT_NAME = 17,
    LISTDOUBLE = 18,
    LISTTRANSFORM = 19,
  };
  // One more than the highest code; it sizes the name table and bounds typeName().
  static constexpr int kKindCount = 20;

  // Payload() sets the number to 0 and kind_ starts as UNKNOWN, so there is nothing to release.
  Value() noexcept {}
  explicit Value(double number) noexcept;
  Value(double x, double y, double z) noexcept;
  explicit Value(const Matrix &m) noexcept;
  explicit Value(const Color &c) noexcept;
  explicit Value(const AColor &c) noexcept;
  explicit Value(const TraceTransform &t) noexcept;
  explicit Value(Object *object) noexcept;
  Value(Object *object, const CharString &propertyName) noexcept; ///< RUNTIMEVALUE
  explicit Value(const PtrArray<Value> &list) noexcept;
  explicit Value(const PtrArray<Vector> &list) noexcept;
  explicit Value(const PtrArray<int32_t> &list) noexcept;
  explicit Value(const PtrArray<Color> &list) noexcept;
  explicit Value(const PtrArray<float> &list) noexcept;
  explicit Value(const PtrArray<double> &list) noexcept;
  explicit Value(const PtrArray<TraceTransform> &list) noexcept;
  // Strings and object names both carry a CharString, so a constructor overload could not tell
  // them apart; the function name picks the kind.
  static Value makeString(const CharString &text, const CharString &sourceDirectory = CharString());
  static Value makeObjectName(const CharString &name);
  static Value makeObjectId(uint64_t id);
  static Value makeStringList(const CharString &sourceDirectory, const PtrArray<CharString> &list);

  Value(const Value &other) noexcept { copyConstruct(other); }
  Value(Value &&other) noexcept;
  Value &operator=(const Value &other) noexcept;
  Value &operator=(Value &&other) noexcept;
  ~Value() { release(); }

  /// Starts from UNKNOWN, then assigns.
  void copyConstruct(const Value &other) noexcept;

  // Each setter replaces the kind as well as the payload.
  void setNumber(double n) noexcept;
  void setVector(double x, double y, double z) noexcept;
  void setColor(const Color &c) noexcept;
  void setMatrix(const Matrix &m) noexcept;
  void setTransform(const TraceTransform &t) noexcept;
  void setList(const PtrArray<Value> &list) noexcept;
  void setListInt(const PtrArray<int32_t> &list) noexcept;
  void setListFloat(const PtrArray<float> &list) noexcept;
  void setListDouble(const PtrArray<double> &list) noexcept;
  void setListVector(const PtrArray<Vector> &list) noexcept;
  void setListTransform(const PtrArray<TraceTransform> &list) noexcept;

  int32_t getType() const noexcept { return kind_; }
  const char *getTypeName() const noexcept { return typeName(kind_); }
  /// Name of a kind code; "UNSUPPORTED_TYPE" outside 0..19.
  static const char *typeName(int32_t code) noexcept;

  // Forms that write into the caller's variable (used by the scene readers).
  void getInt(int32_t &out) const noexcept;
  // On a kind mismatch these still write a zero or empty result, so the caller's old content is
  // not kept.
  void getFloat(float &out) const noexcept;
  void getObject(Object *&out) const noexcept;
  void getVector(Vector &out) const noexcept;
  void getIntList(PtrArray<int32_t> &out) const noexcept;
  void getFloatList(PtrArray<float> &out) const noexcept;
  void getStringList(PtrArray<CharString> &out) const noexcept;
  void getValueList(PtrArray<Value> &out) const noexcept;
  void getVectorList(PtrArray<Vector> &out) const noexcept;

  // Returning forms (used by the evaluator).
  double number() const noexcept;
  Object *object() const noexcept;
  uint64_t objectId() const noexcept;
  DoubleVector vector() const noexcept;
  Color color() const noexcept;
  AColor acolor() const noexcept;
  Matrix matrix() const noexcept;
  /// MATRIX gets a zero offset; other kinds an all-zero transform.
  TraceTransform getTransform() const noexcept;
  CharString getString() const noexcept;
  CharString sourceDirectory() const noexcept;
  void runtimeValue(Object *&object, CharString &propertyName) const noexcept;
  PtrArray<int32_t> intList() const noexcept;
  PtrArray<float> floatList() const noexcept;
  PtrArray<CharString> stringList() const noexcept;
  PtrArray<Value> valueList() const noexcept;
  PtrArray<Vector> vectorList() const noexcept;
  PtrArray<Color> colorList() const noexcept;
  PtrArray<double> doubleList() const noexcept;
  PtrArray<TraceTransform> transformList() const noexcept;

private:
  void release() noexcept;
  void setKind(int32_t kind) noexcept { kind_ = kind; }

  // One layout serves four kinds, so release() needs a single branch for them. Fields that a kind
  // does not use stay empty or null.
  struct TextPayload {
    CharString first;  ///< STRING text, OBJECT_NAME name, RUNTIMEVALUE property name
    CharString second; ///< STRING source directory
    Object *object;    ///< OBJECT, RUNTIMEVALUE
  };
  struct StringListPayload {
    CharString directory;
    PtrArray<CharString> items;
  };
  // The empty destructor is required because some members have destructors of their own and the
  // union cannot know which member is alive; Value::release() decides by kind_. The constructor
  // starts the number member, so a fresh value has defined content.
  union Payload {
    Payload() noexcept : number(0.0) {}
    ~Payload() {}
    double number;
    DoubleVector vec;
    Matrix matrix;
    Color color;
    AColor acolor;
    TraceTransform transform;
    uint64_t id;
    TextPayload text;
    PtrArray<Value> list;
    PtrArray<Vector> listVector;
    PtrArray<int32_t> listInt;
    PtrArray<Color> listColor;
    PtrArray<float> listFloat;
    PtrArray<double> listDouble;
    PtrArray<TraceTransform> listTransform;
    StringListPayload listString;
  } p_;
  // Selects the member of p_ that release() destroys, so it must match what was last built there.
  int32_t kind_ = UNKNOWN;
};

} // namespace ZnUtils
