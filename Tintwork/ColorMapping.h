#pragma once
// The colour mapping a renderer applies: a pipeline and its enable switch,
// the two complete forms of the pipeline (ending in linear and in sRGB
// values), the form that carries an added converter prepared for a frame,
// and for each curves operator the chain that feeds it. Rebuilds and
// preparation run under the object's mutex.
//
// The add-operator menu lists the factory's visible operator types by
// category, each with its help text.

#include <mutex>

#include "NorixLib/base/FlatMap.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/string/String.h"
#include "Tintwork/Export.h"
#include "Tintwork/colorMappingOperators/ColorMappingPipeline.h"

namespace Norix {

class TINTWORK_API ColorMapping {
public:
    /// An identity pipeline, the default context, enabled.
    ColorMapping();
    explicit ColorMapping(ColorMappingPipeline pipeline);
    ColorMapping(ColorMappingPipeline pipeline, const CommonColorMappingContext& context, bool enabled);
    ColorMapping(const ColorMapping&) = delete;
    ColorMapping& operator=(const ColorMapping&) = delete;

    /// Replaces the pipeline (null: an identity) and rebuilds the forms; the
    /// next `prepare` prepares them.
    void setPipeline(ColorMappingPipeline pipeline);
    /// Prepares the converter-carrying form for a frame.
    void prepare(const CommonColorMappingContext& context);
    void setEnabled(bool enabled);

    ColorMappingPipeline getPipeline() const;
    ColorMappingPipeline getLinearOutputPipeline() const;
    ColorMappingPipeline getSrgbOutputPipeline() const;
    ColorMappingPipeline getPreparedPipeline() const;
    /// By curves operator id, the chain that feeds it; -1: the whole sRGB form.
    FlatMap<int32_t, ColorMappingPipeline> getCurveInputs() const;
    bool isEnabled() const;

private:
    void rebuildLocked();
    /// The context's values with the object's enable switch.
    void prepareLocked(const CommonColorMappingContext& context);

    mutable std::mutex m_mutex;
    ColorMappingPipeline m_pipeline;
    bool m_enabled = true;
    ColorMappingPipeline m_linearOutput;
    ColorMappingPipeline m_srgbOutput;
    ColorMappingPipeline m_prepared;
    FlatMap<int32_t, ColorMappingPipeline> m_curveInputs;
};

/// One entry of the add-operator menu: a group title, or an operator type
/// with its display name and help text.
struct ColorMappingMenuItem {
    String label;
    /// The operator type to add; empty for a group title.
    String typeName;
    String tooltip;
    int32_t isGroupTitle = 0;
};

/// The factory's operator types without the hidden ones, grouped "Basic",
/// "Curve Control", "Highlight Control", "Final Look", each group in type
/// name order after its title.
TINTWORK_API Stack<ColorMappingMenuItem> createAddItemMenuContent();

} // namespace Norix
