#ifndef STUBDESC_SHADERNODE_CATEGORY_SETS_H
#define STUBDESC_SHADERNODE_CATEGORY_SETS_H

// The six category sets of the shader-node types. A type's set decides what
// its descriptor's supportsInterface answers and which ids its instances
// mark; it is fixed per type and does not follow from the parameter list.

#include <cstdint>

#include "frame/TypeDesc.h"
#include "zuno/PluginCategory.h"

namespace StubDesc::ShaderNode {

enum class CategorySet : uint8_t {
  Texture,   ///< Plugin, ColorTexture, FloatTexture, IntTexture, VectorTexture
  Plugin,    ///< Plugin only
  Color,     ///< Plugin, ColorTexture
  Float,     ///< Plugin, FloatTexture
  Matrix,    ///< Plugin, MatrixTexture
  Transform, ///< Plugin, TransformTexture
};

/// The constants of one type. The ids are listed in the order the set names
/// them, `Plugin` first; a plug-in-set type lists `Plugin` twice, like every
/// type of the library without categories.
constexpr TypeDesc describe(const char *name, uint64_t classId, CategorySet set, RowSpan rows) {
  constexpr uint64_t kPlugin = PluginCategory::Plugin;
  switch (set) {
  case CategorySet::Texture:
    return {name,
            classId,
            {kPlugin, PluginCategory::ColorTexture, PluginCategory::FloatTexture, PluginCategory::IntTexture,
             PluginCategory::VectorTexture},
            rows};
  case CategorySet::Plugin:
    break;
  case CategorySet::Color:
    return {name, classId, {kPlugin, PluginCategory::ColorTexture}, rows};
  case CategorySet::Float:
    return {name, classId, {kPlugin, PluginCategory::FloatTexture}, rows};
  case CategorySet::Matrix:
    return {name, classId, {kPlugin, PluginCategory::MatrixTexture}, rows};
  case CategorySet::Transform:
    return {name, classId, {kPlugin, PluginCategory::TransformTexture}, rows};
  }
  return {name, classId, {kPlugin, kPlugin}, rows};
}

} // namespace StubDesc::ShaderNode

#endif // STUBDESC_SHADERNODE_CATEGORY_SETS_H
