/*
 * Binds a type's constant data to live objects: the descriptor declares the rows once, and its
 * instances answer category queries from the same data.
 */
#include "frame/DummyClass.h"

#include "frame/DeclareRows.h"

namespace StubDesc {

DummyClassDesc::DummyClassDesc(const TypeDesc &type) : type_(type) {
  declareRows(ownParameterListDesc, type_.rows);
  parameterListDesc = &ownParameterListDesc;
}

Plugin *DummyClassDesc::createInstance() { return new DummyClass(this, type_); }

PluginInterface *DummyClass::queryInterface(uint64_t id) {
  // Tested before the base, which has no knowledge of categories; 0x7776FFFF is not a category and
  // falls through.
  if (type_.isCategory(id))
    return reinterpret_cast<PluginInterface *>(kCategoryMarker);
  return ZunoPlugin::queryInterface(id);
}

} // namespace StubDesc
