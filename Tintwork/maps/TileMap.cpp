/*
 * Registers the tile map, its enumerations and its data with the library, and builds the evaluator
 * that draws the pattern. Registration happens during static initialisation. After that,
 * getEvaluatorImpl takes the plain values through getSettings, reads the colour and distortion
 * slots separately, and hands everything to TileMapEvaluator::create together with a UV mapper.
 * Pattern parsing and gap counts are passed on to TileMapPatterns.
 */
#include "Tintwork/maps/TileMap.h"

#include "Tintwork/ClassRegistration.h"
#include "Tintwork/EnumRegistration.h"
#include "Tintwork/PropertyMetadata.h"

namespace Norix {
namespace {

using Tintwork::Detail::NamedEnum;
using Tintwork::Detail::NamedEnumRegistration;
using Tintwork::Detail::registerNamedEnumCallback;

// StackBond is registered first although its value is 1.
const GenericEnumItem kPatternTypeItems[] = {
    {1, u"StackBond"},   {0, u"StretcherBond"}, {2, u"FlemishStretcherBond"}, {3, u"CommonBond"},
    {4, u"FlemishBond"}, {5, u"MonkBond"},      {6, u"FlemishGardenWallBond"}, {7, u"EnglishBond"},
    {8, u"EnglishCrossBond"}, {9, u"DoubleEnglishCrossBond"}, {10, u"CustomPattern"},
};
const GenericEnumItem kTileColorMappingItems[] = {{0, u"Original"}, {1, u"PerTile"}, {2, u"Center"}};
const GenericEnumItem kPlacementItems[] = {{0, u"Crop"}, {1, u"Stretch"}};

// TypeIndex ties each table to its C++ enumeration; an enumerator added there has no registered
// name until it also gets an item in the table.
const NamedEnum kPatternType{u"Pellam.PatternType", TypeIndex::of<PatternType>(), 4, kPatternTypeItems};
const NamedEnum kTileColorMapping{u"Pellam.TileColorMapping", TypeIndex::of<TileColorMapping>(), 4,
                                  kTileColorMappingItems};
const NamedEnum kPlacement{u"Pellam.TexturePlacement", TypeIndex::of<TexturePlacement>(), 4, kPlacementItems};
// These objects register as they are constructed, and initialisation within a source file follows
// declaration order, so the enumerations they refer to have to stay above them.
const NamedEnumRegistration g_patternType(&registerNamedEnumCallback<kPatternType>, kPatternType.type);
const NamedEnumRegistration g_tileColorMapping(&registerNamedEnumCallback<kTileColorMapping>,
                                               kTileColorMapping.type);
const NamedEnumRegistration g_placement(&registerNamedEnumCallback<kPlacement>, kPlacement.type);

const DataObjects::ObjectRegistration<TileMap::Data> g_data;
// Marks the properties that are lengths in the scene. Relative values such as tileShrinking, which
// runs from 0 to 1, carry no such note. The entries are matched by name, so renaming a property in
// Data means renaming it here.
constexpr Tintwork::PropertyNote kNotes[] = {{u"tileSize", &noteSceneLength},
                                             {u"gapThickness", &noteSceneLength},
                                             {u"gapBlur", &noteSceneLength},
                                             {u"cornerRadius", &noteSceneLength}};
const Tintwork::PropertyNotes<TileMap::Data> g_notes(kNotes);
const StringView g_className = Tintwork::registerEntityClass<TileMap>(&TileMap::makeNew);

} // namespace

EntityHolder<TileMap> TileMap::makeNew() {
    return Entity::create<TileMap>(&MapEntity::makeData<Data>);
}

StringView TileMap::getClassName() const { return g_className; }

EntityHolder<Entity> TileMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

// The slots and the UV mapper are left out, since getEvaluatorImpl reads those itself. A plain
// property added to Data has to be read here too, or the evaluator sees only the default in
// TileMapSettings.
TileMapSettings TileMap::getSettings() const {
    const GenericObject& data = *getData();
    TileMapSettings s;
    s.patternType = MapEntity::read<PatternType>(data, u"patternType");
    // Read for each pattern type, not just CustomPattern, so the choice between a built-in bond
    // and this text is left to the code that receives the settings.
    s.customPattern = MapEntity::read<String>(data, u"customPattern");
    s.tileColorAspectRatio = MapEntity::read<float>(data, u"tileColorAspectRatio");
    s.tileSize = MapEntity::read<Vector2>(data, u"tileSize");
    s.tileSizeVariance = MapEntity::read<Vector2>(data, u"tileSizeVariance");
    s.tileShrinking = MapEntity::read<Vector2>(data, u"tileShrinking");
    s.tileOffset = MapEntity::read<Vector2>(data, u"tileOffset");
    s.tileRotation = MapEntity::read<float>(data, u"tileRotation");
    s.gapThickness = MapEntity::read<float>(data, u"gapThickness");
    s.gapBlur = MapEntity::read<float>(data, u"gapBlur");
    s.cornerRadius = MapEntity::read<float>(data, u"cornerRadius");
    s.tileColorMapping = MapEntity::read<TileColorMapping>(data, u"tileColorMapping");
    s.placement = MapEntity::read<TexturePlacement>(data, u"placement");
    s.distortionEnable = MapEntity::read<bool>(data, u"distortionEnable");
    s.distortionScale = MapEntity::read<float>(data, u"distortionScale");
    return s;
}

Expected<std::true_type, String> TileMap::parsePatternString(const String& text) {
    return TileMapPatterns::parsePatternString(text);
}

Vector2 TileMap::getGapCount(PatternType type, const String& customPattern) {
    return TileMapPatterns::getGapCount(type, customPattern);
}

IMap::OptimizedResult TileMap::getEvaluatorImpl() const {
    const GenericObject& data = *getData();
    const TileMapSettings settings = getSettings();
    ColorOrMapEvaluator tileColor = MapEntity::readSlot(data, u"tileColor");
    ColorOrMapEvaluator gapColor = MapEntity::readSlot(data, u"gapColor");
    // Read even when distortionEnable is off, because the switch travels separately in the
    // settings.
    ColorOrMapEvaluator distortion = MapEntity::readSlot(data, u"distortionMap");
    // The three slots have the same type, so the compiler would not notice if two were swapped;
    // keep the order tile, gap, distortion. They are moved because the locals are not used again.
    // The outcome of create passes through builtOrRefused, which makes it the result returned
    // here.
    return MapEntity::builtOrRefused(TileMapEvaluator::create(MapEntity::prepareUvMapper(data), settings,
                                                              std::move(tileColor), std::move(gapColor),
                                                              std::move(distortion)));
}

} // namespace Norix
