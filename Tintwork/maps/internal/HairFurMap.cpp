/*
 * Finds a strand's entry by the hit's identifier and turns it into a colour or a number. Both maps
 * take the same way: getEvaluatorImpl calls build, which reads the list property into a new
 * evaluator, and the evaluator's StrandList does the bounds-checked lookup at every shading call
 * that needs an entry. Bump and slope moments end in a stop exception from the shared base class.
 */
#include "Tintwork/maps/internal/HairFurMap.h"

#include <cmath>

#include "NorixLib/base/StopException.h"
#include "NorixLib/model/dataObjects/native/ObjectRegistration.h"
#include "Tintwork/ClassRegistration.h"
#include "Tintwork/maps/MapEntity.h"

namespace Norix {
namespace {

constexpr const char* kSource = "Tintwork/maps/internal/HairFurMap";

const DataObjects::ObjectRegistration<HairFurStrandColorMap::Data> g_colorData;
const DataObjects::ObjectRegistration<HairFurStrandDataMap::Data> g_dataData;
const StringView g_colorName = Tintwork::registerEntityClass<HairFurStrandColorMap>(&HairFurStrandColorMap::makeNew);
const StringView g_dataName = Tintwork::registerEntityClass<HairFurStrandDataMap>(&HairFurStrandDataMap::makeNew);

constexpr RgbAlpha kNoData{1.0f, 0.0f, 0.0f, 1.0f};

// Alpha is left out, since the colour tested here is built with an alpha of 1.
bool isFinite(const RgbAlpha& c) { return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b); }

/// A per-strand list as the evaluator holds it: a copy of the map's list
/// when the evaluator was built, read only within its count.
template <class T, class List>
class StrandList {
public:
    // The count is taken from the member, as the parameter has been moved from by then.
    explicit StrandList(List list) : m_list(std::move(list)), m_count(uint64_t(m_list.list.getCount())) {}
    /// The entry of the shading point's strand, null without one.
    const T* find(const IShadeContext& context) const {
        const Optional<uint64_t> id = context.getIdentifier(0);
        // Compared as unsigned 64-bit numbers before the cast below, so a huge identifier cannot
        // turn into a negative index. In an empty list every identifier is out of range.
        if (!id || *id >= m_count) {
            return nullptr;
        }
        // The cast is unchecked: T has to be the element type that List is declared with.
        return static_cast<const T*>(m_list.list.getElement(int64_t(*id)));
    }

private:
    // Has to stay declared before m_count, whose initial value is read from it.
    List m_list;
    uint64_t m_count = 0;
};

/// The strand maps answer colour and mono only.
class HairFurEvaluatorBase : public IMapEvaluator {
public:
    Dir evalBump(const IShadeContext&, MapCache*) const override { Detail::throwStopException(kSource, __LINE__); }
    NormalFilteringData evalSlopeMoments(const IShadeContext&, MapCache*) const override {
        Detail::throwStopException(kSource, __LINE__);
    }
};

class StrandColorEvaluator final : public HairFurEvaluatorBase {
public:
    explicit StrandColorEvaluator(HairStrandColorList list) : m_strands(std::move(list)) {}

    RgbAlpha evalColor(const IShadeContext& context, MapCache*) const override {
        const HairStrandColor* strand = m_strands.find(context);
        if (strand == nullptr) {
            return kNoData;
        }
        // 0 is the root and 1 the tip: red 0.2 at the root and 0.6 at the tip give 0.75 * 0.2 +
        // 0.25 * 0.6 = 0.3 at w = 0.25. The value is not clamped, so a w outside 0 to 1
        // extrapolates.
        const float w = context.getUvw(0)[2];
        const float k = 1.0f - w;
        const RgbAlpha c{k * strand->root.r + w * strand->tip.r, k * strand->root.g + w * strand->tip.g,
                         k * strand->root.b + w * strand->tip.b, 1.0f};
        // Testing the mixed colour catches a bad w as well as bad strand colours.
        return isFinite(c) ? c : kNoData;
    }
    // Mono is 0 for every strand, with data or without; the identifier is fetched and its value
    // dropped.
    MonoAlpha evalMono(const IShadeContext& context, MapCache*) const override {
        (void)context.getIdentifier(0);
        return MonoAlpha{0.0f, 1.0f};
    }

private:
    StrandList<HairStrandColor, HairStrandColorList> m_strands;
};

class StrandDataEvaluator final : public HairFurEvaluatorBase {
public:
    explicit StrandDataEvaluator(FloatList list) : m_strands(std::move(list)) {}

    RgbAlpha evalColor(const IShadeContext& context, MapCache*) const override {
        const float* v = m_strands.find(context);
        // The pointer test has to come first, as the value is read right after it.
        return v != nullptr && std::isfinite(*v) ? RgbAlpha{*v, *v, *v, 1.0f} : kNoData;
    }
    MonoAlpha evalMono(const IShadeContext& context, MapCache*) const override {
        const float* v = m_strands.find(context);
        // Missing and non-finite entries give 0 here, so unlike in the colour result they cannot
        // be told from a stored 0.
        return MonoAlpha{v != nullptr && std::isfinite(*v) ? *v : 0.0f, 1.0f};
    }

private:
    StrandList<float, FloatList> m_strands;
};

// E has to be constructible from List, and the property at path has to hold a List. No constant is
// set in the result, since the value changes from strand to strand.
template <class E, class List>
IMap::OptimizedResult build(const GenericObject& data, const char16_t* path) {
    IMap::OptimizedResult result;
    result.evaluator = makeSharedPtr<E>(MapEntity::read<List>(data, path));
    return result;
}

} // namespace

EntityHolder<HairFurStrandColorMap> HairFurStrandColorMap::makeNew() {
    return Entity::create<HairFurStrandColorMap>(&MapEntity::makeData<Data>);
}

StringView HairFurStrandColorMap::getClassName() const { return g_colorName; }

EntityHolder<Entity> HairFurStrandColorMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

IMap::OptimizedResult HairFurStrandColorMap::getEvaluatorImpl() const {
    return build<StrandColorEvaluator, HairStrandColorList>(*getData(), u"strandColors");
}

EntityHolder<HairFurStrandDataMap> HairFurStrandDataMap::makeNew() {
    return Entity::create<HairFurStrandDataMap>(&MapEntity::makeData<Data>);
}

StringView HairFurStrandDataMap::getClassName() const { return g_dataName; }

EntityHolder<Entity> HairFurStrandDataMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

IMap::OptimizedResult HairFurStrandDataMap::getEvaluatorImpl() const {
    return build<StrandDataEvaluator, FloatList>(*getData(), u"strandData");
}

} // namespace Norix
