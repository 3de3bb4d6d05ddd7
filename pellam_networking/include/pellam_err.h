#pragma once
// Pellam::Err, the error record of every fallible operation, and pmbool, the
// boolean most operations return.
//
// Convention: the caller owns an Err and passes it first. An operation
// handed an Err that already holds an error does nothing and returns false;
// on failure it sets a code of the table below with its source location and
// a message and returns false; on success it leaves the record alone.
//
// The message chain is shared between copies of a record. Its records are
// immutable once made; their reference counts are plain integers, so the
// copies of one record are used on one thread at a time.

#include <cstdarg>
#include <cstdint>

#include "pellam_export.h"
#include "znutils/core/CharString.h"
#include "znutils/core/ErrorCode.h"

namespace Pellam {

/// Boolean result: non-zero is true.
struct pmbool {
  int32_t value = 0;
  constexpr pmbool() = default;
  constexpr pmbool(bool b) : value(b ? 1 : 0) {}
  constexpr explicit pmbool(int32_t v, int) : value(v) {}
  constexpr operator bool() const { return value != 0; }
};

/// Codes of Err (negative; 0 = no error).
enum ErrCode : int32_t {
  kErrListen = -800,          ///< listening socket set-up failed
  kErrConnect = -801,         ///< connection to the server failed
  kErrState = -802,           ///< wrong state, or no free port in the automatic range
  kErrSystem = -803,          ///< a system or library call failed
  kErrShutdown = -804,        ///< shutting down or past the end
  kErrNotInitialized = -805,  ///< not initialised / initialize() failed
  kErrDnsAgain = -806,
  kErrDnsFamily = -807,
  kErrDnsNoData = -808,
  kErrDnsNoName = -809,
  kErrOther = -810,           ///< other library failure
  kErrInternal = -811,        ///< utility-layer error without a code, internal fault
  kErrOpenSSL = -812,
  kErrFileIO = -813,
  kErrAlready = -814,         ///< already initialised or installed
  kErrInvalidArgument = -815,
  kErrInvalidPort = -816,
  kErrNoSuchId = -817,
  kErrNotImplemented = -818,
  kErrStructSize = -819,
  kErrNotAllowed = -820,
  kErrMalformed = -821,
  kErrBadResponse = -823,
  kErrSocket = -826,
  kErrFirewall = -827,
  kErrApplication = -828,
  kErrSync = -829,
};

namespace Detail {
struct ErrRecord;
}

class PELLAM_API Err {
public:
  int32_t code = 0;
  /// Bit 0: the error has been reported.
  uint32_t flags = 0;

  Err() noexcept = default;
  Err(const Err &other) noexcept;
  Err(Err &&other) noexcept;
  Err &operator=(const Err &other) noexcept;
  Err &operator=(Err &&other) noexcept;
  ~Err();

  /// Code 0 clears the record (true); any other code puts a new record
  /// {"file:line", code, message} in front of the chain (false).
  pmbool setErrorVA(int code, const char *file, int line, const char *format, va_list args);
  pmbool setError(int code, const char *file, int line, const char *format, ...) PELLAM_PRINTF(5, 6);
  /// Takes over a utility-layer chain: code 0 with a chain becomes -811.
  pmbool setError(int code, const ZnUtils::ErrorCode &chain);
  static Err Make(int code, const char *file, int line, const char *format, ...) PELLAM_PRINTF(4, 5);
  /// -828 with the message and no location; always false.
  pmbool setApplicationError(const char *format, ...) PELLAM_PRINTF(2, 3);

  /// Null when the code is 0; "" when there is no record.
  const char *getErrMsg() const;
  /// "location [code] message" of the newest record; empty when code is 0.
  ZnUtils::CharString getFullErrMsg() const;
  /// True once, then false; sets the reported flag.
  bool needReport();
  void becomeReported() { flags |= 1u; }
  bool isError() const { return code != 0; }

  /// Location text of the index-th record (0 = newest), null beyond.
  const char *getLocation(int index = 0) const;
  /// Message and code of the index-th record; null / 0 beyond the chain.
  const char *getMessage(int index) const;
  int32_t getRecordCode(int index) const;
  /// Number of records in the chain.
  int chainLength() const;
  /// Drops code, flags and chain.
  void clear();

private:
  void releaseChain() noexcept;
  Detail::ErrRecord *chain_ = nullptr;
};

} // namespace Pellam

/// Sets err with this file's location; the file text comes from the
/// kPnSourceFile constant each source defines.
#define PN_SET_ERROR(err, code, ...) (err).setError((code), kPnSourceFile, __LINE__, __VA_ARGS__)
