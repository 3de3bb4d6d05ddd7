#pragma once
// Readable texts of system error codes. Here the codes are the system's
// errno values; where code written for the other system names one of its
// codes, the errno value of the same meaning is used:
//   ERROR_FILE_NOT_FOUND 2, ERROR_PATH_NOT_FOUND 3 -> ENOENT
//   ERROR_ACCESS_DENIED 5                         -> EACCES
//   ERROR_INVALID_HANDLE 6                        -> EBADF
//   ERROR_NOT_ENOUGH_MEMORY 8                     -> ENOMEM
//   ERROR_BROKEN_PIPE 109                         -> EPIPE
//   ERROR_ALREADY_EXISTS 183                      -> EEXIST
//   WAIT_TIMEOUT 258                              -> ETIMEDOUT
// Internet-transfer codes (12000 to 12175) have no table here and give the
// fallback text.

#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/string/String.h"

namespace Norix::WinApi {

/// The system's message for the code with white space trimmed at both ends;
/// "Error code N" (N unsigned decimal) for a code the system does not know.
/// Never empty, never throws for a system failure.
NORIX_API String getErrorMessage(unsigned long code);

/// getErrorMessage of the calling thread's errno, read at the call.
NORIX_API String getLastErrorMessage();

} // namespace Norix::WinApi
