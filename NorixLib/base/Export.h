#pragma once
// Marks the classes and functions NorixLib exports from its shared library.

#if defined(NORIX_BUILDING_LIBRARY)
#define NORIX_API __attribute__((visibility("default")))
#else
#define NORIX_API __attribute__((visibility("default")))
#endif

/// Marks members of an exported class that only the library calls: calls
/// inside the library then go straight to them (no PLT) and can be inlined.
#define NORIX_INTERNAL __attribute__((visibility("hidden")))
