/*
 * Keeps the two complete forms of one operator chain in step with the entity's data. The
 * constructor writes the data and adds an observer; from then on a change of the data leads
 * through onDataChanged to rebuild, which returns early while the chain is the same. prepare
 * cleans the chain, forces a rebuild and then hands the result the frame's context. The getters of
 * the forms return what the last rebuild left, whereas getPipeline and isEnabled read the data.
 */
#include "Tintwork/ColorMapping.h"

#include "NorixLib/model/dataObjects/native/ObjectRegistration.h"
#include "Tintwork/ClassRegistration.h"
#include "Tintwork/colorMappingOperators/GradingOperators.h"
#include "Tintwork/colorMappingOperators/ObsoleteColorMappingOperators.h"

namespace Norix {

namespace {

const DataObjects::ObjectRegistration<ColorMapping::Data> g_data;
// makeNew has parameters with defaults, so its address cannot serve as a creator without
// arguments; the lambda wraps it. The initialiser both registers the class and keeps the name that
// getClassName returns.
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
    // The observer is added only further down, so the forms are built by a direct call here;
    // prepareForFrame below needs m_prepared to be set.
    onDataChanged();
    DeclaredData::write(*getData(), kEnabled, enabled);
    registerCallback(addObserver([this] { onDataChanged(); }, Observe::AllChanges));
    prepareForFrame(context);
}

EntityHolder<ColorMapping> ColorMapping::makeNew(ColorMappingPipeline pipeline,
                                                 const CommonColorMappingContext& context, bool enabled) {
    return Entity::create<ColorMapping>(&Detail::makeEntityDataOf<Data>, std::move(pipeline), context, enabled);
}

StringView ColorMapping::getClassName() const { return g_className; }

EntityHolder<Entity> ColorMapping::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

void ColorMapping::onDataChanged() {
    // On the changing thread, without the mutex.
    rebuild(DeclaredData::read<ColorMappingPipeline>(*getData(), kPipeline));
}

void ColorMapping::prepare(const CommonColorMappingContext& context) {
    // A chain read by the entity model may hold placeholders of legacy
    // operators; only now, after the whole read, are their links complete.
    // The forms built when the reference was read saw the operators before
    // their own data (ids, links): they are built again from the whole chain.
    ColorMappingPipeline pipeline = getPipeline();
    if (!removeObsoleteOperatorsFromPipeline(pipeline).isEmpty()) {
        DeclaredData::write(*getData(), kPipeline, pipeline); // observed: rebuilds with the cleaned chain
    }
    // When nothing was removed, the chain's address is unchanged and rebuild would return early
    // without this reset.
    m_built = false;
    onDataChanged();
    prepareForFrame(context);
}

void ColorMapping::prepareForFrame(const CommonColorMappingContext& context) {
    ColorMappingContext full;
    static_cast<CommonColorMappingContext&>(full) = context;
    full.enabled = isEnabled();
    Mutex::Guard guard(m_mutex);
    m_prepared->prepareForApplication(full);
}

void ColorMapping::rebuild(ColorMappingPipeline pipeline) {
    // Compares the address of the last operator, not the chain's content. m_built covers the first
    // call: a null pipeline equals the still empty m_source, yet the identity forms have to be
    // built.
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
    // For a p that ends in sRGB, m_srgbOutput is p itself and m_linearOutput is p followed by a
    // converter, so the linear form is taken; for a p that ends in linear values it is the other
    // way round.
    m_prepared = m_linearOutput.get() == p.get() ? m_srgbOutput : m_linearOutput;
    m_curveInputs = {};
    for (ColorMappingPipeline op = m_srgbOutput; op; op = op->getPredecessor()) {
        if (dynamic_cast<const CurvesOperator*>(op.get()) != nullptr) {
            // A curves operator at the start of the chain has no predecessor; an identity operator
            // takes its place, so the entry is not null.
            ColorMappingPipeline input = op->getPredecessor();
            m_curveInputs.insert(op->getId(), input ? input : makeOperator<IdentityOperator>());
        }
    }
    m_curveInputs.insert(-1, m_srgbOutput);
}

ColorMappingPipeline ColorMapping::getPipeline() const {
    return DeclaredData::read<ColorMappingPipeline>(*getData(), kPipeline);
}
ColorMappingPipeline ColorMapping::getLinearOutputPipeline() const { return m_linearOutput; }
ColorMappingPipeline ColorMapping::getSrgbOutputPipeline() const { return m_srgbOutput; }
ColorMappingPipeline ColorMapping::getPreparedPipeline() const { return m_prepared; }
FlatMap<int32_t, ColorMappingPipeline> ColorMapping::getCurveInputs() const { return m_curveInputs; }
bool ColorMapping::isEnabled() const { return DeclaredData::read<bool>(*getData(), kEnabled); }

} // namespace Norix
