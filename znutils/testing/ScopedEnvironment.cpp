/*
 * Changes environment variables and restores them on destruction, using a list with one entry per
 * name.
 */
#include "znutils/testing/ScopedEnvironment.h"

#include "znutils/core/platform/System.h"

namespace ZnTest {

ScopedEnvironment &ScopedEnvironment::set(const char *name, const char *value) {
  bool known = false;
  for (const auto &entry : saved_)
    known = known || entry.first == name;
  if (!known) {
    const char *old = ZnUtils::Platform::environmentValue(name);
    // An empty optional records that the variable did not exist, which differs from an empty
    // value; the destructor then passes null to remove it.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  ZnUtils::Platform::setEnvironmentValue(name, value);
  return *this;
}

ScopedEnvironment::~ScopedEnvironment() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
    ZnUtils::Platform::setEnvironmentValue(it->first.c_str(), it->second ? it->second->c_str() : nullptr);
}

} // namespace ZnTest
