#pragma once
// Allocation failures as errors. Deep code throws std::bad_alloc (or the
// sequence's ExceptionMsg); each step of the tool that reads, converts or
// writes a file catches them at one boundary and reports an error chain
// whose record starts with "Out of memory", naming the step and the file.

#include <new>
#include <utility>

#include "znutils/core/ErrorCode.h"
#include "znutils/core/ExceptionMsg.h"

namespace ZnUtils {

/// The code of every out-of-memory record.
constexpr int32_t kOutOfMemoryCode = -3;

/// "Out of memory while <doing> "<file>"" (a null file leaves the name out),
/// chained on `cause` when there is one.
ErrorCode outOfMemoryError(const char *context, const char *doing, const char *file, ErrorCode cause = {});

/// Runs `step` (returning ErrorCode); an allocation failure inside it
/// becomes outOfMemoryError(context, doing, file). Whatever the step owns
/// is released by unwinding before the error is made.
template <class Step>
ErrorCode guardAllocation(const char *context, const char *doing, const char *file, Step &&step) {
  try {
    return std::forward<Step>(step)();
  } catch (const std::bad_alloc &) {
    return outOfMemoryError(context, doing, file);
  } catch (const ExceptionMsg &e) { // thrown only by a sequence block that cannot be allocated
    return outOfMemoryError(context, doing, file, ErrorCode(nullptr, kOutOfMemoryCode, "%s", e.getMessage()));
  }
}

} // namespace ZnUtils
