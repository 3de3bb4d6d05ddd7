#pragma once
// Metadata of declared properties, kept as typed entries of the property
// definitions' user data: the physical quantity ("Pellam.Quantity", which
// unit scaling reads) and the user-interface entries ("Pellam.Ui.*").
// A static PropertyNotes<D> sets its notes on D's property definitions
// whenever D is registered with the library's types (after each start-up).

#include <cstddef>

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/geometry/Color.h"
#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"
#include "NorixLib/model/dataObjects/types/Quantity.h"
#include "Tintwork/Export.h"

namespace Norix {

class GenericObject;

inline constexpr const char16_t* kQuantityKey = u"Pellam.Quantity";
inline constexpr const char16_t* kUiEnabledIfKey = u"Pellam.Ui.EnabledIf";
inline constexpr const char16_t* kUiVisibleIfKey = u"Pellam.Ui.VisibleIf";
inline constexpr const char16_t* kUiColorFlagsKey = u"Pellam.Ui.ColorFlags";
inline constexpr const char16_t* kUiColorOrMapFlagsKey = u"Pellam.Ui.ColorOrMapFlags";
inline constexpr const char16_t* kUiColorRangeKey = u"Pellam.Ui.ColorRange";
inline constexpr const char16_t* kUiMaterialMapSlotFlagsKey = u"Pellam.Ui.MaterialMapSlotFlags";

/// Enables the property in a user interface while the predicate, asked
/// with the owning object, is true; an empty predicate is no condition.
struct UiEnabledIf {
    Function<bool(const GenericObject&)> predicate;
};

/// How a colour is edited.
enum class UiColorMode : int32_t { Preview = 0, RgbSpinners = 1, MonoSpinner = 2 };
/// Which parts of a colour-or-map value are shown.
enum class UiColorOrMapMode : int32_t { Full = 0, ColorOnly = 1, MapOnly = 2, WithoutEnabler = 3 };
/// Shows the property in a user interface while the predicate holds; an
/// empty predicate is no condition.
struct UiVisibleIf {
    Function<bool(const GenericObject&)> predicate;
};
/// The range offered for a colour.
struct UiColorRange {
    Rgb minimum;
    Rgb maximum;
};
/// A material slot shows its alpha-blend multiplier.
enum class UiMaterialMapSlotFlag : int32_t { HasAlphaBlendMultiplier = 1 };

/// The quantity entry of a property; null when it has none or the entry is
/// not a Quantity.
TINTWORK_API const Quantity* getQuantity(const DataObjects::PropertyDefinition& property);
/// A length in scene units (the length kind without a named unit), the
/// quantity unit scaling rescales.
TINTWORK_API bool isSceneLength(const DataObjects::PropertyDefinition& property);
/// Marks the property as a length in scene units.
TINTWORK_API void noteSceneLength(DataObjects::PropertyDefinition& property);

namespace Tintwork {

/// One note: the declared key of a property of D and what to set on it.
struct PropertyNote {
    const char16_t* property;
    void (*apply)(DataObjects::PropertyDefinition& definition);
};

namespace Detail {
/// Registers the object type (when it is not yet) and applies the notes
/// (a key the type does not declare is passed over); false when the type
/// cannot be registered.
TINTWORK_API bool applyPropertyNotes(bool (*registerObject)(), SharedPtr<DataObjects::ObjectDefinition> (*definition)(),
                                     ArrayView<const PropertyNote> notes);
TINTWORK_API uint32_t filePropertyNotes(Function<bool()> callback, TypeIndex tag);
TINTWORK_API void removePropertyNotes(uint32_t id);
} // namespace Detail

template <class D>
class PropertyNotes {
public:
    /// `notes` must outlive the registration (a static table).
    explicit PropertyNotes(ArrayView<const PropertyNote> notes)
        : m_id(Detail::filePropertyNotes(Function<bool()>([notes] {
                                             return Detail::applyPropertyNotes(
                                                 &DataObjects::Detail::registerObjectType<D>, &D::getDefinition, notes);
                                         }),
                                         TypeIndex::of<PropertyNotes<D>>())) {}
    PropertyNotes(const PropertyNotes&) = delete;
    PropertyNotes& operator=(const PropertyNotes&) = delete;
    ~PropertyNotes() { Detail::removePropertyNotes(m_id); }

private:
    uint32_t m_id;
};

} // namespace Tintwork
} // namespace Norix
