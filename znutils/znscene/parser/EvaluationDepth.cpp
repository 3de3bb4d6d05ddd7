/*
 * Keeps a per-thread count of the living EvaluationDepth objects, raised by the constructor and
 * lowered by the destructor.
 */
#include "znutils/znscene/parser/EvaluationDepth.h"

#include "znutils/znscene/parser/Exceptions.h"

namespace ZnUtils {

namespace {
thread_local int32_t depth = 0;
}

EvaluationDepth::EvaluationDepth() {
  // Must throw before the increment: the destructor does not run for an object whose constructor
  // threw, so the count would stay too high.
  if (depth >= kMaxDepth)
    throw InvalidOpException("Evaluation nested too deeply (reference cycle?)");
  ++depth;
}

EvaluationDepth::~EvaluationDepth() { --depth; }

} // namespace ZnUtils
