#pragma once
// Chained error value: null on success, otherwise the newest of a chain of
// records (newest first). Record counts are plain integers: a chain belongs
// to one thread at a time.

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "znutils/core/CharString.h"

#if defined(__GNUC__)
#define ZN_PRINTF_FORMAT(fmtIndex, argIndex) __attribute__((format(printf, fmtIndex, argIndex)))
#else
#define ZN_PRINTF_FORMAT(fmtIndex, argIndex)
#endif

namespace ZnUtils {

class ErrorCode {
public:
  static constexpr int kMessageSize = 512;

  struct Record {
    const char *context;        ///< static text naming the operation; may be null
    char message[kMessageSize]; ///< at most 510 characters, NUL-terminated
    int32_t code;
    Record *cause;              ///< next older record
    void (*freeFn)(void *);
    int32_t refCount;
  };

  ErrorCode() noexcept = default;
  /// New record without cause; a null format leaves the message empty.
  ErrorCode(const char *context, int32_t code, const char *format, ...) ZN_PRINTF_FORMAT(4, 5);
  ErrorCode(const ErrorCode &other) noexcept;
  ErrorCode(ErrorCode &&other) noexcept;
  ~ErrorCode();
  ErrorCode &operator=(const ErrorCode &other) noexcept;
  ErrorCode &operator=(ErrorCode &&other) noexcept;

  /// New record whose cause is `cause` (moved in: the source becomes null).
  /// When the record cannot be allocated the cause itself is returned.
  static ErrorCode chain(ErrorCode &cause, const char *context, int32_t code, const char *format, ...)
      ZN_PRINTF_FORMAT(4, 5);
  static ErrorCode chainV(ErrorCode &cause, const char *context, int32_t code, const char *format,
                          va_list args);
  static ErrorCode makeV(const char *context, int32_t code, const char *format, va_list args);

  /// Replaces this chain by one record whose message is formatted into a
  /// zeroed 512-byte buffer first; a null format gives no message.
  void makeFormatted(const char *context, int32_t code, const char *format, ...)
      ZN_PRINTF_FORMAT(4, 5);

  /// Puts a new record in front of this chain in place.
  void push(const char *context, int32_t code, const char *format, ...) ZN_PRINTF_FORMAT(4, 5);
  void pushV(const char *context, int32_t code, const char *format, va_list args);
  /// Copies of other's records, newest first, then this chain.
  void pushChain(const ErrorCode &other);

  /// Code of the index-th record (0 = newest); 0 beyond the chain.
  int32_t getCode(int index = 0) const noexcept;
  /// Whole chain as text; "No error" when null.
  CharString getText() const;
  /// Same text into a caller's buffer; always terminated when size > 0.
  void formatText(char *buffer, int64_t size) const;

  bool isError() const noexcept { return head_ != nullptr; }
  explicit operator bool() const noexcept { return head_ != nullptr; }
  void release() noexcept;

  /// Newest record, or null.
  const Record *head() const noexcept { return head_; }

private:
  explicit ErrorCode(Record *head) noexcept : head_(head) {}
  Record *head_ = nullptr;
};

} // namespace ZnUtils
