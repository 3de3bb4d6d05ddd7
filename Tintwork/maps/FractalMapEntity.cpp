/*
 * Registers the fractal map's type names, data object and entity class during static
 * initialisation, and turns an entity's stored properties into an evaluator. When an evaluator is
 * wanted, getSettings copies the properties into a plain FractalMapSettings, which
 * FractalMapEvaluator::create receives and builtOrRefused turns into the result. The property
 * names are repeated here as text and must match those declared in Data.
 */
#include "Tintwork/maps/FractalMapEntity.h"

#include "Tintwork/ClassRegistration.h"
#include "Tintwork/EnumRegistration.h"
#include "Tintwork/maps/UiConditions.h"

namespace Norix {
namespace {

using MapEntity::read;
using Tintwork::Detail::NamedEnum;

const GenericEnumItem kTypeItems[] = {{0, u"mandelbrot"}, {1, u"mandelrect"}, {2, u"julia"}};
const NamedEnum kType{u"Pellam.FractalMap.Type", TypeIndex::of<FractalType>(), 4, kTypeItems};
const Tintwork::Detail::NamedEnumRegistration g_type(&Tintwork::Detail::registerNamedEnumCallback<kType>, kType.type);
const DataObjects::ObjectRegistration<FractalMap::Data> g_data;
const StringView g_className = Tintwork::registerEntityClass<FractalMap>(&FractalMap::makeNew);

// Serves as a template argument in kNotes below, so each property's condition is fixed at compile
// time and carries no state.
template <FractalType T>
bool typeIs(const GenericObject& data) {
    return read<FractalType>(data, u"type") == T;
}

using MapEntity::noteEnabledIf;
// Ties each shape parameter to the one type it belongs to; uvMapper, type and iterations have no
// entry because they apply whatever the type is.
constexpr Tintwork::PropertyNote kNotes[] = {
    {u"mandelbrot_power", &noteEnabledIf<&typeIs<FractalType::Mandelbrot>>},
    {u"mandelrect_s", &noteEnabledIf<&typeIs<FractalType::Mandelrect>>},
    {u"mandelrect_r", &noteEnabledIf<&typeIs<FractalType::Mandelrect>>},
    {u"mandelrect_f", &noteEnabledIf<&typeIs<FractalType::Mandelrect>>},
    {u"julia_constant", &noteEnabledIf<&typeIs<FractalType::Julia>>},
};
const Tintwork::PropertyNotes<FractalMap::Data> g_notes(kNotes);

} // namespace

EntityHolder<FractalMap> FractalMap::makeNew() { return Entity::create<FractalMap>(&MapEntity::makeData<Data>); }

StringView FractalMap::getClassName() const { return g_className; }

EntityHolder<Entity> FractalMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

FractalMapSettings FractalMap::getSettings() const {
    const GenericObject& data = *getData();
    FractalMapSettings settings;
    // With no mapper in the data, settings.uvMapper keeps its initial value.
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
    return MapEntity::builtOrRefused(FractalMapEvaluator::create(getSettings()));
}

} // namespace Norix
