#pragma once
// The colour mapping a renderer applies (entity "Pellam.ColorMapping"): its
// data holds the pipeline (the last operator) and the enable switch. The
// object derives the two complete forms of the pipeline (ending in linear
// and in sRGB values), the form that carries an added converter, prepared
// for a frame under the object's mutex, and for each curves operator the
// chain that feeds it. A change of "pipeline" rebuilds the forms on the
// changing thread without a lock: callers keep changes apart from
// preparing or applying the forms. A pipeline that arrived with
// placeholders of legacy operators (through the entity model's own
// loading) has them taken out when it is prepared.

#include "NorixLib/base/FlatMap.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/model/Entity.h"
#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "NorixLib/model/dataObjects/native/GenericList.h"
#include "NorixLib/string/String.h"
#include "NorixLib/thread/Mutex.h"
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

    /// Takes legacy placeholders out of the data's pipeline, builds the forms
    /// again from the whole chain, then prepares the converter-carrying form
    /// for a frame with the data's "enabled".
    void prepare(const CommonColorMappingContext& context);

    ColorMappingPipeline getPipeline() const;
    ColorMappingPipeline getLinearOutputPipeline() const;
    ColorMappingPipeline getSrgbOutputPipeline() const;
    ColorMappingPipeline getPreparedPipeline() const;
    /// By curves operator id, the chain that feeds it; -1: the whole sRGB form.
    FlatMap<int32_t, ColorMappingPipeline> getCurveInputs() const;
    bool isEnabled() const;

private:
    void onDataChanged();
    void rebuild(ColorMappingPipeline pipeline);
    void prepareForFrame(const CommonColorMappingContext& context);

    /// Held while the converter-carrying form is prepared.
    Mutex m_mutex;
    ColorMappingPipeline m_linearOutput;
    ColorMappingPipeline m_srgbOutput;
    ColorMappingPipeline m_prepared;
    FlatMap<int32_t, ColorMappingPipeline> m_curveInputs;
    /// The pipeline the forms were built from: a change of "enabled" keeps them.
    ColorMappingPipeline m_source;
    bool m_built = false;
};

} // namespace Norix
