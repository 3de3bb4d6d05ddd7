#ifndef STUBDESC_FRAME_TYPE_DESC_H
#define STUBDESC_FRAME_TYPE_DESC_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "frame/ParamRow.h"
#include "zuno/PluginObjects.h"

namespace StubDesc {

/// Everything that differs from one described type to the next: its name,
/// class id, interface ids and rows. Constant data, one object per type.
struct TypeDesc {
  static constexpr size_t kMaxInterfaceIds = 8;

  const char *name = nullptr;
  uint64_t classId = 0;
  /// The supports-interface list: 0x7776FFFF first, then the category ids;
  /// a type without categories lists 0x7776FFFF twice.
  uint64_t interfaceIds[kMaxInterfaceIds] = {};
  size_t interfaceIdCount = 0;
  RowSpan rows;

  constexpr TypeDesc(const char *typeName, uint64_t id, std::initializer_list<uint64_t> ids, RowSpan typeRows)
      : name(typeName), classId(id), rows(typeRows) {
    for (uint64_t i : ids)
      interfaceIds[interfaceIdCount++] = i; // more than kMaxInterfaceIds does not compile
  }

  /// True for an id of the supports-interface list, compared in list order.
  bool supports(uint64_t id) const {
    for (size_t i = 0; i < interfaceIdCount; ++i)
      if (interfaceIds[i] == id)
        return true;
    return false;
  }

  /// True for a category id: an id of the list other than 0x7776FFFF.
  bool isCategory(uint64_t id) const { return id != kZunoPluginInterfaceId && supports(id); }
};

/// The types one table file describes, in its order; for the golden tests.
struct TableFile {
  const char *name;
  const TypeDesc *const *types;
  size_t count;
};

template <size_t N> constexpr TableFile tableFile(const char *name, const TypeDesc *const (&types)[N]) {
  return TableFile{name, types, N};
}

} // namespace StubDesc

#endif // STUBDESC_FRAME_TYPE_DESC_H
