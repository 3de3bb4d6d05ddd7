/*
 * Works by double dispatch: walk calls accept on a node, which comes back to the visit overload
 * for its type, and that either walks the children, calls a hook or does nothing. Subclasses
 * override only the hooks they need and start each tree with walk.
 */
#pragma once
// Walks every node of an expression tree and calls a hook for each kind of
// reference node and, after its keys, for each interpolation.

#include "znutils/znscene/parser/AST.h"

namespace ZnUtils {

// A subclass that overrides visit for a composite node takes over its descent, and must walk the
// children itself or the references below are missed.
class ReferenceWalker : public Visitor {
public:
  // Null is accepted, so empty properties and child slots that were never filled need no check by
  // callers.
  void walk(ExpressionAST *node) {
    if (node)
      node->accept(*this);
  }

  void visit(BinaryExpressionAST &node) override;
  void visit(NumberExpressionAST &) override {}
  void visit(BuiltinFunctionAST &node) override;
  void visit(ListExpressionAST &node) override;
  void visit(PropertyReferenceAST &node) override { onPropertyReference(node); }
  void visit(ArrayExpressionAST &node) override;
  void visit(InterpolateExpressionAST &node) override;
  void visit(NegatedExpressionAST &node) override { walk(node.operand); }
  void visit(VectorExpressionAST &node) override;
  void visit(MatrixExpressionAST &node) override;
  void visit(AColorExpressionAST &node) override;
  void visit(TransformExpressionAST &node) override;
  void visit(TransformHexExpressionAST &) override {}
  void visit(StringExpressionAST &) override {}
  void visit(ObjectReferenceAST &node) override { onObjectReference(node); }
  void visit(ListTypeExpressionAST<Vector> &) override {}
  void visit(ListTypeExpressionAST<int32_t> &) override {}
  void visit(ListTypeExpressionAST<Color> &) override {}
  void visit(ListTypeExpressionAST<float> &) override {}
  void visit(ListTypeExpressionAST<double> &) override {}
  void visit(ListTypeExpressionAST<TraceTransform> &) override {}
  void visit(ListTypeExpressionAST<CharString> &) override {}
  void visit(RuntimeValueAST &node) override { onRuntimeValue(node); }
  void visit(ObjectIDExpressionAST &) override {}

protected:
  // Protected, so outside code cannot delete a walker through a pointer to this class.
  ~ReferenceWalker() = default;
  virtual void onPropertyReference(PropertyReferenceAST &) {}
  virtual void onObjectReference(ObjectReferenceAST &) {}
  virtual void onRuntimeValue(RuntimeValueAST &) {}
  virtual void afterInterpolation(InterpolateExpressionAST &) {}
};

} // namespace ZnUtils
