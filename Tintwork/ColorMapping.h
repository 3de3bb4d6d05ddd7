#pragma once
// The colour mapping a renderer applies (entity "Pellam.ColorMapping"): its
// data holds the pipeline (the last operator) and the enable switch. The
// object derives the two complete forms of the pipeline (ending in linear
// and in sRGB values), the form that carries an added converter prepared
// for a frame, and for each curves operator the chain that feeds it. A
// change of the data rebuilds the forms under the object's mutex (reads and
// writes through the object are serialised; writes straight into the data
// are the caller's to keep apart from them); a
// pipeline that arrived with placeholders of legacy operators (through the
// entity model's own loading) has them taken out when it is prepared.
//
// The add-operator menu lists the factory's visible operator types by
// category, each with its help text.

#include <mutex>

#include "NorixLib/base/FlatMap.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/model/Entity.h"
#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "NorixLib/model/dataObjects/native/GenericList.h"
#include "NorixLib/string/String.h"
#include "NorixLib/utility/CallbackList.h"
#include "Tintwork/Export.h"
#include "Tintwork/colorMappingOperators/ColorMappingPipeline.h"

namespace Norix {

class TINTWORK_API ColorMapping : public Entity, public CallbacksOwner {
public:
    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<EntityHolder<IColorMappingOperator>> pipeline{"pipeline"};
        DataObjects::PropertyDeclaration<bool> enabled{"enabled", true};
    };

    /// An identity pipeline, the default context, enabled.
    ColorMapping();
    explicit ColorMapping(ColorMappingPipeline pipeline);
    ColorMapping(ColorMappingPipeline pipeline, const CommonColorMappingContext& context, bool enabled);
    /// The same as a shared entity.
    static EntityHolder<ColorMapping> makeNew(ColorMappingPipeline pipeline = {},
                                              const CommonColorMappingContext& context = {}, bool enabled = true);

    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

    /// Sets the data's "pipeline" (empty: an identity takes its place in the
    /// forms), which rebuilds them; the next `prepare` prepares them.
    void setPipeline(ColorMappingPipeline pipeline);
    /// Takes legacy placeholders out of the data's pipeline, then prepares
    /// the converter-carrying form for a frame with the data's "enabled".
    void prepare(const CommonColorMappingContext& context);
    void setEnabled(bool enabled);

    ColorMappingPipeline getPipeline() const;
    ColorMappingPipeline getLinearOutputPipeline() const;
    ColorMappingPipeline getSrgbOutputPipeline() const;
    ColorMappingPipeline getPreparedPipeline() const;
    /// By curves operator id, the chain that feeds it; -1: the whole sRGB form.
    FlatMap<int32_t, ColorMappingPipeline> getCurveInputs() const;
    bool isEnabled() const;

protected:
    /// The entity model's loading, then the forms rebuilt.
    void loadInternalData(IDeserializer& deserializer) override;

private:
    void onDataChanged();
    void rebuildLocked(ColorMappingPipeline pipeline);

    /// Serialises reads and writes of the data through this object (the
    /// data object does not guard itself); taken before `m_mutex`. Writes
    /// straight into the data are the caller's to keep apart from these.
    mutable std::recursive_mutex m_dataMutex;
    /// Guards the forms.
    mutable std::mutex m_mutex;
    /// The pipeline the forms were built from (a change of another setting
    /// keeps them).
    ColorMappingPipeline m_source;
    bool m_built = false;
    ColorMappingPipeline m_linearOutput;
    ColorMappingPipeline m_srgbOutput;
    ColorMappingPipeline m_prepared;
    FlatMap<int32_t, ColorMappingPipeline> m_curveInputs;
};

/// One entry of the add-operator menu: a group title, or an operator type
/// with its display name, help text and the action that appends a new data
/// object of the type to an operator list.
struct ColorMappingMenuItem {
    String label;
    /// The operator type to add; empty for a group title.
    String typeName;
    String tooltip;
    int32_t isGroupTitle = 0;
    /// Empty for a group title.
    Function<void(GenericList&)> action;
};

/// The factory's operator types without the hidden ones, grouped "Basic",
/// "Curve Control", "Highlight Control", "Final Look", each group in type
/// name order after its title.
TINTWORK_API Stack<ColorMappingMenuItem> createAddItemMenuContent();

} // namespace Norix
