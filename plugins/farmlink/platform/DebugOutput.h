#pragma once
// The debugger output of the plug-in. Linux has no such channel: lines go to
// the sink a host installed in the core, else to standard error when
// FARMLINK_DEBUG is a non-zero number, else nowhere. Never to a file.

namespace Farmlink::Platform {

void writeDebugOutput(const char *text);

} // namespace Farmlink::Platform
