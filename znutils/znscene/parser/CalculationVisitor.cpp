/*
 * Computes the value of an expression tree by recursion over a value stack. A visit obtains its
 * operands through evaluate(), which pops each result at once, and then pushes its own, so the
 * stack returns to its former height between operands. References to properties and objects are
 * followed during evaluation, using the visitor's time and key-holding setting. Type mismatches
 * and unresolved references that cannot be represented as a value end the evaluation with
 * InvalidOpException.
 */
#include "znutils/znscene/parser/CalculationVisitor.h"

#include <new>

#include "znutils/znscene/parser/EvaluationDepth.h"
#include "znutils/znscene/parser/Exceptions.h"
#include "znutils/znscene/parser/TextJoin.h"
#include "znutils/znscene/parser/Parser.h"
#include "znutils/znscene/parser/ValueArithmetic.h"

namespace ZnUtils {

Value CalculationVisitor::top() const { return stack_.empty() ? Value() : stack_.back(); }

Value CalculationVisitor::evaluate(ExpressionAST &node) {
  // The guard lives until the return and so spans all nested visits below this node.
  EvaluationDepth guard;
  node.accept(*this);
  // Relies on accept() having pushed a value; a visit that returned without pushing would take its
  // caller's value or read an empty stack.
  Value result = std::move(stack_.back());
  stack_.pop_back();
  return result;
}

// Reads the object's property at the visitor's time. A null object, a missing property and a
// failed getValue() all end in the same exception.
Value CalculationVisitor::resolveRuntime(const Value &value) {
  Object *object = nullptr;
  CharString propertyName;
  value.runtimeValue(object, propertyName);
  Property *property = object ? object->findProperty(propertyName.c_str()) : nullptr;
  Value resolved;
  if (property) {
    EvaluationDepth guard;
    if (property->getValue(resolved, time_, holdKeys_))
      return resolved;
  }
  throw InvalidOpException(joinText({"Unable to resolve runtime value '", propertyName.c_str(), "'"}));
}

void CalculationVisitor::applyOperator(Value &result, int op, const Value &left, const Value &right) {
  // Resolves one operand and calls itself again, so the left side is settled before the right, and
  // a property that yields another runtime value is resolved in turn. The switch therefore never
  // sees a RUNTIMEVALUE.
  if (left.getType() == Value::RUNTIMEVALUE)
    return applyOperator(result, op, resolveRuntime(left), right);
  if (right.getType() == Value::RUNTIMEVALUE)
    return applyOperator(result, op, left, resolveRuntime(right));
  switch (op) {
  case 13: return sum(result, left, right);
  case 14: return subtract(result, left, right);
  case 15: return divide(result, left, right);
  case 16: return multiply(result, left, right);
  default: throw InvalidOpException("Unknown operator");
  }
}

void CalculationVisitor::visit(BinaryExpressionAST &node) {
  // Both operands are off the stack before the operator runs, so only the result is pushed.
  Value left = evaluate(*node.left);
  Value right = evaluate(*node.right);
  Value result;
  applyOperator(result, node.op, left, right);
  stack_.push_back(std::move(result));
}

void CalculationVisitor::visit(NumberExpressionAST &node) { stack_.emplace_back(node.value); }

void CalculationVisitor::visit(ListExpressionAST &node) {
  PtrArray<Value> list = PtrArray<Value>::allocate(static_cast<int32_t>(node.items.size()));
  // A count short of the request means the allocation failed; stopping here keeps the loop from
  // writing past the array. An empty list is exempt, as it has nothing to store.
  if (!node.items.empty() && list.count != static_cast<int32_t>(node.items.size()))
    throw std::bad_alloc();
  for (size_t i = 0; i < node.items.size(); ++i)
    list.data[i] = evaluate(*node.items[i]);
  stack_.emplace_back(list);
}

void CalculationVisitor::visit(PropertyReferenceAST &node) {
  // A missing target is an error, but a target without a value is not: it yields a default Value.
  if (!node.target)
    throw InvalidOpException(joinText({"Unresolved reference to ", node.name.c_str(), ".", node.propertyName.c_str()}));
  if (!node.target->value) {
    stack_.emplace_back();
    return;
  }
  // The target's expression is evaluated afresh by this visitor, so it sees the same time as the
  // referring expression.
  stack_.push_back(evaluate(*node.target->value));
}

void CalculationVisitor::visit(ArrayExpressionAST &node) {
  // Walks down the unevaluated tree, one level per index, and evaluates only the element finally
  // reached; its siblings are never computed.
  ExpressionAST *current = node.base;
  for (ExpressionAST *indexExpression : node.indices) {
    Value index = evaluate(*indexExpression);
    if (index.getType() != Value::NUMBER)
      throw InvalidOpException("Array indexer expected to evaluate to a number.");
    double n = index.number();
    // Written as a negated range so that NaN fails as well. The cast truncates toward zero, so
    // -0.5 selects element 0 and 2.9 selects element 2; the upper bound keeps the cast within int.
    if (!(n > -1.0 && n < 2147483647.0))
      throw InvalidOpException("Array index out of range");
    current = current->getElement(static_cast<int>(n));
    if (!current)
      throw InvalidOpException("Array index out of range");
  }
  stack_.push_back(evaluate(*current));
}

void CalculationVisitor::visit(NegatedExpressionAST &node) {
  Value v = evaluate(*node.operand);
  negate(v);
  stack_.push_back(std::move(v));
}

void CalculationVisitor::visit(VectorExpressionAST &node) {
  // One node class serves colors and vectors: COLOR narrows the components to float, and any other
  // kind gives a vector of doubles.
  bool color = node.kind == Value::COLOR;
  const char *message = color ? "Color expected to contain numbers only" : "Vector expected to contain numbers only";
  double c[3];
  ExpressionAST *parts[3] = {node.x, node.y, node.z};
  // Components are evaluated in order, and the first that is not a number throws before the later
  // ones are evaluated.
  for (int i = 0; i < 3; ++i) {
    Value v = evaluate(*parts[i]);
    if (v.getType() != Value::NUMBER)
      throw InvalidOpException(message);
    c[i] = v.number();
  }
  if (color)
    stack_.emplace_back(Color{static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])});
  else
    stack_.emplace_back(c[0], c[1], c[2]);
}

