/*
 * Runs chains of colour-mapping operators, where each operator refers to the one before it. The
 * link exists twice: in the data object, which setPredecessor changes, and in m_predecessor, which
 * prepareForApplication copies from the data. Both map functions follow the cached link, while
 * unmap, applyOverrides and prepareForApplication itself follow the data. After relinking, the
 * last operator must therefore be prepared again before mapping. The objects at the top register
 * the operator types with the type database during static initialisation.
 */
#include "Tintwork/colorMappingOperators/ColorMappingOperator.h"

#include <algorithm>

#include "NorixLib/model/dataObjects/types/EntityReferenceTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "Tintwork/ClassRegistration.h"
#include "Tintwork/colorMappingOperators/UniqueIdGenerator.h"

namespace Norix {
namespace {

// The strong reference type of "predecessor", registered before the
// declarations that use it.
class PredecessorReferenceRegistration {
public:
    PredecessorReferenceRegistration()
        : m_id(DataObjects::TypeDatabase::addRegistrationCallback(
              DataObjects::TypeDatabase::RegistrationKind::ValueType, Function<bool()>([] {
                  return DataObjects::Detail::registerEntityReference(EntityReferenceTypeInfo::of<IColorMappingOperator>(
                      EntityReferenceTypeInfo::Strong, EntityClassInfo::of<IColorMappingOperator>()));
              }),
              TypeIndex::of<EntityHolder<IColorMappingOperator>>())) {}
    // Copying is deleted because each copy's destructor would remove the same registration id
    // again.
    PredecessorReferenceRegistration(const PredecessorReferenceRegistration&) = delete;
    PredecessorReferenceRegistration& operator=(const PredecessorReferenceRegistration&) = delete;
    ~PredecessorReferenceRegistration() { DataObjects::TypeDatabase::removeRegistrationCallback(m_id); }

private:
    uint32_t m_id;
};

// Objects in one source file are initialised from top to bottom. This one must stay above
// g_baseData, whose declaration uses the reference type.
const PredecessorReferenceRegistration g_predecessorReference;
const StringView g_interfaceName = Tintwork::registerAbstractEntityClass<IColorMappingOperator>();
const StringView g_baseName = Tintwork::registerAbstractEntityClass<UnaryColorMappingOperator>();
const DataObjects::ObjectRegistration<UnaryColorMappingOperator::Data> g_baseData;

constexpr const char16_t* kPredecessor = u"predecessor";
constexpr const char16_t* kId = u"id";

} // namespace

EntityHolder<IColorMappingOperator> IColorMappingOperator::getPredecessor() const {
    return DeclaredData::read<EntityHolder<IColorMappingOperator>>(*getData(), kPredecessor);
}

// Changes only the data; mapping keeps following the old link until the next
// prepareForApplication.
void IColorMappingOperator::setPredecessor(EntityHolder<IColorMappingOperator> predecessor) {
    DeclaredData::write(*getData(), kPredecessor, predecessor);
}

int32_t IColorMappingOperator::getId() const { return DeclaredData::read<int32_t>(*getData(), kId); }

void IColorMappingOperator::setId(int32_t id) { DeclaredData::write(*getData(), kId, id); }

StringView IColorMappingOperator::getDataTypeName() const { return getData()->getValueObject().getTypeName(); }

Entity::DataObjectPtr Detail::makeEntityData(TypeIndex type) {
    SharedPtr<DataObjects::ObjectDefinition> definition = DataObjects::TypeDatabase::lookupNativeObjectDefinition(type);
    Entity::DataObjectPtr data(new GenericObject(GenericObject::construct(std::move(definition))));
    data->getValueObject().makeTypeBound();
    return data;
}

// Also answers null for an empty holder, since a dynamic cast of a null pointer gives null.
UnaryColorMappingOperator* asUnary(const ColorMappingPipeline& op) noexcept {
    return dynamic_cast<UnaryColorMappingOperator*>(op.get());
}

UnaryColorMappingOperator::UnaryColorMappingOperator(ColorEncoding input, ColorEncoding output,
                                                     OperatorCategory category, bool switchable, bool takeId)
    : m_inputEncoding(input), m_outputEncoding(output), m_category(category), m_switchable(switchable) {
    // setId writes into the data object, so that object must already be attached when this
    // constructor runs.
    if (takeId) {
        setId(UniqueIdGenerator::getInstance().getNext());
    }
}

UnaryColorMappingOperator::~UnaryColorMappingOperator() = default;

void UnaryColorMappingOperator::map(const Bucket& bucket, Pixel step, BitmapView<Rgb> view) const {
    // The predecessor maps the whole bucket in place first, so the view holds its output when the
    // loop below reads it.
    if (m_predecessor) {
        m_predecessor->map(bucket, step, view);
    }
    // A step of 0 would divide by zero below, and a step that is not positive would keep y from
    // reaching the end.
    if (step.x <= 0 || step.y <= 0) {
        return;
    }
    if (bucket.to.x <= bucket.from.x) {
        return;
    }
    // Rounds up, so a partial last step still gets a column: from 10 to 17 with step 3 gives (7 +
    // 2) / 3 = 3, the pixels 10, 13 and 16. The 64-bit sum keeps wide buckets from overflowing.
    const int32_t count = int32_t((int64_t(bucket.to.x) - bucket.from.x + step.x - 1) / step.x);
    int32_t r = 0;
    // y moves in image pixels while r counts the view's dense rows.
    for (int32_t y = bucket.from.y; y < bucket.to.y; y += step.y, ++r) {
        Rgb* row = view.row(r);
        for (int32_t c = 0; c < count; ++c) {
            // clampLanes also turns NaN into 0, because NaN > 0 is false. The operator gets true
            // image coordinates, not view indices.
            row[c] = mapImpl(clampLanes(row[c]), Pixel{bucket.from.x + c * step.x, y});
        }
    }
}

// Recurses to the first operator and applies mapImpl on the way back. Unlike the bucket form it
// does not clamp, so mapImpl can receive negative lanes.
Rgb UnaryColorMappingOperator::map(const Rgb& colour, Pixel pixel) const {
    return mapImpl(m_predecessor ? m_predecessor->map(colour, pixel) : colour, pixel);
}

Rgb UnaryColorMappingOperator::unmap(const Rgb& colour, Flags<ColorMappingExclude> exclude) const {
    // Iterative, last operator first, along the current links of the data.
    Rgb c = unmapImpl(colour, exclude);
    // A loop instead of recursion, so a long chain does not deepen the stack.
    for (ColorMappingPipeline op = getPredecessor(); op; op = op->getPredecessor()) {
        const UnaryColorMappingOperator* unary = asUnary(op);
        if (unary == nullptr) {
            // An operator of another kind undoes its own predecessors in its unmap, so the walk
            // ends here; going on would undo them twice.
            return op->unmap(c, exclude);
        }
        c = unary->unmapImpl(c, exclude);
    }
    return c;
}

void UnaryColorMappingOperator::update(const GenericObject& data) {
    GenericObject copy(data);
    // The incoming data brings its own predecessor, which is replaced by the current one before
    // the assignment. Everything else, "id" included, comes from the new data.
    copy.setValue(getPredecessor(), copy.parseUnsafe(kPredecessor));
    *getData() = copy;
}

void UnaryColorMappingOperator::prepareForApplication(const ColorMappingContext& context) {
    // The link is refreshed before it is followed, so the whole chain is prepared along the data's
    // present links, first operator first.
    m_predecessor = getPredecessor();
    if (m_predecessor) {
        m_predecessor->prepareForApplication(context);
    }
    // Read only for switchable operators, as the data of the others does not declare "enabled". It
    // must be set before prepareForApplicationImpl, where isActive may depend on it.
    m_enabled = m_switchable ? setting<bool>(u"enabled") : true;
    prepareForApplicationImpl(context);
}

void UnaryColorMappingOperator::applyOverrides(Stack<ToneMappingPropertyOverride>& overrides,
                                               ToneMappingOverrideErrorInfo& errors) {
    // Follows the data's link, so no preparation is needed first. Overrides are written to the
    // data, so cached settings pick them up only at the next prepareForApplication.
    if (const ColorMappingPipeline predecessor = getPredecessor()) {
        predecessor->applyOverrides(overrides, errors);
    }
    applyOverridesImpl(overrides, errors);
}

} // namespace Norix
