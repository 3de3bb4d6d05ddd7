#pragma once
// The object-type family as the type database sees it: a definition of kind
// Object with a version, compared with another by name, class and layout
// (never by building a value, which a declared object type may refuse).
// Layouts, properties and declarations complete it behind this header.

#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"

namespace Norix::DataObjects {

class NORIX_API ObjectDefinition : public TypeDefinition {
public:
    using TypeDefinition::TypeDefinition;

    TypeKind getKind() const override { return TypeKind::Object; }
    virtual int32_t getVersion() const = 0;
    /// Same name, same concrete class and an equal layout: registering
    /// `other` where this one is registered is harmless.
    virtual bool isEquivalentTo(const ObjectDefinition& other) const = 0;
};

} // namespace Norix::DataObjects
