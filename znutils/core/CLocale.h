#pragma once
// Numbers in files, stored forms and reports are written and read with a
// "." whatever locale the host process has taken.

namespace ZnUtils {

/// For its lifetime, the calling thread's printf, scanf and strtod family
/// run in the C locale (uselocale), whatever the process's locale is; the
/// thread's previous locale comes back at the end. Keep it around number
/// formatting and parsing only: it also makes system texts English.
class CLocaleScope {
public:
  CLocaleScope();
  ~CLocaleScope();
  CLocaleScope(const CLocaleScope &) = delete;
  CLocaleScope &operator=(const CLocaleScope &) = delete;

private:
  void *previous_;
};

} // namespace ZnUtils
