#pragma once
// The debugger output of the plug-in. Linux has no such channel: lines go to
// a sink the host installs, else to standard error when FARMLINK_DEBUG is a
// non-zero number, else nowhere. Never to a file.

namespace Farmlink::Platform {

using DebugSink = void (*)(const char *line);

/// Installs the sink (null: back to the default).
void setDebugSink(DebugSink sink);
void writeDebugOutput(const char *text);

} // namespace Farmlink::Platform
