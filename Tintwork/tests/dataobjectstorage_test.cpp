// The stored form of every data object the library's classes hold (maps,
// UV mapper, geometry objects, colour operators and mappings, sky): a new
// object of each class with every plain setting moved off its default is
// written through the binary, XML and simple text back ends and read back
// into a new default object; every setting must come back as written. Each
// enumeration setting goes round with every one of its items.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "LibraryEnvironment.h"
#include "NorixLib/model/EntityDatabase.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/native/GenericPropertyAccessor.h"
#include "NorixLib/model/dataObjects/types/EnumTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"
#include "NorixLib/model/entities/EntitySerialization.h"
#include "NorixLib/testing/BackEnds.h"
#include "NorixLib/utility/Curve.h"
#include "Tintwork/ColorOrMap.h"
#include "Tintwork/MaterialMapSlot.h"

namespace Norix {
namespace {

namespace DO = DataObjects;

/// The classes whose data objects are stored (the editable colour-mapping
/// settings are never stored, so they are not here).
const char16_t* const kClasses[] = {
    u"Pellam.HairFurStrandColorMap", u"Pellam.HairFurStrandDataMap", u"Pellam.SlotMultiplyMap",
    u"Pellam.TopBottomMap", u"Pellam.MaxFalloffMap", u"Pellam.BlinnToGgxMap", u"Pellam.MaxParticleAgeMap",
    u"Pellam.WireframeMap", u"Pellam.TileMap", u"Pellam.TextureMap", u"Pellam.TextMap", u"Pellam.RoundEdgesMap",
    u"Pellam.BumpConverterMap", u"Pellam.NoiseMap", u"Pellam.MultiMap", u"Pellam.MixMap", u"Pellam.CheckerMap",
    u"Pellam.ColorMathMap", u"Pellam.ConstantColorMap", u"Pellam.DebugMap", u"Pellam.FalloffMap",
    u"Pellam.FresnelMap", u"Pellam.FrontBackMap", u"Pellam.NormalMap", u"Pellam.RaySwitcherMap",
    u"Pellam.SelectMap", u"Pellam.TonemapControlMap", u"Pellam.UnsupportedMap", u"Pellam.UserPropertyMap",
    u"Pellam.MappingRandomizerMap", u"Pellam.FractalMap", u"Pellam.DistanceMap", u"Pellam.CurvatureMap",
    u"Pellam.ColorEdgeMap", u"Pellam.ColorCorrectMap", u"Pellam.CellularMap", u"Pellam.AoMap",
    u"Pellam.TriplanarMap", u"Pellam.GradientMap", u"Pellam.SkyMap", u"Pellam.Irrin.TriangleObject",
    u"Pellam.Irrin.HairObject", u"Pellam.Irrin.ParticleObject", u"Pellam.UvMapper", u"Pellam.AcesOtOperator",
    u"Pellam.AdvancedFilmicOperator", u"Pellam.ContrastOperator", u"Pellam.CurvesOperator",
    u"Pellam.FilmicOperator", u"Pellam.GreenMagentaTintOperator", u"Pellam.IdentityOperator",
    u"Pellam.LinearToSrgbOperator", u"Pellam.PhotographicExposureOperator", u"Pellam.ReinhardOperator",
    u"Pellam.SaturationOperator", u"Pellam.SimpleExposureOperator", u"Pellam.SrgbToLinearOperator",
    u"Pellam.TintOperator", u"Pellam.ToneCurveOperator", u"Pellam.VignetteOperator",
    u"Pellam.WhiteBalanceOperator", u"Pellam.LutOperator", u"Pellam.ColorMapping",
};

/// Data-object types stored inside others or on their own.
const char16_t* const kTypes[] = {
    u"Pellam.Irrin.Sun", u"Pellam.GradientMap.GradientStop", u"Pellam.MaxParticleAgeMap.Key",
    u"Pellam.Irrin.TriangleObject.MbSnapshot", u"Pellam.Irrin.TriangleObject.MappingChannel",
};

std::string utf8(const String& text) { return text.toUtf8('?').text(); }

using Backend = NorixTest::BackEnd;

/// `data` written through the back end and read into `into`; in XML the
/// value sits in a group of its own.
void roundTrip(Backend backend, const GenericObject& data, GenericObject& into) {
    using Flag = DO::ValueObject::SerializationFlag;
    const Flags<Flag> flags = Flag::OmitType;
    const bool grouped = backend == Backend::Xml;
    EntityReferenceSaver saver;
    EntityReferenceLoader loader;
    NorixTest::ReadChecks checks;
    checks.readsEverything = true; // the XML reader is finalized
    (void)NorixTest::roundTrip(
        backend,
        [&](ISerializer& out) {
            out.contexts().attach<IEntityReferenceSaver>(&saver);
            if (grouped) out.enterGroup("value");
            data.getValueObject().serialize(out, flags);
            if (grouped) out.exitGroup("value", ISerializer::GroupType::Plain);
        },
        [&](IDeserializer& in) {
            in.contexts().attach<IEntityReferenceLoader>(&loader);
            if (grouped) in.enterGroup("value");
            into.getValueObject().deserialize(in, flags);
            if (grouped) in.exitGroup("value", ISerializer::GroupType::Plain);
        },
        checks);
}

/// The plain settings (values and enumerations, nested ones by path), and
/// with `lists` the list settings too; entity references stay aside (they
/// resolve only inside a stored model).
std::vector<DO::PropertyPath> plainSettings(const GenericObject& data, bool lists = false) {
    std::vector<DO::PropertyPath> paths;
    data.enumerateLeafProperties([&](const DO::PropertyPath& path) {
        const DO::TypeDefinition* type = data.peekTypeDefinition(path);
        if (type != nullptr && (type->getKind() == DO::TypeKind::Value || type->getKind() == DO::TypeKind::Enumeration ||
                                (lists && type->getKind() == DO::TypeKind::List)))
            paths.push_back(path);
        return true;
    });
    return paths;
}

std::string textAt(GenericObject& data, const DO::PropertyPath& path) {
    return utf8(GenericPropertyAccessor(data, path, nullptr).getTextValue());
}

/// A value off the default, as text of the setting's type; empty where the
/// type has no text form chosen here.
String movedValue(const DO::TypeDefinition& type, const std::string& current) {
    const std::string name = utf8(type.getName());
    if (name == "flt32" || name == "flt64")
        return String(current == "0.375" ? u"0.625" : u"0.375");
    if (name == "int32" || name == "uint32" || name == "uint64" || name == "int64")
        return String(current == "3" ? u"4" : u"3");
    if (name == "bool")
        return String(current == "true" ? u"false" : u"true");
    if (name == "string" || name == "path")
        return String(u"stored text.cube");
    if (name == "dir4" || name == "pos4" || name == "rgb4")
        return String(u"0.25 0.5 0.75");
    if (name == "vec2")
        return String(u"0.25 0.5");
    // A set of four curves of which one is a cubic one with its handles and
    // one is off.
    if (name == "Pellam.Curves")
        return String(u"{ { 0 0 0.25 0.4 1 1 } { } PiecewiseLinear { 0 0 1 1 } { 0 0 0 0 1 1 1 1 } PiecewiseCubic "
                      u"{ 0 0.1 1 0.9 } { 0 0.1 0 0.1 1 0.9 1 0.9 } BezierCubic { 0 0 1 1 } { } PiecewiseLinear } "
                      u"{ true false true true }");
    return String();
}

std::string textOfDefault(const std::function<GenericObject()>& make, const DO::PropertyPath& path) {
    GenericObject fresh = make();
    return textAt(fresh, path);
}

/// Every setting of `written` equals the one read back, by name.
void expectSame(GenericObject& written, GenericObject& read, const std::string& what) {
    for (const DO::PropertyPath& path : plainSettings(written, true)) {
        EXPECT_EQ(textAt(read, path), textAt(written, path))
            << what << ": " << utf8(DO::PropertyPath::toString(path));
    }
}

std::vector<std::pair<std::string, std::function<GenericObject()>>> allData() {
    std::vector<std::pair<std::string, std::function<GenericObject()>>> made;
    for (const char16_t* name : kClasses) {
        made.emplace_back(utf8(String(name)), [name] {
            EntityHolder<Entity> entity = EntityDatabase::makeEntityByClassName(String(name));
            return entity && entity->getData() ? *entity->getData() : GenericObject();
        });
    }
    for (const char16_t* name : kTypes)
        made.emplace_back(utf8(String(name)), [name] { return GenericObject::construct(StringView(name)); });
    return made;
}

TEST(TintworkDataObjectStorage, EverySettingReadsBackThroughEveryBackEnd) {
    for (const auto& [name, make] : allData()) {
        GenericObject written = make();
        ASSERT_TRUE(written.isValid()) << name;
        int moved = 0;
        for (const DO::PropertyPath& path : plainSettings(written)) {
            const DO::TypeDefinition& type = *written.peekTypeDefinition(path);
            GenericPropertyAccessor setting(written, path, nullptr);
            if (type.getKind() == DO::TypeKind::Enumeration) {
                const auto items = static_cast<const DO::EnumTypeDefinition&>(type).getItems();
                if (items.size() > 1) {
                    setting.setTextValue(String(items[items.size() - 1].name));
                    ++moved;
                }
                continue;
            }
            if (utf8(type.getName()) == "Pellam.Curve") {
                // A linear curve of three points and no handles (a linear
                // curve needs none): it must come back as written, not as
                // the default curve.
                const Vector2 points[] = {{0.0f, 0.0f}, {0.25f, 0.4f}, {1.0f, 1.0f}};
                written.setValue(Curve(ArrayView<const Vector2>(points), ArrayView<const Curve::PointData>(),
                                       CurveInterpolation::PiecewiseLinear),
                                 path);
                EXPECT_NE(textAt(written, path), textOfDefault(make, path)) << name;
                ++moved;
                continue;
            }
            // Colour-or-map and material slot values, their maps left empty
            // (a reference resolves only inside a stored model).
            if (utf8(type.getName()) == "Pellam.ColorOrMap") {
                written.setValue(ColorOrMap{Rgb{0.25f, 0.5f, 0.75f, 1.0f}, {}, false}, path);
                EXPECT_NE(textAt(written, path), textOfDefault(make, path)) << name;
                ++moved;
                continue;
            }
            if (utf8(type.getName()) == "Pellam.MaterialMapSlot") {
                MaterialMapSlot slot;
                slot.color = Rgb{0.25f, 0.5f, 0.75f, 1.0f};
                slot.mapOn = false;
                slot.mapTint = Rgb{0.5f, 0.25f, 1.0f, 1.0f};
                slot.intensityMultiplier = 2.0f;
                slot.interpolationMode = MaterialMapSlot::Interpolation::Add;
                slot.alphaBlendMultiplier = 0.5f;
                written.setValue(slot, path);
                EXPECT_NE(textAt(written, path), textOfDefault(make, path)) << name;
                ++moved;
                continue;
            }
            String value = movedValue(type, textAt(written, path));
            if (!value.isEmpty()) {
                setting.setTextValue(value);
                // Where the first lay beyond a bound, a number on its other side.
                for (const char16_t* other : {u"0.625", u"2.5"}) {
                    if (textAt(written, path) != textOfDefault(make, path) || utf8(type.getName()) != "flt32")
                        break;
                    value = String(other);
                    setting.setTextValue(value);
                }
                EXPECT_NE(textAt(written, path), textOfDefault(make, path)) << name << " " << utf8(value);
                ++moved;
            }
        }
        for (const Backend backend : NorixTest::kBackEnds) {
            GenericObject read = make();
            ASSERT_NO_THROW(roundTrip(backend, written, read)) << name << " " << NorixTest::backEndName(backend);
            expectSame(written, read, name + " " + NorixTest::backEndName(backend));
        }
        EXPECT_TRUE(moved > 0 || plainSettings(written).empty()) << name;
    }
}

TEST(TintworkDataObjectStorage, EveryEnumerationItemReadsBack) {
    for (const auto& [name, make] : allData()) {
        GenericObject base = make();
        for (const DO::PropertyPath& path : plainSettings(base)) {
            const DO::TypeDefinition& type = *base.peekTypeDefinition(path);
            if (type.getKind() != DO::TypeKind::Enumeration)
                continue;
            for (const GenericEnumItem& item : static_cast<const DO::EnumTypeDefinition&>(type).getItems()) {
                GenericObject written = make();
                GenericPropertyAccessor(written, path, nullptr).setTextValue(String(item.name));
                ASSERT_EQ(textAt(written, path), utf8(String(item.name)));
                for (const Backend backend : NorixTest::kBackEnds) {
                    GenericObject read = make();
                    ASSERT_NO_THROW(roundTrip(backend, written, read)) << name << " " << NorixTest::backEndName(backend);
                    EXPECT_EQ(textAt(read, path), utf8(String(item.name)))
                        << name << " " << utf8(DO::PropertyPath::toString(path)) << " " << NorixTest::backEndName(backend);
                }
            }
        }
    }
}

} // namespace
} // namespace Norix
