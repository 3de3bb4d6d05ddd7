#include "Tintwork/maps/FractalMapEntity.h"

#include "Tintwork/ClassRegistration.h"
#include "Tintwork/EnumRegistration.h"

namespace Norix {
namespace {

using MapEntity::read;
using Tintwork::Detail::NamedEnum;

const GenericEnumItem kTypeItems[] = {{0, u"mandelbrot"}, {1, u"mandelrect"}, {2, u"julia"}};
const NamedEnum kType{u"Pellam.FractalMap.Type", TypeIndex::of<FractalType>(), 4, kTypeItems};
const Tintwork::Detail::NamedEnumRegistration g_type(&Tintwork::Detail::registerNamedEnumCallback<kType>, kType.type);
const DataObjects::ObjectRegistration<FractalMap::Data> g_data;
const StringView g_className = Tintwork::registerEntityClass<FractalMap>(&FractalMap::makeNew);

} // namespace

EntityHolder<FractalMap> FractalMap::makeNew() { return Entity::create<FractalMap>(&MapEntity::makeData<Data>); }

StringView FractalMap::getClassName() const { return g_className; }

EntityHolder<Entity> FractalMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

FractalMapSettings FractalMap::getSettings() const {
    const GenericObject& data = *getData();
    FractalMapSettings settings;
    if (const EntityHolder<UvMapper> mapper = read<EntityHolder<UvMapper>>(data, u"uvMapper")) {
        settings.uvMapper = mapper->getSettings();
    }
    settings.type = read<FractalType>(data, u"type");
    settings.iterations = read<int32_t>(data, u"iterations");
    settings.mandelbrotPower = read<float>(data, u"mandelbrot_power");
    settings.mandelrectS = read<float>(data, u"mandelrect_s");
    settings.mandelrectR = read<float>(data, u"mandelrect_r");
    settings.mandelrectF = read<float>(data, u"mandelrect_f");
    settings.juliaConstant = read<Vector2>(data, u"julia_constant");
    return settings;
}

IMap::OptimizedResult FractalMap::getEvaluatorImpl() const {
    Expected<SharedPtr<const FractalMapEvaluator>, String> evaluator = FractalMapEvaluator::create(getSettings());
    if (!evaluator) {
        MapEntity::refuseBuild(evaluator.error());
    }
    OptimizedResult result;
    result.evaluator = std::move(*evaluator);
    return result;
}

} // namespace Norix
