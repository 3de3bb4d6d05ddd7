#pragma once
// Slot of a virtual member function in its class's vtable, for tests that
// hold an interface's operation order as a table. Itanium C++ ABI only (the
// pointer to a virtual member stores its vtable byte offset + 1).

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ZnTest {

#if defined(__GNUC__) && !defined(_WIN32)
#define ZN_TEST_HAS_VTABLE_SLOTS 1

/// Slot index of a virtual member (the destructor takes two slots); -1 for
/// a member that is not virtual.
template <class F>
std::ptrdiff_t vtableSlot(F member) {
  struct {
    std::uintptr_t ptr;
    std::ptrdiff_t adjust;
  } raw;
  static_assert(sizeof(member) == sizeof(raw));
  std::memcpy(&raw, &member, sizeof raw);
  return raw.ptr & 1 ? std::ptrdiff_t(raw.ptr - 1) / std::ptrdiff_t(sizeof(void *)) : -1;
}
#endif

} // namespace ZnTest
