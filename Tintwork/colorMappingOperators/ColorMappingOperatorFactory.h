#pragma once
// The process-wide registry of the operator types a pipeline may be built
// from: the type name of an operator's Data ("Pellam.TintOperator.Data") to
// a descriptor that creates the operator from a data object and names it in
// the add-operator menu. Lookups take no lock: descriptors beyond the
// built-in ones are registered before other threads use the factory.

#include "NorixLib/base/FlatMap.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/model/dataObjects/types/TypeNames.h"
#include "NorixLib/string/String.h"
#include "Tintwork/colorMappingOperators/ColorMappingOperator.h"

namespace Norix {

struct ColorMappingOperatorDescriptor {
    /// A new operator whose data is a copy of the given object.
    Function<EntityHolder<UnaryColorMappingOperator>(const GenericObject&)> create;
    String displayName;
    /// Basic to FinalLook are menu groups; Hidden is never offered.
    OperatorCategory category = OperatorCategory::Hidden;
};

class TINTWORK_API ColorMappingOperatorFactory {
public:
    using Registry = FlatMap<String, ColorMappingOperatorDescriptor>;

    /// The one factory, with the eighteen built-in operator types.
    static ColorMappingOperatorFactory& getInstance();

    /// The canonical type name of operator class Op's Data.
    template <class Op>
    static String getDataTypeName() {
        return DataObjects::Detail::getTypeNameFromTypeIndex(TypeIndex::of<typename Op::Data>(),
                                                             DataObjects::Detail::TypeNameFormat::Canonical);
    }

    template <class Op>
    void registerDescriptor(String displayName) {
        ColorMappingOperatorDescriptor descriptor;
        descriptor.create = [](const GenericObject& data) {
            EntityHolder<Op> op = makeOperatorOf<Op>();
            op->update(data);
            return EntityHolder<UnaryColorMappingOperator>(op);
        };
        descriptor.displayName = std::move(displayName);
        descriptor.category = makeOperatorOf<Op>()->getCategory();
        registerDescriptor(getDataTypeName<Op>(), std::move(descriptor));
    }
    /// The first descriptor registered under a name stays.
    void registerDescriptor(String typeName, ColorMappingOperatorDescriptor descriptor);
    bool containsDescriptor(StringView typeName) const;
    /// A new operator for the data object (by its type name); null for an
    /// unknown type.
    EntityHolder<UnaryColorMappingOperator> createOperator(const GenericObject& data) const;
    /// The registry itself, in name order.
    const Registry& getAllDescriptors() const noexcept { return m_descriptors; }

private:
    ColorMappingOperatorFactory();
    Registry m_descriptors;
};

} // namespace Norix
