/*
 * Builds, copies, converts and destroys a tagged value whose payload sits in a union. The kind tag
 * tells which union member is alive, and release() uses it to run the matching destructor. Copy
 * assignment releases the old payload, builds the new one and writes the tag last; moves, copy
 * construction and the setters all go through it. Getters test the tag before they touch the
 * payload and fall back to a zero or empty result.
 */
#include "znutils/znscene/parser/Value.h"

#include <cstring>
#include <new>
#include <utility>

namespace ZnUtils {

namespace {

// Indexed directly by kind code, so the order must follow Value::Kind: code 12 gives "STRING". A
// new kind needs its name at the same position.
const char *const kTypeNames[Value::kKindCount] = {
    "UNKNOWN",     "NUMBER",      "LIST",       "VECTOR",     "MATRIX",       "COLOR",        "ACOLOR",
    "TRANSFORM",   "LISTVECTOR",  "LISTINT",    "LISTCOLOR",  "LISTFLOAT",    "STRING",       "OBJECT",
    "OBJECTID",    "RUNTIMEVALUE", "LISTSTRING", "OBJECT_NAME", "LISTDOUBLE",  "LISTTRANSFORM",
};

} // namespace

Value::Value(double number) noexcept : kind_(NUMBER) { p_.number = number; }

Value::Value(double x, double y, double z) noexcept : kind_(VECTOR) { p_.vec = DoubleVector{x, y, z}; }

Value::Value(const Matrix &m) noexcept : kind_(MATRIX) { p_.matrix = m; }

Value::Value(const Color &c) noexcept : kind_(COLOR) { p_.color = c; }

Value::Value(const AColor &c) noexcept : kind_(ACOLOR) { p_.acolor = c; }

Value::Value(const TraceTransform &t) noexcept : kind_(TRANSFORM) { p_.transform = t; }

// Keeps the raw pointer without owning it; release() destroys the two strings but does not delete
// the object. Placement new is needed because the union holds only the number set by Payload() at
// this point.
Value::Value(Object *object) noexcept : kind_(OBJECT) {
  new (&p_.text) TextPayload{CharString(), CharString(), object};
}

Value::Value(Object *object, const CharString &propertyName) noexcept : kind_(RUNTIMEVALUE) {
  new (&p_.text) TextPayload{propertyName, CharString(), object};
}

// The array handle is copy-constructed into its own union member. The member and the code must
// belong together, since release() picks the destructor from the code.
#define ZN_VALUE_LIST_CTOR(Type, member, code)                                                    \
  Value::Value(const PtrArray<Type> &list) noexcept : kind_(code) { new (&p_.member) PtrArray<Type>(list); }
ZN_VALUE_LIST_CTOR(Value, list, LIST)
ZN_VALUE_LIST_CTOR(Vector, listVector, LISTVECTOR)
ZN_VALUE_LIST_CTOR(int32_t, listInt, LISTINT)
ZN_VALUE_LIST_CTOR(Color, listColor, LISTCOLOR)
ZN_VALUE_LIST_CTOR(float, listFloat, LISTFLOAT)
ZN_VALUE_LIST_CTOR(double, listDouble, LISTDOUBLE)
ZN_VALUE_LIST_CTOR(TraceTransform, listTransform, LISTTRANSFORM)
#undef ZN_VALUE_LIST_CTOR

Value Value::makeString(const CharString &text, const CharString &sourceDirectory) {
  // v starts as UNKNOWN, which owns nothing, so the payload can be built over it without a
  // release. The tag follows once the payload exists.
  Value v;
  new (&v.p_.text) TextPayload{text, sourceDirectory, nullptr};
  v.kind_ = STRING;
  return v;
}

Value Value::makeObjectName(const CharString &name) {
  Value v;
  new (&v.p_.text) TextPayload{name, CharString(), nullptr};
  v.kind_ = OBJECT_NAME;
  return v;
}

Value Value::makeObjectId(uint64_t id) {
  Value v;
  v.p_.id = id;
  v.kind_ = OBJECTID;
  return v;
}

Value Value::makeStringList(const CharString &sourceDirectory, const PtrArray<CharString> &list) {
  Value v;
  new (&v.p_.listString) StringListPayload{sourceDirectory, list};
  v.kind_ = LISTSTRING;
  return v;
}

// The tag must read UNKNOWN before the assignment, because operator= first calls release(), and
// another tag could run a destructor on a payload that was never built.
void Value::copyConstruct(const Value &other) noexcept {
  kind_ = UNKNOWN;
  *this = other;
}

Value::Value(Value &&other) noexcept {
  kind_ = UNKNOWN;
  *this = std::move(other);
}

// The self check matters because release() would wipe the source before it is read. For the same
// reason, other must not sit in a list that only this value keeps alive; the setters build a
// temporary first, which holds its own reference.
Value &Value::operator=(const Value &other) noexcept {
  if (this == &other)
    return *this;
  release();
  // Kinds with strings or arrays need their copy constructors to keep the reference counts right.
  // A new kind of that sort needs a case here and in release(), or the default would copy the
  // handle's bytes uncounted.
  switch (other.kind_) {
  case STRING:
  case OBJECT:
  case RUNTIMEVALUE:
    new (&p_.text) TextPayload(other.p_.text);
    break;
  case OBJECT_NAME: // the second string stays empty in a copy
    new (&p_.text) TextPayload{other.p_.text.first, CharString(), nullptr};
    break;
  case LISTSTRING:
    new (&p_.listString) StringListPayload(other.p_.listString);
    break;
  case LIST:
    new (&p_.list) PtrArray<Value>(other.p_.list);
    break;
  case LISTVECTOR:
    new (&p_.listVector) PtrArray<Vector>(other.p_.listVector);
    break;
  case LISTINT:
    new (&p_.listInt) PtrArray<int32_t>(other.p_.listInt);
    break;
  case LISTCOLOR:
    new (&p_.listColor) PtrArray<Color>(other.p_.listColor);
    break;
  case LISTFLOAT:
    new (&p_.listFloat) PtrArray<float>(other.p_.listFloat);
    break;
  case LISTDOUBLE:
    new (&p_.listDouble) PtrArray<double>(other.p_.listDouble);
    break;
  case LISTTRANSFORM:
    new (&p_.listTransform) PtrArray<TraceTransform>(other.p_.listTransform);
    break;
  default: // plain payloads
    // Copies the whole union whatever its kind: UNKNOWN, OBJECTID and the single numeric, colour
    // and matrix kinds end up here.
    std::memcpy(static_cast<void *>(&p_), &other.p_, sizeof(p_));
    break;
  }
  kind_ = other.kind_;
  return *this;
}

// A copy followed by a release of the source, which leaves other as UNKNOWN. A shared payload
// gains one reference and then loses one.
Value &Value::operator=(Value &&other) noexcept {
  if (this != &other) {
    *this = static_cast<const Value &>(other);
    other.release();
  }
  return *this;
}

// The union's own destructor does nothing, so the payload is destroyed here. Resetting tag and
// number leaves an ordinary UNKNOWN value, so a second call, such as the destructor after a move,
// finds nothing to destroy.
void Value::release() noexcept {
  switch (kind_) {
  case STRING:
  case OBJECT:
  case RUNTIMEVALUE:
  case OBJECT_NAME:
    p_.text.~TextPayload();
    break;
  case LISTSTRING:
    p_.listString.~StringListPayload();
    break;
  case LIST:
    p_.list.~PtrArray<Value>();
    break;
  case LISTVECTOR:
    p_.listVector.~PtrArray<Vector>();
    break;
  case LISTINT:
    p_.listInt.~PtrArray<int32_t>();
    break;
  case LISTCOLOR:
    p_.listColor.~PtrArray<Color>();
    break;
  case LISTFLOAT:
    p_.listFloat.~PtrArray<float>();
    break;
  case LISTDOUBLE:
    p_.listDouble.~PtrArray<double>();
    break;
  case LISTTRANSFORM:
    p_.listTransform.~PtrArray<TraceTransform>();
    break;
  default:
    break;
  }
  kind_ = UNKNOWN;
  p_.number = 0.0;
}

// Each setter builds a complete temporary before assigning, so its argument is read before the old
// payload goes away.
void Value::setNumber(double n) noexcept { *this = Value(n); }
void Value::setVector(double x, double y, double z) noexcept { *this = Value(x, y, z); }
void Value::setColor(const Color &c) noexcept { *this = Value(c); }
void Value::setMatrix(const Matrix &m) noexcept { *this = Value(m); }
void Value::setTransform(const TraceTransform &t) noexcept { *this = Value(t); }
void Value::setList(const PtrArray<Value> &list) noexcept {
  PtrArray<Value> keep(list); // the list may live inside this value
  *this = Value(keep);
}
void Value::setListInt(const PtrArray<int32_t> &list) noexcept { *this = Value(PtrArray<int32_t>(list)); }
void Value::setListFloat(const PtrArray<float> &list) noexcept { *this = Value(PtrArray<float>(list)); }
void Value::setListDouble(const PtrArray<double> &list) noexcept { *this = Value(PtrArray<double>(list)); }
void Value::setListVector(const PtrArray<Vector> &list) noexcept { *this = Value(PtrArray<Vector>(list)); }
void Value::setListTransform(const PtrArray<TraceTransform> &list) noexcept {
  *this = Value(PtrArray<TraceTransform>(list));
}

const char *Value::typeName(int32_t code) noexcept {
  // The unsigned cast lets one comparison reject both ends: -1 becomes 4294967295, which is not
  // below 20.
  return static_cast<uint32_t>(code) < static_cast<uint32_t>(kKindCount) ? kTypeNames[code] : "UNSUPPORTED_TYPE";
}

// Kinds other than NUMBER give 0. As examples, 3.9 yields 3, -3.9 yields -3 and 3000000000 yields
// INT32_MAX.
void Value::getInt(int32_t &out) const noexcept {
  out = 0;
  if (kind_ == NUMBER) {
    double n = p_.number;
    // Truncation toward zero; values outside int32 (and NaN) saturate instead
    // of being undefined.
    if (n != n)
      out = 0;
    else if (n >= 2147483647.0)
      out = INT32_MAX;
    else if (n <= -2147483648.0)
      out = INT32_MIN;
    else
      out = static_cast<int32_t>(n);
  }
}

void Value::getFloat(float &out) const noexcept { out = kind_ == NUMBER ? static_cast<float>(p_.number) : 0.0f; }
void Value::getObject(Object *&out) const noexcept { out = object(); }
void Value::getVector(Vector &out) const noexcept {
  out = Vector();
  if (kind_ == VECTOR)
    out = Vector{static_cast<float>(p_.vec.x), static_cast<float>(p_.vec.y), static_cast<float>(p_.vec.z)};
}
void Value::getIntList(PtrArray<int32_t> &out) const noexcept { out = intList(); }
void Value::getFloatList(PtrArray<float> &out) const noexcept { out = floatList(); }
void Value::getStringList(PtrArray<CharString> &out) const noexcept { out = stringList(); }
void Value::getValueList(PtrArray<Value> &out) const noexcept { out = valueList(); }
void Value::getVectorList(PtrArray<Vector> &out) const noexcept { out = vectorList(); }

double Value::number() const noexcept { return kind_ == NUMBER ? p_.number : 0.0; }
// A RUNTIMEVALUE also holds an object pointer but yields null here; runtimeValue() reads it.
Object *Value::object() const noexcept { return kind_ == OBJECT ? p_.text.object : nullptr; }
uint64_t Value::objectId() const noexcept { return kind_ == OBJECTID ? p_.id : 0; }
DoubleVector Value::vector() const noexcept { return kind_ == VECTOR ? p_.vec : DoubleVector(); }

// Alpha is dropped for an ACOLOR, while acolor() fills in 1 for a COLOR.
Color Value::color() const noexcept {
  if (kind_ == COLOR)
    return p_.color;
  if (kind_ == ACOLOR)
    return Color{p_.acolor.r, p_.acolor.g, p_.acolor.b};
  return Color();
}

AColor Value::acolor() const noexcept {
  if (kind_ == ACOLOR)
    return p_.acolor;
  if (kind_ == COLOR)
    return AColor{p_.color.r, p_.color.g, p_.color.b, 1.0f};
  return AColor();
}

Matrix Value::matrix() const noexcept {
  if (kind_ == MATRIX)
    return p_.matrix;
  if (kind_ == TRANSFORM)
    return matrixOf(p_.transform);
  return Matrix();
}

TraceTransform Value::getTransform() const noexcept {
  if (kind_ == TRANSFORM)
    return p_.transform;
  TraceTransform t = zeroTransform();
  if (kind_ == MATRIX)
    setMatrixOf(t, p_.matrix);
  return t;
}

// A RUNTIMEVALUE keeps its property name in the same field but gives an empty string here.
CharString Value::getString() const noexcept {
  return (kind_ == STRING || kind_ == OBJECT_NAME) ? p_.text.first : CharString();
}

CharString Value::sourceDirectory() const noexcept {
  if (kind_ == STRING)
    return p_.text.second;
  if (kind_ == LISTSTRING)
    return p_.listString.directory;
  return CharString();
}

// Both outputs are written on either path, so nothing the caller had in them survives.
void Value::runtimeValue(Object *&object, CharString &propertyName) const noexcept {
  if (kind_ == RUNTIMEVALUE) {
    object = p_.text.object;
    propertyName = p_.text.first;
  } else {
    object = nullptr;
    propertyName = CharString();
  }
}

// The list getters want the exact kind and do not convert: a LISTINT read through floatList()
// gives an empty array.
PtrArray<int32_t> Value::intList() const noexcept { return kind_ == LISTINT ? p_.listInt : PtrArray<int32_t>(); }
PtrArray<float> Value::floatList() const noexcept { return kind_ == LISTFLOAT ? p_.listFloat : PtrArray<float>(); }
PtrArray<CharString> Value::stringList() const noexcept {
  return kind_ == LISTSTRING ? p_.listString.items : PtrArray<CharString>();
}
PtrArray<Value> Value::valueList() const noexcept { return kind_ == LIST ? p_.list : PtrArray<Value>(); }
PtrArray<Vector> Value::vectorList() const noexcept {
  return kind_ == LISTVECTOR ? p_.listVector : PtrArray<Vector>();
}
PtrArray<Color> Value::colorList() const noexcept { return kind_ == LISTCOLOR ? p_.listColor : PtrArray<Color>(); }
PtrArray<double> Value::doubleList() const noexcept {
  return kind_ == LISTDOUBLE ? p_.listDouble : PtrArray<double>();
}
PtrArray<TraceTransform> Value::transformList() const noexcept {
  return kind_ == LISTTRANSFORM ? p_.listTransform : PtrArray<TraceTransform>();
}

} // namespace ZnUtils
