#pragma once
// Evaluates an expression tree into one Value at a time: a stack machine in
// which every visit leaves exactly one Value on the stack or throws
// InvalidOpException. One visitor serves one evaluation on one thread.

#include <cstdint>
#include <vector>

#include "znutils/znscene/parser/AST.h"
#include "znutils/znscene/parser/Value.h"

namespace ZnUtils {

class CalculationVisitor final : public Visitor {
public:
  CalculationVisitor(double time, int holdKeys) : time_(time), holdKeys_(holdKeys) {}
  virtual ~CalculationVisitor() = default;

  void setTime(double time) { time_ = time; }
  double time() const { return time_; }
  int holdKeys() const { return holdKeys_; }
  /// Copy of the value on top of the stack (UNKNOWN when empty).
  Value top() const;
  /// Visits the node and pops its result.
  Value evaluate(ExpressionAST &node);

  /// The operator of a binary node (token code 13 '+', 14 '-', 15 '/', 16 '*'),
  /// runtime-value operands resolved first.
  void applyOperator(Value &result, int op, const Value &left, const Value &right);

  void visit(BinaryExpressionAST &node) override;
  void visit(NumberExpressionAST &node) override;
  void visit(BuiltinFunctionAST &node) override;
  void visit(ListExpressionAST &node) override;
  void visit(PropertyReferenceAST &node) override;
  void visit(ArrayExpressionAST &node) override;
  void visit(InterpolateExpressionAST &node) override;
  void visit(NegatedExpressionAST &node) override;
  void visit(VectorExpressionAST &node) override;
  void visit(MatrixExpressionAST &node) override;
  void visit(AColorExpressionAST &node) override;
  void visit(TransformExpressionAST &node) override;
  void visit(TransformHexExpressionAST &node) override;
  void visit(StringExpressionAST &node) override;
  void visit(ObjectReferenceAST &node) override;
  void visit(ListTypeExpressionAST<Vector> &node) override;
  void visit(ListTypeExpressionAST<int32_t> &node) override;
  void visit(ListTypeExpressionAST<Color> &node) override;
  void visit(ListTypeExpressionAST<float> &node) override;
  void visit(ListTypeExpressionAST<double> &node) override;
  void visit(ListTypeExpressionAST<TraceTransform> &node) override;
  void visit(ListTypeExpressionAST<CharString> &node) override;
  void visit(RuntimeValueAST &node) override;
  void visit(ObjectIDExpressionAST &node) override;

private:
  Value resolveRuntime(const Value &value);
  void blend(KeyList *previous, KeyList *next, double weight);

  double time_;
  int holdKeys_;
  std::vector<Value> stack_;
};

} // namespace ZnUtils
