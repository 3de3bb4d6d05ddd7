#pragma once
// A procedure run on one pooled worker thread, without the caller waiting.

namespace ZnUtils {

class ThreadProcedure {
public:
  virtual ~ThreadProcedure() = default;
  virtual void run(void *data) = 0;
  /// Thread name shown in debuggers, or null.
  virtual const char *getName() { return nullptr; }
};

} // namespace ZnUtils
