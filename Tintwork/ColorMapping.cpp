#include "Tintwork/ColorMapping.h"

#include "NorixLib/base/StopException.h"

#include "NorixLib/model/dataObjects/native/ObjectRegistration.h"
#include "Tintwork/ClassRegistration.h"
#include "Tintwork/ColorMappingWithObservers.h"
#include "Tintwork/colorMappingOperators/ColorMappingOperatorFactory.h"
#include "Tintwork/colorMappingOperators/ObsoleteColorMappingOperators.h"
#include "Tintwork/colorMappingOperators/GradingOperators.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"

namespace Norix {

namespace {

const DataObjects::ObjectRegistration<ColorMapping::Data> g_data;
const StringView g_className = Tintwork::registerEntityClass<ColorMapping>(+[] { return ColorMapping::makeNew(); });

constexpr const char16_t* kPipeline = u"pipeline";
constexpr const char16_t* kEnabled = u"enabled";

} // namespace

ColorMapping::ColorMapping() : ColorMapping(makeOperator<IdentityOperator>()) {}

ColorMapping::ColorMapping(ColorMappingPipeline pipeline)
    : ColorMapping(std::move(pipeline), CommonColorMappingContext(), true) {}

ColorMapping::ColorMapping(ColorMappingPipeline pipeline, const CommonColorMappingContext& context, bool enabled) {
    // Made outside the entity model's creator (on the stack, say): its own data.
    if (getData() == nullptr) {
        setupData(Detail::makeEntityDataOf<Data>());
    }
    DeclaredData::write(*getData(), kPipeline, pipeline);
    onDataChanged();
    DeclaredData::write(*getData(), kEnabled, enabled);
    registerCallback(addObserver([this] { onDataChanged(); }, Observe::AllChanges));
    prepare(context);
}

EntityHolder<ColorMapping> ColorMapping::makeNew(ColorMappingPipeline pipeline,
                                                 const CommonColorMappingContext& context, bool enabled) {
    return Entity::create<ColorMapping>(&Detail::makeEntityDataOf<Data>, std::move(pipeline), context, enabled);
}

StringView ColorMapping::getClassName() const { return g_className; }

EntityHolder<Entity> ColorMapping::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

void ColorMapping::loadInternalData(IDeserializer& deserializer) {
    Entity::loadInternalData(deserializer);
    onDataChanged();
}

void ColorMapping::onDataChanged() {
    // On the writing thread, which holds the data's own lock (and, through
    // this object's operations, m_dataMutex); taking m_dataMutex here would
    // invert their order for writes made straight into the data.
    const std::lock_guard lock(m_mutex);
    rebuildLocked(DeclaredData::read<ColorMappingPipeline>(*getData(), kPipeline));
}

void ColorMapping::setPipeline(ColorMappingPipeline pipeline) {
    const std::lock_guard data(m_dataMutex);
    DeclaredData::write(*getData(), kPipeline, pipeline);
}

void ColorMapping::prepare(const CommonColorMappingContext& context) {
    // A chain read by the entity model may hold placeholders of legacy
    // operators; only now, after the whole read, are their links complete.
    const std::lock_guard data(m_dataMutex);
    ColorMappingPipeline pipeline = getPipeline();
    if (!removeObsoleteOperatorsFromPipeline(pipeline).isEmpty()) {
        setPipeline(pipeline); // observed: rebuilds with the cleaned chain
    }
    ColorMappingContext full;
    static_cast<CommonColorMappingContext&>(full) = context;
    full.enabled = isEnabled();
    const std::lock_guard lock(m_mutex);
    m_prepared->prepareForApplication(full);
}

void ColorMapping::setEnabled(bool enabled) {
    const std::lock_guard data(m_dataMutex);
    DeclaredData::write(*getData(), kEnabled, enabled);
}

void ColorMapping::rebuildLocked(ColorMappingPipeline pipeline) {
    if (m_built && pipeline.get() == m_source.get()) {
        return;
    }
    m_built = true;
    m_source = pipeline;
    ColorMappingPipeline p = pipeline ? std::move(pipeline) : makeOperator<IdentityOperator>();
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
    const std::lock_guard data(m_dataMutex);
    return DeclaredData::read<ColorMappingPipeline>(*getData(), kPipeline);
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
    const std::lock_guard data(m_dataMutex);
    return DeclaredData::read<bool>(*getData(), kEnabled);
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
    const ColorMappingOperatorFactory::Registry& descriptors =
        ColorMappingOperatorFactory::getInstance().getAllDescriptors();
    for (const auto& [typeName, descriptor] : descriptors) {
        const int32_t category = int32_t(descriptor.category);
        if (descriptor.category == OperatorCategory::Hidden) {
            continue;
        }
        if (category < 0 || category >= 4) {
            Detail::throwStopException("Tintwork/ColorMapping", 322);
        }
        groups[category].push({descriptor.displayName, typeName, describeDataType(typeName), 0,
                               ColorMappingWithObservers::makeAddOperatorAction(typeName)});
    }
    Stack<ColorMappingMenuItem> menu;
    for (int32_t category = 0; category < 4; ++category) {
        if (groups[category].isEmpty()) {
            continue;
        }
        menu.push({String(kTitles[category]), String(), String(), 1, {}});
        for (ColorMappingMenuItem& item : groups[category]) {
            menu.push(std::move(item));
        }
    }
    return menu;
}

} // namespace Norix
