#pragma once
// The process-wide registry of the operator types a pipeline may be built
// from: type name (the class name without "Pellam.") to a descriptor that
// creates the operator and names it in the add-operator menu.

#include <shared_mutex>

#include "NorixLib/base/FlatMap.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/string/String.h"
#include "Tintwork/colorMappingOperators/ColorMappingOperator.h"

namespace Norix {

struct ColorMappingOperatorDescriptor {
    Function<SharedPtr<UnaryColorMappingOperator>()> create;
    String displayName;
    /// Basic to FinalLook are menu groups; Hidden is never offered.
    OperatorCategory category = OperatorCategory::Hidden;
};

class TINTWORK_API ColorMappingOperatorFactory {
public:
    using Registry = FlatMap<String, ColorMappingOperatorDescriptor>;

    /// The one factory, with the eighteen built-in operator types.
    static ColorMappingOperatorFactory& getInstance();

    template <class Op>
    void registerDescriptor(String displayName) {
        ColorMappingOperatorDescriptor descriptor;
        descriptor.create = [] { return makeOperator<Op>(); };
        descriptor.displayName = std::move(displayName);
        const Op probe;
        descriptor.category = probe.getCategory();
        registerDescriptor(String(probe.getTypeName()), std::move(descriptor));
    }
    /// The first descriptor registered under a name stays.
    void registerDescriptor(String typeName, ColorMappingOperatorDescriptor descriptor);
    bool containsDescriptor(StringView typeName) const;
    /// A new default operator of the type; null for an unknown type.
    SharedPtr<UnaryColorMappingOperator> createOperator(StringView typeName) const;
    /// A copy of the registry, in name order.
    Registry getAllDescriptors() const;

private:
    ColorMappingOperatorFactory();
    mutable std::shared_mutex m_lock;
    Registry m_descriptors;
};

} // namespace Norix
