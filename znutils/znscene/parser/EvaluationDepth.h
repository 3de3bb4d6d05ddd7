#pragma once
// Bounds the nesting of evaluation on one thread. Reference and value cycles
// (a property that refers to itself, directly or through runtime values and
// other references) end in an InvalidOpException instead of a stack overflow.

#include <cstdint>

namespace ZnUtils {

class EvaluationDepth {
public:
  static constexpr int32_t kMaxDepth = 1000;
  /// Throws InvalidOpException when the thread is already kMaxDepth deep.
  EvaluationDepth();
  ~EvaluationDepth();
  EvaluationDepth(const EvaluationDepth &) = delete;
  EvaluationDepth &operator=(const EvaluationDepth &) = delete;
};

} // namespace ZnUtils
