#pragma once
// Budgets of a parse that an environment variable may replace.

#include <cstdint>
#include <optional>

namespace ZnUtils {

/// The variable's value as a positive whole number of MiB, in bytes; nothing
/// when it is unset, empty, malformed, zero or too large (the default then
/// holds).
std::optional<int64_t> budgetFromEnvironment(const char *variable);

} // namespace ZnUtils
