/*
 * Hands out raw pointers to syntax-tree nodes whose storage stays with the pools, one ASTNodePool
 * per node class. A caller gets a node from take(), may return it through give(), and must drop
 * its pointers once clear() runs, because that ends the lifetime of all nodes together. Nothing
 * here locks, so a pool must not be used from two threads at once.
 */
#pragma once
// Pools of the frequent node classes: elements come from blocks of 1000 and
// go back to a free list when released; memory is freed only when the pools
// are emptied or destroyed.

#include <cstdint>
#include <memory>
#include <vector>

#include "znutils/znscene/parser/AST.h"

namespace ZnUtils {

// Elements are constructed with their block and destroyed with it, so take() and give() run no
// constructor or destructor, and T needs a default constructor.
template <class T> class ASTNodePool {
public:
  static constexpr int32_t kBlockSize = 1000;

  /// A fresh node, or the most recently released one.
  T *take() {
    ++liveCount_;
    if (!freeList_.empty()) {
      // Nothing is reset here: a reused node keeps the field values it had when it was given back.
      T *node = freeList_.back();
      freeList_.pop_back();
      return node;
    }
    // used_ is the next unused index of the last block; earlier blocks are full. With no releases,
    // the 1001st take() finds used_ at 1000 and opens a second block at index 0.
    if (blocks_.empty() || used_ == kBlockSize) {
      blocks_.push_back(std::make_unique<T[]>(kBlockSize));
      used_ = 0;
    }
    return &blocks_.back()[used_++];
  }
  // The node must come from this pool and be given back once; a second give() would list it twice
  // and let take() hand it to two users.
  void give(T *node) {
    freeList_.push_back(node);
    --liveCount_;
  }
  /// Destroys every element and frees every block.
  void clear() {
    // The free list points into the blocks, so both must be emptied together.
    freeList_.clear();
    blocks_.clear();
    used_ = 0;
    liveCount_ = 0;
  }
  int32_t liveCount() const { return liveCount_; }

private:
  std::vector<std::unique_ptr<T[]>> blocks_;
  std::vector<T *> freeList_;
  int32_t used_ = 0;
  // Nodes taken and not yet given back: 2 after three takes and one give.
  int32_t liveCount_ = 0;
};

class ASTNodePools {
public:
  NumberExpressionAST *makeNumber(double value);
  StringExpressionAST *makeString(const CharString &text, const CharString &sourceDirectory);
  StringExpressionAST *makeLongString(const SourcePosition &location, int32_t length,
                                      const CharString &sourceDirectory, int32_t firstEscape);
  VectorExpressionAST *makeVector(int32_t kind, ExpressionAST *x, ExpressionAST *y, ExpressionAST *z);
  AColorExpressionAST *makeAColor(ExpressionAST *r, ExpressionAST *g, ExpressionAST *b, ExpressionAST *a);
  MatrixExpressionAST *makeMatrix(ExpressionAST *row0, ExpressionAST *row1, ExpressionAST *row2);
  TransformExpressionAST *makeTransform(ExpressionAST *matrix, ExpressionAST *offset);
  TransformHexExpressionAST *makeTransformHex(const SourcePosition &location, int32_t length);
  NegatedExpressionAST *makeNegated(ExpressionAST *operand);
  ObjectIDExpressionAST *makeObjectId(uint64_t id);
  ObjectReferenceAST *makeObjectReference(const CharString &name);
  InterpolateExpressionAST *makeInterpolate();
  KeyList *makeKeyList();
  PropertyAST *makeProperty(const CharString &name, ExpressionAST *value, const CharString &sourceName,
                            int32_t line);
  ObjectAST *makeObject();

  /// Empties every pool (every element destroyed).
  void clear();

  ASTNodePool<StringExpressionAST> strings;
  ASTNodePool<NumberExpressionAST> numbers;
  ASTNodePool<AColorExpressionAST> acolors;
  ASTNodePool<VectorExpressionAST> vectors;
  ASTNodePool<MatrixExpressionAST> matrices;
  ASTNodePool<NegatedExpressionAST> negations;
  ASTNodePool<ObjectIDExpressionAST> objectIds;
  ASTNodePool<ObjectReferenceAST> objectReferences;
  ASTNodePool<TransformExpressionAST> transforms;
  ASTNodePool<TransformHexExpressionAST> transformHexes;
  ASTNodePool<InterpolateExpressionAST> interpolations;
  ASTNodePool<KeyList> keys;
  ASTNodePool<PropertyAST> properties;
  ASTNodePool<ObjectAST> objects;
};

} // namespace ZnUtils
