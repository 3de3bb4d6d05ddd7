/*
 * Declares the interface through which code outside the node classes handles each kind of
 * expression node by its own type. The nodes are only forward declared, so an implementation must
 * include their definitions before it can look inside one. The overloads share one name, so the
 * static type of the argument picks the one that runs.
 */
#pragma once
// Walks expression trees: one visit per expression node class.

#include <cstdint>

#include "znutils/core/CharString.h"
#include "znutils/znscene/parser/SceneTypes.h"

namespace ZnUtils {

class BinaryExpressionAST;
class NumberExpressionAST;
class BuiltinFunctionAST;
class ListExpressionAST;
class PropertyReferenceAST;
class ArrayExpressionAST;
class InterpolateExpressionAST;
class NegatedExpressionAST;
class VectorExpressionAST;
class MatrixExpressionAST;
class AColorExpressionAST;
class TransformExpressionAST;
class TransformHexExpressionAST;
class StringExpressionAST;
class ObjectReferenceAST;
class RuntimeValueAST;
class ObjectIDExpressionAST;
template <class T> class ListTypeExpressionAST;

class Visitor {
public:
  virtual void visit(BinaryExpressionAST &node) = 0;
  virtual void visit(NumberExpressionAST &node) = 0;
  virtual void visit(BuiltinFunctionAST &node) = 0;
  virtual void visit(ListExpressionAST &node) = 0;
  virtual void visit(PropertyReferenceAST &node) = 0;
  virtual void visit(ArrayExpressionAST &node) = 0;
  virtual void visit(InterpolateExpressionAST &node) = 0;
  virtual void visit(NegatedExpressionAST &node) = 0;
  virtual void visit(VectorExpressionAST &node) = 0;
  virtual void visit(MatrixExpressionAST &node) = 0;
  virtual void visit(AColorExpressionAST &node) = 0;
  virtual void visit(TransformExpressionAST &node) = 0;
  virtual void visit(TransformHexExpressionAST &node) = 0;
  virtual void visit(StringExpressionAST &node) = 0;
  virtual void visit(ObjectReferenceAST &node) = 0;
  // Each element type makes the list template a separate class, so each needs its own overload;
  // passing a list of a further type fails to compile until one is added.
  virtual void visit(ListTypeExpressionAST<Vector> &node) = 0;
  virtual void visit(ListTypeExpressionAST<int32_t> &node) = 0;
  virtual void visit(ListTypeExpressionAST<Color> &node) = 0;
  virtual void visit(ListTypeExpressionAST<float> &node) = 0;
  virtual void visit(ListTypeExpressionAST<double> &node) = 0;
  virtual void visit(ListTypeExpressionAST<TraceTransform> &node) = 0;
  virtual void visit(ListTypeExpressionAST<CharString> &node) = 0;
  virtual void visit(RuntimeValueAST &node) = 0;
  virtual void visit(ObjectIDExpressionAST &node) = 0;

protected:
  // Protected and not virtual: outside code cannot delete through a Visitor pointer, so an
  // implementation is destroyed as its own type.
  ~Visitor() = default;
};

} // namespace ZnUtils
