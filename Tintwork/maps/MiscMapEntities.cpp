/*
 * Registers twelve small map entities and builds their evaluators from the data they hold. At load
 * time the static objects register the enum names, the Data layouts and the class factories, and
 * keep the class names that getClassName returns. Each map then follows one pattern: makeNew
 * creates an entity with default data, and getEvaluatorImpl reads the properties by key, gathers
 * settings and slot evaluators, and passes them to an evaluator. Most results go through plain,
 * while colour math and constant colour also report a constant. The keys must match the names in
 * each map's Data declaration.
 */
#include "Tintwork/maps/MiscMapEntities.h"

#include <algorithm>
#include <cstdint>

#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "Tintwork/ClassRegistration.h"
#include "Tintwork/EnumRegistration.h"
#include "Tintwork/PropertyMetadata.h"
#include "Tintwork/maps/MiscMaps.h"
#include "Tintwork/maps/TextMap.h"

namespace Norix {
namespace {

using MapEntity::makeData;
using MapEntity::read;
using MapEntity::readSlot;

using Tintwork::Detail::NamedEnum;

// Pairs the numeric values of FalloffMode with the names shown for them. If an enumerator is
// renumbered, its entry here must change with it, or a name would select a different mode.
const GenericEnumItem kFalloffModeItems[] = {{0, u"view"}, {1, u"local"}, {2, u"world"}};
const NamedEnum kFalloffMode{u"Pellam.FalloffMap.Mode", TypeIndex::of<FalloffMode>(), 4, kFalloffModeItems};
// The callback takes the description as a template argument, so kFalloffMode has to stay an object
// at namespace scope and cannot become a local. It is also defined above this line because its
// type field is read here during static initialisation, which runs from top to bottom within a
// file.
const Tintwork::Detail::NamedEnumRegistration g_falloffMode(&Tintwork::Detail::registerNamedEnumCallback<kFalloffMode>,
                                                            kFalloffMode.type);

const GenericEnumItem kDebugModeItems[] = {
    {0, u"primitiveType"},      {1, u"meshComponent"},     {2, u"materialId"},      {3, u"primitiveId"},
    {4, u"sourceNode"},         {5, u"dUvw"},              {6, u"absDUvw"},         {7, u"pixelToWorld"},
    {8, u"worldPosition"},      {9, u"shadingNormal"},     {10, u"geometryNormal"}, {11, u"dotProductShading"},
    {12, u"zDepth"},            {13, u"backsideHit"},      {14, u"tangent"},        {15, u"objectSpaceNormal"},
    {16, u"objectGradient"},    {17, u"wireColor"},        {18, u"uvw"},            {19, u"subPrimitiveId"},
    {20, u"materialType"},      {21, u"circleOfConfusion"},
};
// Adding a debug mode without naming it, or the reverse, stops the build here: the table has 22
// entries, numbered 0 to 21. Only the count is checked, so a wrong number or a swapped name would
// still compile.
static_assert(sizeof kDebugModeItems / sizeof kDebugModeItems[0] == kDebugModeCount);
const NamedEnum kDebugMode{u"Pellam.DebugMap.Mode", TypeIndex::of<DebugMode>(), 1, kDebugModeItems};
const Tintwork::Detail::NamedEnumRegistration g_debugMode(&Tintwork::Detail::registerNamedEnumCallback<kDebugMode>,
                                                          kDebugMode.type);

// These registrations stand above the class registrations, so within this file the Data layouts
// are set up before the factories that create entities with them.
const DataObjects::ObjectRegistration<CheckerMap::Data> g_checkerData;
const DataObjects::ObjectRegistration<FalloffMap::Data> g_falloffData;
const DataObjects::ObjectRegistration<FresnelMap::Data> g_fresnelData;
const DataObjects::ObjectRegistration<FrontBackMap::Data> g_frontBackData;
const DataObjects::ObjectRegistration<RaySwitcherMap::Data> g_raySwitcherData;
const DataObjects::ObjectRegistration<ColorMathMap::Data> g_colorMathData;
const DataObjects::ObjectRegistration<ConstantColorMap::Data> g_constantColorData;
const DataObjects::ObjectRegistration<SelectMap::Data> g_selectData;
const DataObjects::ObjectRegistration<UserPropertyMap::Data> g_userPropertyData;
const DataObjects::ObjectRegistration<TonemapControlMap::Data> g_tonemapControlData;
const DataObjects::ObjectRegistration<DebugMap::Data> g_debugData;
const DataObjects::ObjectRegistration<UnsupportedMap::Data> g_unsupportedData;

// The default mono is edited as one number.
void noteMonoSpinner(DataObjects::PropertyDefinition& property) {
    // Adds an entry to the property's user data only. The property keeps its declared type and
    // default, and the evaluator reads it as a slot like the others.
    property.getMutableUserData().setEntry(String(kUiColorFlagsKey), UiColorMode::MonoSpinner);
}
// The note finds its property by this key, which must stay equal to the name in
// UserPropertyMap::Data.
constexpr Tintwork::PropertyNote kUserPropertyNotes[] = {{u"defaultMono", &noteMonoSpinner}};
const Tintwork::PropertyNotes<UserPropertyMap::Data> g_userPropertyNotes(kUserPropertyNotes);

// The returned name is kept because getClassName hands it out. It is filled during static
// initialisation, so a static initialiser in another file may run before it is set.
const StringView g_checkerName = Tintwork::registerEntityClass<CheckerMap>(&CheckerMap::makeNew);
const StringView g_falloffName = Tintwork::registerEntityClass<FalloffMap>(&FalloffMap::makeNew);
const StringView g_fresnelName = Tintwork::registerEntityClass<FresnelMap>(&FresnelMap::makeNew);
const StringView g_frontBackName = Tintwork::registerEntityClass<FrontBackMap>(&FrontBackMap::makeNew);
const StringView g_raySwitcherName = Tintwork::registerEntityClass<RaySwitcherMap>(&RaySwitcherMap::makeNew);
const StringView g_colorMathName = Tintwork::registerEntityClass<ColorMathMap>(&ColorMathMap::makeNew);
const StringView g_selectName = Tintwork::registerEntityClass<SelectMap>(&SelectMap::makeNew);
const StringView g_constantColorName = Tintwork::registerEntityClass<ConstantColorMap>(&ConstantColorMap::makeNew);
const StringView g_userPropertyName = Tintwork::registerEntityClass<UserPropertyMap>(&UserPropertyMap::makeNew);
const StringView g_tonemapControlName = Tintwork::registerEntityClass<TonemapControlMap>(&TonemapControlMap::makeNew);
const StringView g_debugName = Tintwork::registerEntityClass<DebugMap>(&DebugMap::makeNew);
const StringView g_unsupportedName = Tintwork::registerEntityClass<UnsupportedMap>(&UnsupportedMap::makeNew);

// Wraps an evaluator and leaves the constant at its default, for maps that don't report one. The
// pointer is taken by value and moved on, which spares a second reference count change.
IMap::OptimizedResult plain(SharedPtr<const IMapEvaluator> evaluator) {
    IMap::OptimizedResult result;
    result.evaluator = std::move(evaluator);
    return result;
}

} // namespace

// ---- checker ----------------------------------------------------------------

EntityHolder<CheckerMap> CheckerMap::makeNew() {
    EntityHolder<CheckerMap> map = Entity::create<CheckerMap>(&makeData<Data>);
    GenericObject& data = *map->getData();
    // The declared default for uvMapper names no mapper, so one is created for each checker.
    // Without this step a new checker would start with the bare declared default, and sharing one
    // mapper would make an edit to one checker show in another.
    MapEntity::write(data, u"uvMapper", UvMapper::makeNew());
    return map;
}

StringView CheckerMap::getClassName() const { return g_checkerName; }

// Goes through makeNew and not Entity::create, so the new instance also gets a UV mapper of its
// own.
EntityHolder<Entity> CheckerMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

IMap::OptimizedResult CheckerMap::getEvaluatorImpl() const {
    const GenericObject& data = *getData();
    CheckerMapSettings settings;
    settings.softenFactor = read<float>(data, u"softenFactor");
    ColorOrMapEvaluator color1 = readSlot(data, u"color1");
    ColorOrMapEvaluator color2 = readSlot(data, u"color2");
    // The slots were read into locals first, which fixes their order; calls written as arguments
    // may run in either order. They are moved from here and must not be used afterwards.
    return plain(makeSharedPtr<CheckerEvaluator>(MapEntity::prepareUvMapper(data), settings, std::move(color1),
                                                 std::move(color2)));
}

// ---- falloff ----------------------------------------------------------------

EntityHolder<FalloffMap> FalloffMap::makeNew() {
    return Entity::create<FalloffMap>(&makeData<Data>);
}

StringView FalloffMap::getClassName() const { return g_falloffName; }

EntityHolder<Entity> FalloffMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

IMap::OptimizedResult FalloffMap::getEvaluatorImpl() const {
    const GenericObject& data = *getData();
    FalloffMapSettings settings;
    settings.mode = read<FalloffMode>(data, u"mode");
    settings.axis = read<Dir>(data, u"axis");
    settings.absValue = read<bool>(data, u"absValue");
    // The factory's result goes through builtOrRefused and not plain, so a change to how falloff
    // reports its result belongs in that shared helper's handling.
    return MapEntity::builtOrRefused(
        FalloffMapEvaluator::create(settings, readSlot(data, u"colorFacing"), readSlot(data, u"colorAway")));
}

// ---- Fresnel ----------------------------------------------------------------

EntityHolder<FresnelMap> FresnelMap::makeNew() {
    return Entity::create<FresnelMap>(&makeData<Data>);
}

StringView FresnelMap::getClassName() const { return g_fresnelName; }

EntityHolder<Entity> FresnelMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

// Parallel and perpendicular are told apart only by argument position, as both have the same type.
// Swapping them would compile and exchange the two inputs.
IMap::OptimizedResult FresnelMap::getEvaluatorImpl() const {
    const GenericObject& data = *getData();
    FresnelMapSettings settings;
    settings.ior = read<float>(data, u"ior");
    ColorOrMapEvaluator parallel = readSlot(data, u"parallelMap");
    ColorOrMapEvaluator perpendicular = readSlot(data, u"perpendicularMap");
    return plain(makeSharedPtr<FresnelEvaluator>(settings, std::move(parallel), std::move(perpendicular)));
}

// ---- front/back -------------------------------------------------------------

EntityHolder<FrontBackMap> FrontBackMap::makeNew() { return Entity::create<FrontBackMap>(&makeData<Data>); }

StringView FrontBackMap::getClassName() const { return g_frontBackName; }

EntityHolder<Entity> FrontBackMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

// The order front, then back is all that separates the two slots for the evaluator, since they
// share one type.
IMap::OptimizedResult FrontBackMap::getEvaluatorImpl() const {
    const GenericObject& data = *getData();
    ColorOrMapEvaluator front = readSlot(data, u"frontMap");
    ColorOrMapEvaluator back = readSlot(data, u"backMap");
    return plain(makeSharedPtr<FrontBackMapEvaluator>(std::move(front), std::move(back)));
}

// ---- ray switcher -----------------------------------------------------------

const StringView RaySwitcherMap::SLOT_NAMES[4] = {u"base", u"reflect", u"refract", u"direct"};

EntityHolder<RaySwitcherMap> RaySwitcherMap::makeNew() { return Entity::create<RaySwitcherMap>(&makeData<Data>); }

StringView RaySwitcherMap::getClassName() const { return g_raySwitcherName; }

EntityHolder<Entity> RaySwitcherMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

// The evaluator knows its inputs by index, in the order of SLOT_NAMES, and two of the property
// keys differ from those names: globalIllumination fills slot 0, "base", and directVisibility
// fills slot 3, "direct".
IMap::OptimizedResult RaySwitcherMap::getEvaluatorImpl() const {
    const GenericObject& data = *getData();
    StaticArray<ColorOrMapEvaluator, 4> slots;
    slots[0] = readSlot(data, u"globalIllumination");
    // Refract is read before reflect, but each goes to its own index, so slot 1 is still reflect
    // and slot 2 refract.
    slots[2] = readSlot(data, u"refract");
    slots[1] = readSlot(data, u"reflect");
    slots[3] = readSlot(data, u"directVisibility");
    return plain(makeSharedPtr<RaySwitcherMapEvaluator>(std::move(slots)));
}

// ---- colour math ------------------------------------------------------------

EntityHolder<ColorMathMap> ColorMathMap::makeNew() { return Entity::create<ColorMathMap>(&makeData<Data>); }

StringView ColorMathMap::getClassName() const { return g_colorMathName; }

EntityHolder<Entity> ColorMathMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

IMap::OptimizedResult ColorMathMap::getEvaluatorImpl() const {
    const GenericObject& data = *getData();
    ColorMathMapSettings settings;
    settings.multiplierRgb = read<Rgb>(data, u"multiplier_rgb");
    settings.multiplierBump = read<Dir>(data, u"multiplier_bump");
    settings.multiplierAlpha = read<float>(data, u"multiplier_alpha");
    settings.additiveConstant = read<Rgb>(data, u"additiveConstant");
    settings.invert = read<bool>(data, u"invert");
    settings.clamp = read<bool>(data, u"clamp");
    settings.alphaFromRgb = read<bool>(data, u"alphaFromRgb");
    // Held in a local of the concrete type because constant() is asked of it below before it is
    // stored as a general map evaluator.
    const SharedPtr<ColorMathMapEvaluator> evaluator =
        ColorMathMapEvaluator::create(settings, readSlot(data, u"input"));
    IMap::OptimizedResult result;
    // The constant comes from the evaluator itself, so the arithmetic lives in one place and the
    // two parts of the result cannot drift apart.
    result.constant = evaluator->constant();
    result.evaluator = evaluator;
    return result;
}

// ---- select -----------------------------------------------------------------

EntityHolder<SelectMap> SelectMap::makeNew() { return Entity::create<SelectMap>(&makeData<Data>); }

StringView SelectMap::getClassName() const { return g_selectName; }

EntityHolder<Entity> SelectMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

// The choice is made once, here. The evaluator wraps the chosen entry alone and knows nothing of
// the list or the index, so a change to either takes effect only when an evaluator is built again.
IMap::OptimizedResult SelectMap::getEvaluatorImpl() const {
    const GenericObject& data = *getData();
    const MapEntity::ColorOrMapList inputs = read<MapEntity::ColorOrMapList>(data, u"inputMaps");
    const int64_t count = inputs.list.getCount();
    // The list counts in 64 bits and selectedEntry takes 32, so the count is capped before the
    // cast: 3000000000 entries would be passed as 2147483647 and not wrap to a negative number.
    const Optional<int32_t> entry =
        selectedEntry(int32_t(std::min<int64_t>(count, INT32_MAX)), read<int32_t>(data, u"index"));
    // No entry means there is nothing to index, so this return must stay ahead of the getElement
    // call.
    if (!entry) {
        return plain(makeSharedPtr<SlotEvaluator>(ColorOrMapEvaluator(kEmptySelectColor)));
    }
    // The list returns an untyped element, and the cast relies on inputMaps holding ColorOrMap
    // values. The entry is copied because the next line changes it, and the entity's own data must
    // stay as it was.
    ColorOrMap chosen = *static_cast<const ColorOrMap*>(inputs.list.getElement(*entry));
    // Sets the fourth component of the slot's colour whatever was stored, so (0.2, 0.4, 0.6, 0)
    // becomes (0.2, 0.4, 0.6, 1).
    chosen.color.w = 1.0f;
    return plain(makeSharedPtr<SlotEvaluator>(ColorOrMap::Evaluator(chosen)));
}

// ---- constant colour --------------------------------------------------------

EntityHolder<ConstantColorMap> ConstantColorMap::makeNew() {
    return Entity::create<ConstantColorMap>(&makeData<Data>);
}

StringView ConstantColorMap::getClassName() const { return g_constantColorName; }

EntityHolder<Entity> ConstantColorMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

IMap::OptimizedResult ConstantColorMap::getEvaluatorImpl() const {
    // Returns the two stored values without looking at the context or the cache. They are set
    // below, before the evaluator is handed out, and nothing here changes them later, so
    // evaluations need no locking.
    struct Evaluator final : IMapEvaluator {
        RgbAlpha color;
        MonoAlpha mono;
        RgbAlpha evalColor(const IShadeContext&, MapCache*) const override { return color; }
        MonoAlpha evalMono(const IShadeContext&, MapCache*) const override { return mono; }
    };
    const GenericObject& data = *getData();
    const Rgb color = read<Rgb>(data, u"color");
    const float alpha = read<float>(data, u"alpha");
    const SharedPtr<Evaluator> evaluator = makeSharedPtr<Evaluator>();
    evaluator->color = RgbAlpha{color.r, color.g, color.b, alpha};
    // The mono value is worked out once from the colour alone, and alpha is carried beside it
    // unmultiplied. Colour (1, 0, 0) with alpha 0.25 gives monoOf(1, 0, 0) with alpha 0.25.
    evaluator->mono = MonoAlpha{monoOf(color.r, color.g, color.b), alpha};
    IMap::OptimizedResult result;
    // Built from the evaluator's own fields, so a caller that uses the constant and one that
    // evaluates the map get the same values.
    result.constant = MapConstant{evaluator->color, evaluator->mono};
    result.evaluator = evaluator;
    return result;
}

// ---- user property ------------------------------------------------------------

EntityHolder<UserPropertyMap> UserPropertyMap::makeNew() {
    return Entity::create<UserPropertyMap>(&makeData<Data>);
}

StringView UserPropertyMap::getClassName() const { return g_userPropertyName; }

EntityHolder<Entity> UserPropertyMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

IMap::OptimizedResult UserPropertyMap::getEvaluatorImpl() const {
    const GenericObject& data = *getData();
    ColorOrMapEvaluator defaultColor = readSlot(data, u"defaultColor");
    ColorOrMapEvaluator defaultMono = readSlot(data, u"defaultMono");
    // Passes the name as the user typed it. The prefix of the full property name is not added
    // here, so adding it to the stored name would put it in twice.
    return plain(makeSharedPtr<UserPropertyMapEvaluator>(read<String>(data, u"name"), std::move(defaultColor),
                                                         std::move(defaultMono)));
}

// ---- tonemap control ----------------------------------------------------------

EntityHolder<TonemapControlMap> TonemapControlMap::makeNew() {
    return Entity::create<TonemapControlMap>(&makeData<Data>);
}

StringView TonemapControlMap::getClassName() const { return g_tonemapControlName; }

EntityHolder<Entity> TonemapControlMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

// The three switches are passed on as stored, true meaning that part of the colour mapping still
// affects the input. With the declared defaults all three are true.
IMap::OptimizedResult TonemapControlMap::getEvaluatorImpl() const {
    const GenericObject& data = *getData();
    ColorOrMapEvaluator input = readSlot(data, u"inputMap");
    TonemapControlMapSettings settings;
    settings.exposureAffected = read<bool>(data, u"exposureAffected");
    settings.lutAffected = read<bool>(data, u"lutAffected");
    settings.toneMappingAffected = read<bool>(data, u"toneMappingAffected");
    return plain(makeSharedPtr<TonemapControlMapEvaluator>(settings, std::move(input)));
}

// ---- debug --------------------------------------------------------------------

EntityHolder<DebugMap> DebugMap::makeNew() { return Entity::create<DebugMap>(&makeData<Data>); }

StringView DebugMap::getClassName() const { return g_debugName; }

EntityHolder<Entity> DebugMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

Optional<int32_t> DebugMap::getUvwChannel() const { return read<int32_t>(*getData(), u"uvwChannel"); }

// Debug has no input slots, so the mode and the channel are all the evaluator gets. The channel is
// passed in every mode, in line with getUvwChannel.
IMap::OptimizedResult DebugMap::getEvaluatorImpl() const {
    const GenericObject& data = *getData();
    DebugMapSettings settings;
    settings.mode = read<DebugMode>(data, u"mode");
    settings.uvwChannel = read<int32_t>(data, u"uvwChannel");
    return plain(makeSharedPtr<DebugMapEvaluator>(settings));
}

// ---- unsupported ----------------------------------------------------------------

EntityHolder<UnsupportedMap> UnsupportedMap::makeNew() { return Entity::create<UnsupportedMap>(&makeData<Data>); }

StringView UnsupportedMap::getClassName() const { return g_unsupportedName; }

EntityHolder<Entity> UnsupportedMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

// Builds a temporary text map to draw the message and wraps its slot evaluator. The text entity is
// made anew on each call and is not stored in this entity's data, so it never appears as an input
// of this map.
IMap::OptimizedResult UnsupportedMap::getEvaluatorImpl() const {
    const EntityHolder<TextMap> message = TextMap::makeNew();
    GenericObject& text = *message->getData();
    MapEntity::write(text, u"text", read<String>(*getData(), u"text"));
    // White letters on a red ground; the fourth component of Rgb is 0 here as in the other colour
    // defaults. Text settings not written here keep what TextMap::makeNew gave them.
    MapEntity::write(text, u"textColor", Rgb{1.0f, 1.0f, 1.0f, 0.0f});
    MapEntity::write(text, u"backgroundColor", Rgb{1.0f, 0.0f, 0.0f, 0.0f});
    MapEntity::write(text, u"fontSize", int32_t(12));
    ColorOrMap slot;
    slot.map = EntityHolder<IMap>(message);
    // Switches the slot to its map; the slot's own colour is left at its default because the text
    // map is what should show.
    slot.mapOn = true;
    return plain(makeSharedPtr<UnsupportedMapEvaluator>(ColorOrMap::Evaluator(slot)));
}

} // namespace Norix
