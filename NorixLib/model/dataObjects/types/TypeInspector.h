#pragma once
// Learns a type's structure by running the type's own reading code against a
// deserializer that reads nothing and reports every step instead: groups,
// blocks and lists (each list with exactly one element), primitive reads,
// enumerations, entity references and embedded type definitions. Subclasses
// override the callbacks they need. Names are those the reading code passes
// (UTF-8). A type met again inside itself (through a list, say) is not
// walked again on that path: its list reads no element there.

#include <cstdint>

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Object.h"
#include "NorixLib/common/EnumNames.h"
#include "NorixLib/io/EnumSerialization.h"
#include "NorixLib/string/String.h"
#include "NorixLib/utility/TypeIndex.h"

namespace Norix {
struct EntityReferenceTypeInfo;
}

namespace Norix::DataObjects {

class TypeDefinition;

class NORIX_API TypeInspector : public Polymorphic {
public:
    class Impl;

    /// Runs the type's deserializeValue over a default value; callbacks run
    /// on this thread in reading order. Exceptions pass after cleanup.
    void inspectType(const TypeDefinition& type);

    virtual bool shouldInspectProperty(TypeIndex type, const char* name, const void* value);
    virtual void enterProperty(const char* name);
    virtual void leaveProperty(const char* name);
    virtual void enterGroup();
    virtual void leaveGroup();
    virtual void enterBlock();
    virtual void leaveBlock();
    virtual void enterList();
    virtual void leaveList();
    virtual void enterOptional();
    virtual void leaveOptional();
    virtual void inspectBool();
    virtual void inspectChar(int32_t width);
    virtual void inspectInt(int32_t width);
    virtual void inspectUInt(int32_t width);
    virtual void inspectFloat(int32_t width);
    virtual void inspectString(String& text);
    virtual void inspectPtr();
    virtual void inspectEnum(ArrayView<const GenericEnumItem> items, const EnumTypeInfo& info);
    virtual void inspectEntityReference(const EntityReferenceTypeInfo& info);
    virtual void inspectTypeDefinition();
};

} // namespace Norix::DataObjects
