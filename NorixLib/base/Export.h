#pragma once
// Marks the classes and functions NorixLib exports from its shared library.

#if defined(NORIX_BUILDING_LIBRARY)
#define NORIX_API __attribute__((visibility("default")))
#else
#define NORIX_API __attribute__((visibility("default")))
#endif
