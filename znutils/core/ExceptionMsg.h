#pragma once
// The one exception type thrown by the utility layer itself.

#include "znutils/core/ErrorCode.h"

namespace ZnUtils {

class ExceptionMsg {
public:
  static constexpr int kTextSize = 1024;
  explicit ExceptionMsg(const char *format, ...) ZN_PRINTF_FORMAT(2, 3);
  ExceptionMsg(const ExceptionMsg &other) = default;
  virtual ~ExceptionMsg() = default;
  virtual const char *getMessage() const { return text; }

  char text[kTextSize];
};

} // namespace ZnUtils
