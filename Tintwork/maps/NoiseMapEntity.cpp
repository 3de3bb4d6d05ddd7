/*
 * Registers the noise map's type names, data, editing note and class during static initialisation,
 * and builds its evaluator from stored properties. makeNew gives each new map a UV mapper of its
 * own; getEvaluatorImpl later prepares a mapper from the data, reads the settings and slots, and
 * passes everything to NoiseMapEvaluator::create.
 */
#include "Tintwork/maps/NoiseMapEntity.h"

#include "Tintwork/ClassRegistration.h"
#include "Tintwork/EnumRegistration.h"
#include "Tintwork/maps/UiConditions.h"

namespace Norix {
namespace {

using Tintwork::Detail::NamedEnum;

// The numbers must agree with the values of NoiseType, since isFractal and the evaluator compare
// against that enum.
const GenericEnumItem kTypeItems[] = {{0, u"REGULAR"}, {1, u"FRACTAL"}};
const NamedEnum kType{u"Pellam.NoiseMap.Type", TypeIndex::of<NoiseType>(), 4, kTypeItems};
const Tintwork::Detail::NamedEnumRegistration g_type(&Tintwork::Detail::registerNamedEnumCallback<kType>, kType.type);
const DataObjects::ObjectRegistration<NoiseMap::Data> g_data;

// "levels" counts only for the fractal noise.
bool isFractal(const GenericObject& data) { return MapEntity::read<NoiseType>(data, u"type") == NoiseType::Fractal; }
// The note ties "levels" to isFractal, which reads the type from the data it is given.
constexpr Tintwork::PropertyNote kNotes[] = {{u"levels", &MapEntity::noteEnabledIf<&isFractal>}};
const Tintwork::PropertyNotes<NoiseMap::Data> g_notes(kNotes);
const StringView g_className = Tintwork::registerEntityClass<NoiseMap>(&NoiseMap::makeNew);

} // namespace

// The mapper is created here and set to Local mode before being stored, so a new map begins with
// noise in local coordinates.
EntityHolder<NoiseMap> NoiseMap::makeNew() {
    EntityHolder<NoiseMap> map = Entity::create<NoiseMap>(&MapEntity::makeData<Data>);
    GenericObject& data = *map->getData();
    EntityHolder<UvMapper> mapper = UvMapper::makeNew();
    MapEntity::write(*mapper->getData(), u"mode", UvMapperMode::Local);
    MapEntity::write(data, u"uvMapper", mapper);
    return map;
}

StringView NoiseMap::getClassName() const { return g_className; }

EntityHolder<Entity> NoiseMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

IMap::OptimizedResult NoiseMap::getEvaluatorImpl() const {
    const GenericObject& data = *getData();
    UvMapperEvaluation mapper = MapEntity::prepareUvMapper(data);
    // Every default in the struct is overwritten by a stored value below.
    NoiseMapSettings settings;
    settings.type = MapEntity::read<NoiseType>(data, u"type");
    settings.size = MapEntity::read<float>(data, u"size");
    settings.levels = MapEntity::read<float>(data, u"levels");
    settings.minThreshold = MapEntity::read<float>(data, u"minThreshold");
    settings.maxThreshold = MapEntity::read<float>(data, u"maxThreshold");
    ColorOrMapEvaluator color1 = MapEntity::readSlot(data, u"color1");
    ColorOrMapEvaluator color2 = MapEntity::readSlot(data, u"color2");
    // The result of create is an Expected, and builtOrRefused converts it to the OptimizedResult
    // that has to be returned.
    return MapEntity::builtOrRefused(NoiseMapEvaluator::create(std::move(mapper), settings, std::move(color1), std::move(color2)));
}

} // namespace Norix
