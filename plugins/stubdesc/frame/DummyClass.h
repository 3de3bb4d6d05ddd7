#ifndef STUBDESC_FRAME_DUMMY_CLASS_H
#define STUBDESC_FRAME_DUMMY_CLASS_H

// One descriptor class and one instance class serve every described type:
// what differs between types is data (`TypeDesc`), so the classes that would
// be generated per type (`<Type>_DummyClassDesc`, `<Type>_DummyClass`) are
// these two, each object bound to its type's data.

#include "frame/TypeDesc.h"
#include "frame/ZunoPlugin.h"
#include "frame/ZunoPluginDesc.h"

namespace StubDesc {

/// The marker an instance answers for one of its category ids: a "yes" that
/// must never be used as an object.
inline constexpr uintptr_t kCategoryMarker = 0xDEAD;

/// The descriptor of one type. Constructing it declares the type's rows on
/// the embedded description; the description is complete (and
/// `parameterListDesc` set) only when every row went in. An exception from
/// the core leaves the constructor after the embedded description has been
/// destroyed.
class DummyClassDesc final : public ZnUtils::ZunoPluginDesc {
public:
  explicit DummyClassDesc(const TypeDesc &type);

  uint64_t getClassId() override { return type_.classId; }
  Plugin *createInstance() override;
  bool supportsInterface(uint64_t id) override { return type_.supports(id); }
  const char *getTypeName() override { return type_.name; }

  const TypeDesc &type() const { return type_; }

private:
  const TypeDesc &type_;
};

/// An instance of one type: it holds values only.
class DummyClass final : public ZnUtils::ZunoPlugin {
public:
  DummyClass(ZnUtils::ZunoPluginDesc *creator, const TypeDesc &type) : ZunoPlugin(creator), type_(type) {}

  /// A category id of the type gives the marker; then as `ZunoPlugin`.
  PluginInterface *queryInterface(uint64_t id) override;
  PluginBase *getOwner() override { return static_cast<Plugin *>(this); }

private:
  const TypeDesc &type_;
};

} // namespace StubDesc

#endif // STUBDESC_FRAME_DUMMY_CLASS_H
