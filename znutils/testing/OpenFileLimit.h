#pragma once
// Lowers how many files the process may hold open, for a test (or its
// death-test child) that checks what happens when the files run out.

#include <cstdint>

namespace ZnTest {

/// Sets the soft limit of open files; false when the system refuses.
bool limitOpenFiles(uint64_t files);

} // namespace ZnTest
