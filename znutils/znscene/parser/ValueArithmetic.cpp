/*
 * Computes sums, differences, products, quotients and negations of scene values by testing the
 * kinds from top to bottom and stopping at the first branch that fits. Each branch finishes its
 * arithmetic before it writes result, so result may be the same object as an operand, and a throw
 * leaves it unchanged. Matrix and colour entries are computed in float, numbers and transform
 * offsets in double. The three vectors of a matrix act as columns when the matrix stands on the
 * left.
 */
#include "znutils/znscene/parser/ValueArithmetic.h"

#include <cstring>
#include <new>

#include "znutils/znscene/parser/Exceptions.h"

namespace ZnUtils {

namespace {

using K = Value::Kind;

bool is(const Value &v, int kind) { return v.getType() == kind; }

// The size comes in as 64 bits so that two int32 counts can be added without overflow: 2147483647
// + 1 arrives as 2147483648 and throws. A count other than n after allocate() is treated as out of
// memory; n = 0 skips that test.
template <class T> PtrArray<T> newArray(int64_t n) {
  if (n > INT32_MAX)
    throw InvalidOpException("List too long");
  PtrArray<T> a = PtrArray<T>::allocate(static_cast<int32_t>(n));
  if (n > 0 && a.count != n)
    throw std::bad_alloc();
  return a;
}

// Fills a new array, so values that share storage with a or b are not altered. With counts 2 and
// 3, b lands at positions 2 to 4.
template <class T> PtrArray<T> concat(const PtrArray<T> &a, const PtrArray<T> &b) {
  PtrArray<T> out = newArray<T>(static_cast<int64_t>(a.count) + b.count);
  for (int32_t i = 0; i < a.count; ++i)
    out.data[i] = a.data[i];
  for (int32_t i = 0; i < b.count; ++i)
    out.data[a.count + i] = b.data[i];
  return out;
}

// A sign of 1 adds and -1 subtracts: entries 2 and 5 give 7 or -3.
Matrix matrixOp(const Matrix &a, const Matrix &b, float sign) {
  Matrix r;
  for (int i = 0; i < 3; ++i) {
    r.m[i].x = a.m[i].x + sign * b.m[i].x;
    r.m[i].y = a.m[i].y + sign * b.m[i].y;
    r.m[i].z = a.m[i].z + sign * b.m[i].z;
  }
  return r;
}

Matrix matrixScale(const Matrix &a, float s) {
  Matrix r;
  for (int i = 0; i < 3; ++i)
    r.m[i] = Vector{a.m[i].x * s, a.m[i].y * s, a.m[i].z * s};
  return r;
}

/// M·v = v.x·m0 + v.y·m1 + v.z·m2 in float.
Vector apply(const Matrix &m, const Vector &v) {
  // With m[0] = (0, 1, 0) and v = (1, 0, 0) the result is (0, 1, 0), which is m[0] itself.
  return Vector{v.x * m.m[0].x + v.y * m.m[1].x + v.z * m.m[2].x, v.x * m.m[0].y + v.y * m.m[1].y + v.z * m.m[2].y,
                v.x * m.m[0].z + v.y * m.m[1].z + v.z * m.m[2].z};
}

// Column i is a applied to column i of b, so the product acts on a vector like b first and then a.
Matrix product(const Matrix &a, const Matrix &b) {
  Matrix r;
  for (int i = 0; i < 3; ++i)
    r.m[i] = apply(a, b.m[i]);
  return r;
}

/// M·v + offset in double with float matrix entries.
DoubleVector applyDouble(const Matrix &m, double x, double y, double z) {
  // Gives the matrix part alone; the callers add the offset. The double arguments widen each
  // product, so large positions keep their precision.
  return DoubleVector{x * m.m[0].x + y * m.m[1].x + z * m.m[2].x, x * m.m[0].y + y * m.m[1].y + z * m.m[2].y,
                      x * m.m[0].z + y * m.m[1].z + z * m.m[2].z};
}

// Used on m[0], m[1] and m[2] in turn, this multiplies by the transpose of the matrix that apply()
// works with.
double dotRow(const Vector &row, const DoubleVector &v) { return row.x * v.x + row.y * v.y + row.z * v.z; }

} // namespace

// Except with a LIST on the left, both sides must have the same kind.
void sum(Value &result, const Value &l, const Value &r) {
  if (is(l, K::NUMBER) && is(r, K::NUMBER))
    return result.setNumber(l.number() + r.number());
  if (is(l, K::MATRIX) && is(r, K::MATRIX))
    return result.setMatrix(matrixOp(l.matrix(), r.matrix(), 1.0f));
  if (is(l, K::VECTOR) && is(r, K::VECTOR)) {
    DoubleVector a = l.vector(), b = r.vector();
    return result.setVector(a.x + b.x, a.y + b.y, a.z + b.z);
  }
  if (is(l, K::TRANSFORM) && is(r, K::TRANSFORM)) {
    TraceTransform a = l.getTransform(), b = r.getTransform(), t = zeroTransform();
    setMatrixOf(t, matrixOp(matrixOf(a), matrixOf(b), 1.0f));
    for (int i = 0; i < 3; ++i)
      t.offset[i] = a.offset[i] + b.offset[i];
    return result.setTransform(t);
  }
  if (is(l, K::COLOR) && is(r, K::COLOR)) {
    Color a = l.color(), b = r.color();
    return result.setColor(Color{a.r + b.r, a.g + b.g, a.b + b.b});
  }
  if (is(l, K::ACOLOR) && is(r, K::ACOLOR)) {
    AColor a = l.acolor(), b = r.acolor();
    return void(result = Value(AColor{a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a}));
  }
  // A LIST on the right is joined, anything else becomes one new last element: (1, 2) + (3, 4) has
  // four elements, while (1, 2) plus a LISTINT has three, the last being the whole LISTINT. The
  // test for a LIST on the right must come first, or that list would be nested.
  if (is(l, K::LIST)) {
    PtrArray<Value> a = l.valueList();
    if (is(r, K::LIST))
      return result.setList(concat(a, r.valueList()));
    PtrArray<Value> out = newArray<Value>(static_cast<int64_t>(a.count) + 1);
    for (int32_t i = 0; i < a.count; ++i)
      out.data[i] = a.data[i];
    out.data[a.count] = r;
    return result.setList(out);
  }
  if (is(l, K::LISTFLOAT) && is(r, K::LISTFLOAT))
    return result.setListFloat(concat(l.floatList(), r.floatList()));
  if (is(l, K::LISTINT) && is(r, K::LISTINT))
    return result.setListInt(concat(l.intList(), r.intList()));
  if (is(l, K::LISTVECTOR) && is(r, K::LISTVECTOR))
    return result.setListVector(concat(l.vectorList(), r.vectorList()));
  if (is(l, K::LISTCOLOR) && is(r, K::LISTCOLOR))
    return void(result = Value(concat(l.colorList(), r.colorList())));
  throw InvalidOpException("Unable to sum.");
}

void subtract(Value &result, const Value &l, const Value &r) {
  if (is(l, K::NUMBER) && is(r, K::NUMBER))
    return result.setNumber(l.number() - r.number());
  if (is(l, K::MATRIX) && is(r, K::MATRIX))
    return result.setMatrix(matrixOp(l.matrix(), r.matrix(), -1.0f));
  if (is(l, K::VECTOR) && is(r, K::VECTOR)) {
    DoubleVector a = l.vector(), b = r.vector();
    return result.setVector(a.x - b.x, a.y - b.y, a.z - b.z);
  }
  if (is(l, K::TRANSFORM) && is(r, K::TRANSFORM)) {
    TraceTransform a = l.getTransform(), b = r.getTransform(), t = zeroTransform();
    setMatrixOf(t, matrixOp(matrixOf(a), matrixOf(b), -1.0f));
    for (int i = 0; i < 3; ++i)
      t.offset[i] = a.offset[i] - b.offset[i];
    return result.setTransform(t);
  }
  throw InvalidOpException("Unable to subtract.");
}

void multiply(Value &result, const Value &l, const Value &r) {
  if (is(l, K::NUMBER) && is(r, K::NUMBER))
    return result.setNumber(l.number() * r.number());
  if ((is(l, K::NUMBER) && is(r, K::VECTOR)) || (is(l, K::VECTOR) && is(r, K::NUMBER))) {
    double n = is(l, K::NUMBER) ? l.number() : r.number();
    DoubleVector v = is(l, K::VECTOR) ? l.vector() : r.vector();
    return result.setVector(v.x * n, v.y * n, v.z * n);
  }
  // The dot product: (1, 2, 3) times (4, 5, 6) adds 10 + 4 + 18 = 32. Components are narrowed to
  // float before the double products, so 16777217 counts as 16777216.
  if (is(l, K::VECTOR) && is(r, K::VECTOR)) {
    Vector a, b;
    l.getVector(a);
    r.getVector(b);
    double d = (static_cast<double>(a.y) * b.y + static_cast<double>(a.x) * b.x) + static_cast<double>(a.z) * b.z;
    return result.setNumber(d);
  }
  if (is(l, K::MATRIX) && is(r, K::MATRIX))
    return result.setMatrix(product(l.matrix(), r.matrix()));
  if (is(l, K::VECTOR) && is(r, K::MATRIX)) {
    Matrix m = r.matrix();
    DoubleVector v = l.vector();
    return result.setVector(dotRow(m.m[0], v), dotRow(m.m[1], v), dotRow(m.m[2], v));
  }
  if ((is(l, K::MATRIX) && is(r, K::NUMBER)) || (is(l, K::NUMBER) && is(r, K::MATRIX))) {
    float n = static_cast<float>(is(l, K::NUMBER) ? l.number() : r.number());
    return result.setMatrix(matrixScale(is(l, K::MATRIX) ? l.matrix() : r.matrix(), n));
  }
  if ((is(l, K::COLOR) && is(r, K::NUMBER)) || (is(l, K::NUMBER) && is(r, K::COLOR))) {
    float n = static_cast<float>(is(l, K::NUMBER) ? l.number() : r.number());
    Color c = is(l, K::COLOR) ? l.color() : r.color();
    return result.setColor(Color{c.r * n, c.g * n, c.b * n});
  }
  if (is(l, K::COLOR) && is(r, K::COLOR)) {
    Color a = l.color(), b = r.color();
    return result.setColor(Color{a.r * b.r, a.g * b.g, a.b * b.b});
  }
  if (is(l, K::ACOLOR) && is(r, K::ACOLOR)) {
    AColor a = l.acolor(), b = r.acolor();
    return void(result = Value(AColor{a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}));
  }
  // The factor is rounded to float once and serves both matrix and offset, so the two parts scale
  // alike.
  if ((is(l, K::TRANSFORM) && is(r, K::NUMBER)) || (is(l, K::NUMBER) && is(r, K::TRANSFORM))) {
    float n = static_cast<float>(is(l, K::NUMBER) ? l.number() : r.number());
    TraceTransform t = is(l, K::TRANSFORM) ? l.getTransform() : r.getTransform();
    setMatrixOf(t, matrixScale(matrixOf(t), n));
    for (double &o : t.offset)
      o *= static_cast<double>(n);
    return result.setTransform(t);
  }
  // Composes so that the result applied to a point equals b followed by a. Along x, let a scale by
  // 2 with offset 1 and b by 3 with offset 4: the result scales by 6 with offset 2 * 4 + 1 = 9.
  // Point 1 goes to 7 and then 15, and 6 + 9 is 15 too.
  if (is(l, K::TRANSFORM) && is(r, K::TRANSFORM)) {
    TraceTransform a = l.getTransform(), b = r.getTransform(), t = zeroTransform();
    setMatrixOf(t, product(matrixOf(a), matrixOf(b)));
    DoubleVector o = applyDouble(matrixOf(a), b.offset[0], b.offset[1], b.offset[2]);
    t.offset[0] = o.x + a.offset[0];
    t.offset[1] = o.y + a.offset[1];
    t.offset[2] = o.z + a.offset[2];
    return result.setTransform(t);
  }
  if (is(l, K::TRANSFORM) && is(r, K::VECTOR)) {
    TraceTransform t = l.getTransform();
    DoubleVector v = r.vector();
    DoubleVector o = applyDouble(matrixOf(t), v.x, v.y, v.z);
    return result.setVector(o.x + t.offset[0], o.y + t.offset[1], o.z + t.offset[2]);
  }
  // The offset goes in before the matrix here, the reverse of the branch above. With scale 2,
  // offset (1, 0, 0) and vector (1, 0, 0), transform times vector gives x = 3, vector times
  // transform x = 4.
  if (is(l, K::VECTOR) && is(r, K::TRANSFORM)) {
    TraceTransform t = r.getTransform();
    DoubleVector v = l.vector();
    DoubleVector w{v.x + t.offset[0], v.y + t.offset[1], v.z + t.offset[2]};
    Matrix m = matrixOf(t);
    return result.setVector(dotRow(m.m[0], w), dotRow(m.m[1], w), dotRow(m.m[2], w));
  }
  throw InvalidOpException("Unable to multiply.");
}

// The divisor must be a NUMBER. Each branch multiplies by the reciprocal, so 6 / 4 is 6 * 0.25 =
// 1.5, and the last bit can differ from a direct division. A zero divisor does not throw; in IEEE
// arithmetic it gives infinities, or NaN for 0 / 0.
void divide(Value &result, const Value &l, const Value &r) {
  if (is(r, K::NUMBER)) {
    double n = r.number();
    if (is(l, K::NUMBER))
      return result.setNumber(l.number() * (1.0 / n));
    if (is(l, K::MATRIX))
      return result.setMatrix(matrixScale(l.matrix(), 1.0f / static_cast<float>(n)));
    if (is(l, K::VECTOR)) {
      double s = 1.0 / n;
      DoubleVector v = l.vector();
      return result.setVector(v.x * s, v.y * s, v.z * s);
    }
    if (is(l, K::COLOR)) {
      float s = 1.0f / static_cast<float>(n);
      Color c = l.color();
      return result.setColor(Color{c.r * s, c.g * s, c.b * s});
    }
    if (is(l, K::ACOLOR)) {
      float s = 1.0f / static_cast<float>(n);
      AColor c = l.acolor();
      return void(result = Value(AColor{c.r * s, c.g * s, c.b * s, c.a * s}));
    }
  }
  throw InvalidOpException("Unable to divide.");
}

// A TRANSFORM has both its matrix and its offset negated, and an ACOLOR its alpha too, so alpha 1
// becomes -1.
void negate(Value &v) noexcept {
  switch (v.getType()) {
  case K::NUMBER:
    v.setNumber(-v.number());
    break;
  case K::VECTOR: {
    DoubleVector d = v.vector();
    v.setVector(-d.x, -d.y, -d.z);
    break;
  }
  case K::COLOR: {
    Color c = v.color();
    v.setColor(Color{-c.r, -c.g, -c.b});
    break;
  }
  case K::ACOLOR: {
    AColor c = v.acolor();
    v = Value(AColor{-c.r, -c.g, -c.b, -c.a});
    break;
  }
  case K::MATRIX:
    v.setMatrix(matrixScale(v.matrix(), -1.0f));
    break;
  case K::TRANSFORM: {
    TraceTransform t = v.getTransform();
    setMatrixOf(t, matrixScale(matrixOf(t), -1.0f));
    for (double &o : t.offset)
      o = -o;
    v.setTransform(t);
    break;
  }
  default:
    break;
  }
}

} // namespace ZnUtils
