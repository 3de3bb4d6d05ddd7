#include "Tintwork/ColorMapping.h"

#include "NorixLib/base/StopException.h"

#include "Tintwork/colorMappingOperators/ColorMappingOperatorFactory.h"
#include "Tintwork/colorMappingOperators/GradingOperators.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"

namespace Norix {

ColorMapping::ColorMapping() : ColorMapping(ColorMappingPipeline()) {}

ColorMapping::ColorMapping(ColorMappingPipeline pipeline)
    : ColorMapping(std::move(pipeline), CommonColorMappingContext(), true) {}

ColorMapping::ColorMapping(ColorMappingPipeline pipeline, const CommonColorMappingContext& context, bool enabled)
    : m_pipeline(std::move(pipeline)), m_enabled(enabled) {
    const std::lock_guard lock(m_mutex);
    rebuildLocked();
    prepareLocked(context);
}

void ColorMapping::setPipeline(ColorMappingPipeline pipeline) {
    const std::lock_guard lock(m_mutex);
    m_pipeline = std::move(pipeline);
    rebuildLocked();
}

void ColorMapping::prepare(const CommonColorMappingContext& context) {
    const std::lock_guard lock(m_mutex);
    prepareLocked(context);
}

void ColorMapping::prepareLocked(const CommonColorMappingContext& context) {
    ColorMappingContext full;
    static_cast<CommonColorMappingContext&>(full) = context;
    full.enabled = m_enabled;
    m_prepared->prepareForApplication(full);
}

void ColorMapping::setEnabled(bool enabled) {
    const std::lock_guard lock(m_mutex);
    m_enabled = enabled;
}

void ColorMapping::rebuildLocked() {
    ColorMappingPipeline p = m_pipeline ? m_pipeline : makeOperator<IdentityOperator>();
    if (p->getOutputEncoding() == ColorEncoding::Linear) {
        m_linearOutput = p;
    } else {
        m_linearOutput = makeOperator<SrgbToLinearOperator>();
        m_linearOutput->setPredecessor(p);
    }
    if (p->getOutputEncoding() == ColorEncoding::Srgb) {
        m_srgbOutput = p;
    } else {
        m_srgbOutput = makeOperator<LinearToSrgbOperator>();
        m_srgbOutput->setPredecessor(p);
    }
    m_prepared = m_linearOutput.get() == p.get() ? m_srgbOutput : m_linearOutput;
    m_curveInputs = {};
    for (ColorMappingPipeline op = m_srgbOutput; op; op = op->getPredecessor()) {
        if (dynamic_cast<const CurvesOperator*>(op.get()) != nullptr) {
            ColorMappingPipeline input = op->getPredecessor();
            m_curveInputs.insert(op->getId(), input ? input : makeOperator<IdentityOperator>());
        }
    }
    m_curveInputs.insert(-1, m_srgbOutput);
}

ColorMappingPipeline ColorMapping::getPipeline() const {
    const std::lock_guard lock(m_mutex);
    return m_pipeline;
}
ColorMappingPipeline ColorMapping::getLinearOutputPipeline() const {
    const std::lock_guard lock(m_mutex);
    return m_linearOutput;
}
ColorMappingPipeline ColorMapping::getSrgbOutputPipeline() const {
    const std::lock_guard lock(m_mutex);
    return m_srgbOutput;
}
ColorMappingPipeline ColorMapping::getPreparedPipeline() const {
    const std::lock_guard lock(m_mutex);
    return m_prepared;
}
FlatMap<int32_t, ColorMappingPipeline> ColorMapping::getCurveInputs() const {
    const std::lock_guard lock(m_mutex);
    return m_curveInputs;
}
bool ColorMapping::isEnabled() const {
    const std::lock_guard lock(m_mutex);
    return m_enabled;
}

namespace {

/// The help text in the user data of an operator's Data type.
String describeDataType(const String& typeName) {
    const SharedPtr<DataObjects::TypeDefinition> type = DataObjects::TypeDatabase::lookupTypeDefinition(typeName);
    const String* text = type ? type->getUserData().getEntry<String>(u"Pellam.Ui.Description") : nullptr;
    return text != nullptr ? *text : String();
}

} // namespace

Stack<ColorMappingMenuItem> createAddItemMenuContent() {
    static const char16_t* const kTitles[] = {u"Basic", u"Curve Control", u"Highlight Control", u"Final Look"};
    Stack<ColorMappingMenuItem> groups[4];
    const ColorMappingOperatorFactory::Registry descriptors =
        ColorMappingOperatorFactory::getInstance().getAllDescriptors();
    for (const auto& [typeName, descriptor] : descriptors) {
        const int32_t category = int32_t(descriptor.category);
        if (descriptor.category == OperatorCategory::Hidden) {
            continue;
        }
        if (category < 0 || category >= 4) {
            Detail::throwStopException("Tintwork/ColorMapping", 322);
        }
        groups[category].push({descriptor.displayName, typeName, describeDataType(typeName), 0});
    }
    Stack<ColorMappingMenuItem> menu;
    for (int32_t category = 0; category < 4; ++category) {
        if (groups[category].isEmpty()) {
            continue;
        }
        menu.push({String(kTitles[category]), String(), String(), 1});
        for (ColorMappingMenuItem& item : groups[category]) {
            menu.push(std::move(item));
        }
    }
    return menu;
}

} // namespace Norix
