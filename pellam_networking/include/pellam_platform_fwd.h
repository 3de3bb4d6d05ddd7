#pragma once
// Forward declarations of the platform layer's types that public headers
// hold by pointer.
#include <cstdio>

namespace Pellam::Platform {
class CriticalSection;
class OsEvent;
} // namespace Pellam::Platform
