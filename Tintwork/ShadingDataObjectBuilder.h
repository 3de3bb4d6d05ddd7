#pragma once
// The data-object builder of the shading library: a colour (or, when asked,
// a number), its texture map and the switch that enables the map, added as
// separate properties, are laid out as one ColorOrMap property at the
// colour's place, found by naming conventions:
//   maps      "map", "_map", "Map", "tex", "_tex", "Tex"
//   colours   "", "color", "_color", "Color"
//   values    "", "value", "_value", "Value", "amount", "_amount", "Amount"
//   switches  "enabled", "_enabled", "Enabled", "On", "_on"
// (diffuse_map pairs with diffuse_color and with diffuse_map_on or
// diffuse_enabled). Names are compared exactly; unmatched properties stay
// as they are, in their order. Used by one thread while a type is declared.

#include <cstdint>

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/Flags.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/string/String.h"
#include "Tintwork/Export.h"
#include "NorixLib/model/dataObjects/types/IDataObjectBuilder.h"

namespace Norix {

class TINTWORK_API ShadingDataObjectBuilder : public IDataObjectBuilder {
public:
    enum class Option : int32_t {
        WrapUnpairedMaps = 1, ///< a map without colour or value becomes a ColorOrMap of its own ("MapOnly")
        PairFloatValues = 2,  ///< a float may take the colour's part
    };
    using PropertyPtr = SharedPtr<DataObjects::PropertyDefinition>;

    explicit ShadingDataObjectBuilder(Flags<Option> options = {});

    PropertyPtr addProperty(StringView name, SharedPtr<DataObjects::TypeDefinition> type, StringView group) override;
    DataObjects::ObjectLayout buildObjectLayout(SharedPtr<DataObjects::ObjectDefinition> definition) const override;

protected:
    /// The one property that stands for a group, or empty to keep its
    /// members; this class keeps them.
    virtual PropertyPtr groupProperties(ArrayView<const PropertyPtr> members, StringView group) const;
    /// A ColorOrMap named after the base, its default and UI metadata taken
    /// from the parts (each may be empty).
    virtual PropertyPtr mergeColorOrMapProperties(const PropertyPtr& base, const PropertyPtr& color,
                                                  const PropertyPtr& value, const PropertyPtr& map,
                                                  const PropertyPtr& enabler) const;
    /// The same as a MaterialMapSlot, the fourth float giving its
    /// "alphaBlendMultiplier"; not called by this class's layout.
    virtual PropertyPtr mergeMaterialMapSlotProperties(const PropertyPtr& base, const PropertyPtr& color,
                                                       const PropertyPtr& value, const PropertyPtr& map,
                                                       const PropertyPtr& alphaBlend) const;

private:
    struct Added {
        PropertyPtr property;
        String group;
    };
    Stack<Added> m_added;
    Flags<Option> m_options;
};

} // namespace Norix
