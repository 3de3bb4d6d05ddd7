#pragma once
// Sets (or removes) environment variables for the lifetime of the object
// and puts back what was there before.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ZnTest {

class ScopedEnvironment {
public:
  ScopedEnvironment() = default;
  /// set(name, value) at once.
  ScopedEnvironment(const char *name, const char *value) { set(name, value); }
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment &) = delete;
  ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

  /// A null value removes the variable. The first value of each name is
  /// what the destructor restores.
  ScopedEnvironment &set(const char *name, const char *value);

private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

} // namespace ZnTest
