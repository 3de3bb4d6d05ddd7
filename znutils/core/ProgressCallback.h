#pragma once
// The progress and message interface every module receives. A null pointer
// means that nothing is reported.

#include <atomic>
#include <cstdarg>
#include <cstdint>

#include "znutils/core/ErrorCode.h"
#include "znutils/core/PluginBase.h"
#include "znutils/core/Table.h"

namespace ZnUtils {

/// Message levels of the convenience operations.
inline constexpr int kLevelError = 9998;
inline constexpr int kLevelWarning = 19998;
inline constexpr int kLevelInfo = 20000;
inline constexpr int kLevelDebug = 39998;
inline constexpr int kLevelErrorChain = 0;

/// An object told about aborts through ProgressCallback::setAbort.
class ProgressSubCallback {
public:
  virtual ~ProgressSubCallback() = default;
  virtual void setAbort(int flag) = 0;
};

/// Optional extension that receives every printed message (for hosts that
/// capture messages). Called only while `enabled` is non-zero.
class ProgressPrintExtension : public PluginInterface {
public:
  static constexpr uint64_t kInterfaceId = 2021051201; // 0x7876CB41
  uint64_t getInterfaceId() override { return kInterfaceId; }
  virtual void printMessage(int level, const char *format, va_list args, int reserved) = 0;

  int32_t enabled = 1;
};

class ProgressCallback : public PluginBase {
public:
  ProgressCallback() = default;
  ProgressCallback(const ProgressCallback &) = delete;
  ProgressCallback &operator=(const ProgressCallback &) = delete;
  ~ProgressCallback() override;

  /// total = 0; attaches the report-once extension unless one is attached.
  virtual int reset();
  virtual int hideWindow() = 0;
  /// total = n, or 1 when n <= 0.
  virtual void setTotal(int n);
  virtual int getTotal() { return total.load(); }
  virtual void addTotal(int n) { total.fetch_add(n); }
  virtual void setProgress(int step) = 0;
  virtual int getProgress() = 0;
  virtual void setTitle(const char *text) = 0;
  virtual void setProgressText(const char *text) = 0;
  virtual int isAborted() = 0;
  virtual int getAbortFlag() = 0;
  /// Passes the flag to every sub-callback.
  virtual void setAbort(int flag);
  /// 1 when added, 0 when already present.
  virtual int addSubCallback(ProgressSubCallback *object);
  /// Moves the last entry into the removed one's place; 0 when not found.
  virtual int removeSubCallback(ProgressSubCallback *object);
  virtual int hasSubCallback(ProgressSubCallback *object);
  virtual int wantsMessagePump() = 0;
  virtual void pumpMessages() = 0;
  virtual int reservedQuery() = 0;
  virtual void reservedAction() = 0;
  virtual void print(int level, const char *format, ...) ZN_PRINTF_FORMAT(3, 4);
  virtual void disableOutput() = 0;
  virtual void enableOutput() = 0;
  virtual void indent() = 0;
  virtual void unindent() = 0;
  virtual void reservedHook1() = 0;
  virtual void reservedHook2() = 0;
  virtual void progressStart() {}
  virtual void progressEnd() {}
  virtual void reservedHook3() {}
  virtual void reservedHook4() {}
  virtual void debug(const char *format, ...) ZN_PRINTF_FORMAT(2, 3);
  virtual void warning(const char *format, ...) ZN_PRINTF_FORMAT(2, 3);
  /// One level-0 line per record, newest first, causes indented by two spaces.
  virtual void printErrorCode(const ErrorCode &error);
  virtual void error(const char *format, ...) ZN_PRINTF_FORMAT(2, 3);
  virtual void info(const char *format, ...) ZN_PRINTF_FORMAT(2, 3);
  virtual void flush() {}
  virtual void vprint(int level, const char *format, va_list args) = 0;

  std::atomic<int32_t> total{0};
  Table<ProgressSubCallback *> subCallbacks{-1}; ///< grows by doubling

protected:
  /// vprint, then the print extension when attached and enabled.
  void printAt(int level, const char *format, va_list args);
};

} // namespace ZnUtils
