#pragma once
// A test environment that starts the shading library (and with it the
// foundation's scheduler) for a whole test program; include it from one
// source of the program.

#include <gtest/gtest.h>

#include "Tintwork/Startup.h"

namespace TintworkTest {

class LibraryEnvironment : public ::testing::Environment {
public:
    void SetUp() override { Norix::Tintwork::startup(); }
    void TearDown() override { Norix::Tintwork::shutdown(); }
};

inline ::testing::Environment* const kLibraryEnvironment =
    ::testing::AddGlobalTestEnvironment(new LibraryEnvironment);

} // namespace TintworkTest
