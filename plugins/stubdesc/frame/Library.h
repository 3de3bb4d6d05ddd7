#ifndef STUBDESC_FRAME_LIBRARY_H
#define STUBDESC_FRAME_LIBRARY_H

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "frame/DummyClass.h"
#include "frame/LibDesc.h"
#include "frame/Registry.h"
#include "frame/TypeDesc.h"

namespace StubDesc {

/// Everything a loaded library holds: the registration list, one descriptor
/// per registered type and the library descriptor. Types register in the
/// given order; the library descriptor comes last.
///
/// Teardown runs in the reverse order of creation: the library descriptor
/// first (it frees the list's nodes), then the descriptors, the last
/// registered first.
class Library {
public:
  explicit Library(std::span<const TypeDesc *const> order = {});
  ~Library();
  Library(const Library &) = delete;
  Library &operator=(const Library &) = delete;

  /// Builds the type's descriptor and puts it on the list. When the core
  /// refuses a declaration, the exception passes on, the half-built
  /// description is destroyed once and the type stays off the list.
  void registerType(const TypeDesc &type);

  PluginLibDesc *libDesc() { return &*libDesc_; }
  const Registry &registry() const { return registry_; }

private:
  Registry registry_;
  std::vector<std::unique_ptr<DummyClassDesc>> descs_;
  std::optional<LibDesc> libDesc_;
};

} // namespace StubDesc

#endif // STUBDESC_FRAME_LIBRARY_H
