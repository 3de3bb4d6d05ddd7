#pragma once
// The library started for a verb's duration. Declared first in a verb, so
// that everything after it is released before the library stops.

#include "Tintwork/Startup.h"

class StartedLibrary {
public:
    StartedLibrary() { Norix::Tintwork::startup(); }
    ~StartedLibrary() { Norix::Tintwork::shutdown(); }
    StartedLibrary(const StartedLibrary&) = delete;
    StartedLibrary& operator=(const StartedLibrary&) = delete;
};
