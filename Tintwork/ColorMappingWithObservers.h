#pragma once
// The editable tone-mapping settings behind a user interface (entity
// "Pellam.ColorMappingWithObservers", never saved or loaded as an entity):
// "enabled", "settingsSource" (where the settings come from, named by the
// application) and "toneMapping", the pipeline as a list of operator data
// objects, first operator first. The list's menus: adding an operator,
// loading a preset file, the default content. Every operator data object
// made here passes the application's override setter when one is set.

#include "NorixLib/base/FlatMap.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/io/Path.h"
#include "NorixLib/model/Entity.h"
#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "NorixLib/model/dataObjects/native/GenericList.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/string/String.h"
#include "Tintwork/ColorMapping.h"
#include "Tintwork/Export.h"
#include "Tintwork/UiMetadata.h"

namespace Norix {

class TINTWORK_API ColorMappingWithObservers : public Entity {
public:
    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<bool> enabled{"enabled", true};
        DataObjects::PropertyDeclaration<String> settingsSource{"settingsSource", String()};
        DataObjects::PropertyDeclaration<GenericList> toneMapping{"toneMapping", makeOperatorList()};
    };
    using ListAction = Function<void(GenericList&)>;

    static EntityHolder<ColorMappingWithObservers> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

    /// Applied to every operator data object this class makes (empty: none);
    /// set by the application before its user interface uses the objects.
    static Function<void(GenericObject&)> sOverrideSetter;

protected:
    /// Never saved or loaded as an entity: both stop.
    void saveInternalData(ISerializer& serializer) const override;
    void loadInternalData(IDeserializer& deserializer) override;

private:
    /// Puts the menus below on the "toneMapping" definition.
    friend struct ColorMappingWithObserversNotes;

    /// "enabled" and "toneMapping" are editable unless "settingsSource"
    /// contains " (Time override)".
    static bool isNotTimeOverride(const GenericObject& data);
    /// An empty list of operator data objects.
    static GenericList makeOperatorList();
    /// The preset file's pipeline, as the visible operators' data objects.
    static Stack<GenericObject> loadPreset(const Io::Path& file);

    /// The add-operator menu with its actions, as the "toneMapping" list's
    /// item adder offers it (the list is not read): the factory's operator
    /// types without the hidden ones, grouped "Basic", "Curve Control",
    /// "Highlight Control", "Final Look", each group in type name order
    /// after its title.
    static Stack<UiListItemAdder::AddMenuItem> createAddItemMenuContent(const GenericList& list);
    /// Preset name to the action that replaces a list's content by the
    /// preset's pipeline (a file that cannot be read or decoded throws and
    /// leaves the list as it was).
    static FlatMap<String, ListAction> createPresetMenuContent();
    /// Appends a new data object of the operator type (fresh id; a LUT
    /// operator's "path" the default LUT).
    static ListAction makeAddOperatorAction(const String& dataTypeName);

    Function<void()> m_callbacks[3];
};

/// The data objects of a new default pipeline (hidden operators left out),
/// each passed to the override setter.
TINTWORK_API Stack<GenericObject> createDefaultToneMapping();

} // namespace Norix
