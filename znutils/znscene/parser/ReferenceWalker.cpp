/*
 * Descends into the children of each composite expression node in a fixed order, passing each
 * child back through walk, which skips nulls and dispatches on the node's real type.
 */
#include "znutils/znscene/parser/ReferenceWalker.h"

namespace ZnUtils {

void ReferenceWalker::visit(BinaryExpressionAST &node) {
  walk(node.left);
  walk(node.right);
}

// Stops at argCount or at four, whichever is smaller, so a larger count cannot lead past the
// fourth slot.
void ReferenceWalker::visit(BuiltinFunctionAST &node) {
  for (int i = 0; i < node.argCount && i < 4; ++i)
    walk(node.args[i]);
}

void ReferenceWalker::visit(ListExpressionAST &node) {
  for (ExpressionAST *item : node.items)
    walk(item);
}

void ReferenceWalker::visit(ArrayExpressionAST &node) {
  walk(node.base);
  for (ExpressionAST *index : node.indices)
    walk(index);
}

// The hook runs after the keys, so interpolations nested in a key are reported before the one that
// encloses them.
void ReferenceWalker::visit(InterpolateExpressionAST &node) {
  for (KeyList *key = node.firstKey; key; key = key->next) {
    walk(key->time);
    walk(key->value);
  }
  afterInterpolation(node);
}

void ReferenceWalker::visit(VectorExpressionAST &node) {
  walk(node.x);
  walk(node.y);
  walk(node.z);
}

void ReferenceWalker::visit(MatrixExpressionAST &node) {
  walk(node.row0);
  walk(node.row1);
  walk(node.row2);
}

void ReferenceWalker::visit(AColorExpressionAST &node) {
  walk(node.r);
  walk(node.g);
  walk(node.b);
  walk(node.a);
}

void ReferenceWalker::visit(TransformExpressionAST &node) {
  walk(node.matrix);
  walk(node.offset);
}

} // namespace ZnUtils
