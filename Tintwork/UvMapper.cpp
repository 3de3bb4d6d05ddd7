/*
 * Registers the UV mapper class, its enumerations, its data declaration and its property notes,
 * and copies its properties into plain records. The registration happens while the constants at
 * file scope are initialized. Afterwards makeNew creates mappers, getSettings reads an entity's
 * data by property path, and prepareEvaluation builds an evaluation from that copy. The nested
 * mapping struct has its own route, getPlacement, which reads the declared members directly and
 * serves the transform conversions. Both routes fill the same placement record, so a new mapping
 * property has to be added to both.
 */
#include "Tintwork/UvMapper.h"

#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "Tintwork/ClassRegistration.h"
#include "Tintwork/DeclaredData.h"
#include "Tintwork/EnumRegistration.h"
#include "Tintwork/PropertyMetadata.h"
#include "Tintwork/maps/UiConditions.h"

namespace Norix {
namespace {

using Tintwork::Detail::NamedEnum;

// Numbers and names repeat those in UvMapperEnums: the enumerators in the header and the name
// lists of the parse functions. All of them must change together, or a stored number and a parsed
// name would mean different items.
const GenericEnumItem kModeItems[] = {{0, u"uvw"}, {1, u"world"}, {2, u"local"}, {3, u"forceEnviro"}};
const GenericEnumItem kWrapItems[] = {{0, u"NoTiling"}, {1, u"Repeat"}, {2, u"Mirror"}, {3, u"Clamp"}};
// A sixth projection would also need a higher limit in isValid, which accepts values up to 4 for
// this enumeration.
const GenericEnumItem kEnviroItems[] = {
    {0, u"Spherical"}, {1, u"Screen"}, {2, u"Dome"}, {3, u"Cross"}, {4, u"MirrorBall"}};
const GenericEnumItem kPlaneItems[] = {{0, u"uv"}, {1, u"vw"}, {2, u"wu"}};

// These are named constants because the registrations below use them as template arguments.
const NamedEnum kMode{u"Pellam.UvMapper.Mode", TypeIndex::of<UvMapperMode>(), 4, kModeItems};
const NamedEnum kWrap{u"Pellam.UvMapper.WrapMode", TypeIndex::of<UvWrapMode>(), 4, kWrapItems};
const NamedEnum kEnviro{u"Pellam.UvMapper.EnviroMapping", TypeIndex::of<UvEnviroMapping>(), 4, kEnviroItems};
const NamedEnum kPlane{u"Pellam.UvPlaneSelection", TypeIndex::of<UvPlaneSelection>(), 4, kPlaneItems};

// Reads kMode.type while it is being initialized. Constants in one file are initialized from top
// to bottom, so the registrations must stay below the descriptions they use.
const Tintwork::Detail::NamedEnumRegistration g_mode(&Tintwork::Detail::registerNamedEnumCallback<kMode>, kMode.type);
const Tintwork::Detail::NamedEnumRegistration g_wrap(&Tintwork::Detail::registerNamedEnumCallback<kWrap>, kWrap.type);
const Tintwork::Detail::NamedEnumRegistration g_enviro(&Tintwork::Detail::registerNamedEnumCallback<kEnviro>,
                                                       kEnviro.type);
const Tintwork::Detail::NamedEnumRegistration g_plane(&Tintwork::Detail::registerNamedEnumCallback<kPlane>,
                                                      kPlane.type);
const DataObjects::ObjectRegistration<UvMapper::Data> g_data;

/// "rotation" holds angles in radians.
void noteRadians(DataObjects::PropertyDefinition& property) {
    // The entry states an angle, not a length, so unit scaling leaves "rotation" as it is.
    property.getMutableUserData().setEntry(String(kQuantityKey), Quantity(AngleUnit(AngleUnit::Kind::Radians)));
}
constexpr Tintwork::PropertyNote kMappingNotes[] = {{u"rotation", &noteRadians}};
const Tintwork::PropertyNotes<UvMapper::UvMapping> g_mappingNotes(kMappingNotes);
// The names are those of the declared properties, "dome_radius" and not the C++ member domeRadius.
// A renamed property must be renamed here as well.
constexpr Tintwork::PropertyNote kNotes[] = {{u"blur", &MapEntity::noteUiFlags<1>},
                                             {u"dome_radius", &MapEntity::noteUiFlags<1>},
                                             {u"dome_cameraHeight", &MapEntity::noteUiFlags<1>}};
const Tintwork::PropertyNotes<UvMapper::Data> g_notes(kNotes);

// Registration returns the name that getClassName later answers, so the registered and the
// reported name cannot differ.
const StringView g_className = Tintwork::registerEntityClass<UvMapper>(&UvMapper::makeNew);

using DeclaredData::read;

} // namespace

// Passes the function that makes the data object, not a finished object.
EntityHolder<UvMapper> UvMapper::makeNew() { return Entity::create<UvMapper>(&DeclaredData::makeData<UvMapper::Data>); }

StringView UvMapper::getClassName() const { return g_className; }

// This function and the next two only forward, so a change to the calculation belongs in
// UvTangentFrames, where it reaches callers of either class.
Dir UvMapper::computeTriangleDUvw(const UvTangentFrames::Triangle& positions, const UvTangentFrames::Triangle& uvws) {
    return UvTangentFrames::computeTriangleDUvw(positions, uvws);
}

Matrix33 UvMapper::bumpBase(const Dir& normal, const UvTangentFrames::Triangle& positions,
                            const UvTangentFrames::Triangle& uvws, bool flip) {
    return UvTangentFrames::bumpBase(normal, positions, uvws, flip);
}

Matrix33 UvMapper::generalizedBumpBase(const Dir& normal, const UvTangentFrames::Triangle& positions,
                                       const UvTangentFrames::Triangle& uvws, bool flip) {
    return UvTangentFrames::generalizedBumpBase(normal, positions, uvws, flip);
}

// Starts a separate mapper with default values; the properties of this one are not copied.
EntityHolder<Entity> UvMapper::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

// The entity must have a data object, as the pointer is used without a test. Enumeration values
// are copied as stored, and it is prepareEvaluation that refuses one that names no item.
UvMapperSettings UvMapper::getSettings() const {
    const GenericObject& data = *getData();
    UvMapperSettings settings;
    settings.enviroMode = read<UvEnviroMapping>(data, u"enviroMode");
    settings.mode = read<UvMapperMode>(data, u"mode");
    settings.blur = read<float>(data, u"blur");
    settings.domeOrigin = read<Pos>(data, u"dome_origin");
    settings.domeRadius = read<float>(data, u"dome_radius");
    settings.domeCameraHeight = read<float>(data, u"dome_cameraHeight");
    UvPlacement& mapping = settings.mapping;
    // Nested properties are reached by a dotted path, and the type given to read has to match the
    // declared type of the property.
    mapping.wrapU = read<UvWrapMode>(data, u"mapping.wrapU");
    mapping.wrapV = read<UvWrapMode>(data, u"mapping.wrapV");
    mapping.offset = read<Dir>(data, u"mapping.offset");
    mapping.rotation = read<Dir>(data, u"mapping.rotation");
    mapping.scale = read<Dir>(data, u"mapping.scale");
    mapping.isOffsetScaled = read<bool>(data, u"mapping.isOffsetScaled");
    mapping.useRealWorldScale = read<bool>(data, u"mapping.useRealWorldScale");
    mapping.forceRotationAroundOrigin = read<bool>(data, u"mapping.forceRotationAroundOrigin");
    mapping.enviroTransform = read<Matrix33>(data, u"mapping.enviroTransform");
    mapping.rotateEnviro = read<float>(data, u"mapping.rotateEnviro");
    mapping.uvwMapChannel = read<int32_t>(data, u"mapping.uvwMapChannel");
    mapping.uvPlaneSelection = read<UvPlaneSelection>(data, u"mapping.uvPlaneSelection");
    return settings;
}

// The result is a snapshot: changing the record does not change the properties.
UvPlacement UvMapper::UvMapping::getPlacement() const {
    UvPlacement placement;
    placement.wrapU = wrapU.get();
    placement.wrapV = wrapV.get();
    placement.offset = offset.get();
    placement.rotation = rotation.get();
    placement.scale = scale.get();
    placement.isOffsetScaled = isOffsetScaled.get();
    placement.useRealWorldScale = useRealWorldScale.get();
    placement.forceRotationAroundOrigin = forceRotationAroundOrigin.get();
    placement.enviroTransform = enviroTransform.get();
    placement.rotateEnviro = rotateEnviro.get();
    placement.uvwMapChannel = uvwMapChannel.get();
    placement.uvPlaneSelection = uvPlaneSelection.get();
    return placement;
}

AffineTm UvMapper::UvMapping::compute3dsMaxStdUvGenTransform(bool applyMirror) const {
    return getPlacement().compute3dsMaxStdUvGenTransform(applyMirror);
}

bool UvMapper::UvMapping::updateFrom3dsMaxStdUvGenTransform(const AffineTm& tm, bool applyMirror) {
    // Starts from the current settings, so the conversion sees the flags already in force and not
    // the defaults of a new record.
    UvPlacement placement = getPlacement();
    const bool exact = placement.updateFrom3dsMaxStdUvGenTransform(tm, applyMirror);
    // Only these three fields are written back. A change the conversion made to any other field of
    // the record would be lost.
    scale.set(placement.scale);
    rotation.set(placement.rotation);
    offset.set(placement.offset);
    return exact;
}

// Later edits to the properties do not reach an evaluation that was already prepared; a new one
// has to be made.
Expected<UvMapperEvaluation, String> UvMapper::prepareEvaluation() const {
    return UvMapperEvaluation::prepare(getSettings());
}

} // namespace Norix
