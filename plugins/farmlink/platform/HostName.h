#pragma once
// The machine's name as the host-name exchange sends it.

#include <cstdint>

namespace Farmlink::Platform {

/// The host name in lower case, NUL-terminated; *size in: buffer bytes, out:
/// bytes written including the NUL (0 on failure). 0 or -1.
int readComputerName(char *buffer, uint32_t *size);

} // namespace Farmlink::Platform