void CalculationVisitor::visit(MatrixExpressionAST &node) {
  Matrix m;
  ExpressionAST *rows[3] = {node.row0, node.row1, node.row2};
  for (int i = 0; i < 3; ++i) {
    Value v = evaluate(*rows[i]);
    if (v.getType() != Value::VECTOR)
      throw InvalidOpException("Matrix expected to contain vectors only");
    // Each vector fills one row of the matrix, in the order row0, row1, row2.
    v.getVector(m.m[i]);
  }
  stack_.emplace_back(m);
}

void CalculationVisitor::visit(AColorExpressionAST &node) {
  float c[4];
  ExpressionAST *parts[4] = {node.r, node.g, node.b, node.a};
  for (int i = 0; i < 4; ++i) {
    Value v = evaluate(*parts[i]);
    if (v.getType() != Value::NUMBER)
      throw InvalidOpException("AColor expected to contain numbers only");
    c[i] = static_cast<float>(v.number());
  }
  stack_.emplace_back(AColor{c[0], c[1], c[2], c[3]});
}

void CalculationVisitor::visit(TransformExpressionAST &node) {
  Value m = evaluate(*node.matrix);
  // The matrix is checked before the offset is evaluated, so an error in the matrix is reported
  // first.
  if (m.getType() != Value::MATRIX)
    throw InvalidOpException("First element of transformation expected to be Matrix");
  Value o = evaluate(*node.offset);
  if (o.getType() != Value::VECTOR)
    throw InvalidOpException("Transformation's offset expected to be Vector");
  // Starts from a zeroed transform, then sets the matrix part and the three offset components
  // separately.
  TraceTransform t = zeroTransform();
  setMatrixOf(t, m.matrix());
  DoubleVector d = o.vector();
  t.offset[0] = d.x;
  t.offset[1] = d.y;
  t.offset[2] = d.z;
  stack_.emplace_back(t);
}

// The transform is decoded from its coded text each time the node is visited.
void CalculationVisitor::visit(TransformHexExpressionAST &node) { stack_.emplace_back(node.decodeTransform()); }

void CalculationVisitor::visit(StringExpressionAST &node) {
  stack_.push_back(Value::makeString(node.getText(), node.sourceDirectory));
}

void CalculationVisitor::visit(ObjectReferenceAST &node) {
  // The lookup happens at evaluation, not when the node is built. An unknown name is no error
  // here: the name itself becomes the value.
  Object *object = node.parser ? node.parser->findObject(node.name.c_str()) : nullptr;
  if (object)
    stack_.emplace_back(object);
  else
    stack_.push_back(Value::makeObjectName(node.name));
}

void CalculationVisitor::visit(ListTypeExpressionAST<Vector> &node) { stack_.emplace_back(node.getList()); }
void CalculationVisitor::visit(ListTypeExpressionAST<int32_t> &node) { stack_.emplace_back(node.getList()); }
void CalculationVisitor::visit(ListTypeExpressionAST<Color> &node) { stack_.emplace_back(node.getList()); }
void CalculationVisitor::visit(ListTypeExpressionAST<float> &node) { stack_.emplace_back(node.getList()); }
void CalculationVisitor::visit(ListTypeExpressionAST<double> &node) { stack_.emplace_back(node.getList()); }
void CalculationVisitor::visit(ListTypeExpressionAST<TraceTransform> &node) { stack_.emplace_back(node.getList()); }
void CalculationVisitor::visit(ListTypeExpressionAST<CharString> &node) {
  stack_.push_back(Value::makeStringList(node.sourceDirectory, node.getList()));
}

void CalculationVisitor::visit(RuntimeValueAST &node) {
  // The object may be null here; nothing is thrown until an operator needs the value and
  // resolveRuntime() finds no property.
  Object *object = node.parser ? node.parser->findObject(node.name.c_str()) : nullptr;
  stack_.emplace_back(object, node.valueName);
}

void CalculationVisitor::visit(ObjectIDExpressionAST &node) { stack_.push_back(Value::makeObjectId(node.id)); }

} // namespace ZnUtils
