// The normal map entity: registered with its declared defaults and switch
// names, the additional bump map not asked for an evaluator while its
// multiplier is 0, and slope moments only through a texture map in the
// "normalMap" slot (its filtered normals, with the map's flips).

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "MapTestSupport.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/model/EntityDatabase.h"
#include "NorixLib/model/io/MemoryDataSource.h"
#include "Tintwork/TextureMap/TextureMap.h"
#include "Tintwork/maps/MiscMapEntities.h"
#include "Tintwork/maps/NormalMapEntity.h"
#include "support/TextureTestSupport.h"

namespace {

using namespace Norix;

// Creates normal map entities, writes their properties by path and checks the evaluators they
// build. Data goes from the entity's stored properties through getEvaluator, which reads the slots
// and multipliers and decides which nested maps to build. Properties therefore have to be written
// before getEvaluator is called. The environment is registered during static initialisation,
// before the tests run, and googletest owns and deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TextureTest::LibraryInFolder);

// T is deduced from the argument, so callers spell out the stored type: 1.0f for a float, or an
// EntityHolder of the interface instead of one of the concrete class.
template <class T>
void write(Entity& entity, const char16_t* path, const T& value) {
    MapEntity::write(*entity.getData(), path, value);
}

// Gives an empty string for a property without a name entry, so a lost name shows up as a failed
// comparison and not as a null dereference.
String uiNameOf(const GenericObject& data, const char16_t* property) {
    const DataObjects::ValueObject* name = data.getUserData(data.parseUnsafe(property)).lookupMetadata(u"Pellam.Ui.Name");
    if (name == nullptr) {
        return String();
    }
    String text;
    // The value is written through an untyped pointer labelled with the entry's own type, so this
    // works only for entries that hold a String.
    name->storeValue({name->getType().get(), &text});
    return text;
}

TEST(NormalMapEntity, RegisteredWithItsDefaultsAndSwitchNames) {
    // Going through the class name proves the registration; makeNew would work from the type
    // alone.
    const EntityHolder<Entity> made = EntityDatabase::makeEntityByClassName(String(u"Pellam.NormalMap"));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getClassName(), StringView(u"Pellam.NormalMap"));
    const GenericObject& data = *made->getData();
    // The default colour is the flat normal, so a new map leaves the surface unbent, as the zero
    // bump further down confirms.
    EXPECT_EQ(MapEntity::readColorOrMap(data, u"normalMap").color, (Rgb{0.5f, 0.5f, 1, 1}));
    EXPECT_EQ(MapEntity::read<float>(data, u"finalMultiplier"), 1.0f);
    EXPECT_EQ(data.getMinimumValue(data.parseUnsafe(u"finalMultiplier")).getValue<float>({}), 0.01f);
    EXPECT_EQ(uiNameOf(data, u"flipR"), String(u"Flip Red (X)"));
    EXPECT_EQ(uiNameOf(data, u"flipG"), String(u"Flip Green (Y)"));
    EXPECT_EQ(uiNameOf(data, u"swapRg"), String(u"Swap Red and Green"));

    MapTest::Context context;
    context.setNormal(Dir(0, 0, 1));
    const IMap::OptimizedResult built = static_cast<const IMap&>(*made).getEvaluator();
    // The slot holds a single colour, yet the result must not be reported as constant.
    EXPECT_FALSE(built.constant);
    EXPECT_EQ(length3(built.evaluator->evalBump(context, nullptr)), 0.0f);
}

TEST(NormalMapEntity, TheAdditionalBumpMapIsNotBuiltWhileItsMultiplierIsZero) {
    // A falloff map with a refused mode throws when asked for its evaluator.
    const EntityHolder<FalloffMap> refused = FalloffMap::makeNew();
    // 7 is not one of the modes. Storing it succeeds; the refusal comes when the evaluator is
    // requested.
    write(*refused, u"mode", FalloffMode(7));
    // NaN has to count as off just as 0 does. Each pass would throw if the refused map were asked
    // for its evaluator.
    for (const float multiplier : {0.0f, std::nanf("")}) {
        const EntityHolder<NormalMap> map = NormalMap::makeNew();
        MapTest::setSlotField(*map, u"additionalBumpMap", &ColorOrMap::map, EntityHolder<IMap>(refused));
        write(*map, u"additionalBumpMultiplier", multiplier);
        EXPECT_TRUE(map->getEvaluator().evaluator);
    }
    const EntityHolder<NormalMap> map = NormalMap::makeNew();
    MapTest::setSlotField(*map, u"additionalBumpMap", &ColorOrMap::map, EntityHolder<IMap>(refused));
    // The multiplier keeps its default here, which is not 0, so the refused map is built and
    // throws. Without this check the loop above could pass because the slot was never read.
    EXPECT_THROW(map->getEvaluator(), Exception);
}

EntityHolder<TextureMap> tiltedTexture() {
    // Every texel tilted toward +x: red 0.75 is x = 0.5.
    const TextureTest::Bytes tga = TextureTest::tgaRgb(2, 2, TextureTest::Bytes{191, 128, 255, 191, 128, 255, 191, 128,
                                                                                 255, 191, 128, 255});
    // Four texels of (191, 128, 255). Red is 191 / 255 = 0.749, so x is about 0.498; green 128
    // gives y of about 0.004, and blue gives z = 1.
    Array<std::byte> bytes(int32_t(tga.size()));
    std::memcpy(bytes.data(), tga.data(), tga.size());
    EntityHolder<TextureMap> texture = TextureMap::makeNew();
    write(*texture, u"imageSource",
          EntityHolder<IDataSource>(MemoryDataSource::create(std::move(bytes), Io::ContentType(String(u"image/x-tga")))));
    // Raw colour space with a custom gamma of 1 keeps the stored bytes linear. A transfer curve
    // would shift 0.749 and change the tilt the test expects.
    write(*texture, u"colorSpace", ColorSpaceId(String(u"raw")));
    write(*texture, u"customGamma", true);
    write(*texture, u"gamma", 1.0f);
    return texture;
}

TEST(NormalMapEntity, SlopeMomentsComeOnlyFromATextureMap) {
    MapTest::Context context;
    // The lookup needs a footprint; here it spans 0.01 in u and in v around the middle of the
    // texture.
    context.setPixelToWorld(1.0f).setDUvw(0, Dir(0.01f, 0.01f, 0));
    context.uv(0.5f, 0.5f);

    const EntityHolder<NormalMap> plain = NormalMap::makeNew();
    // A checker map is a valid slot map but no texture map, so it has no filtered normals to offer
    // and the moments stay zero.
    MapTest::setSlotField(*plain, u"normalMap", &ColorOrMap::map, EntityHolder<IMap>(CheckerMap::makeNew()));
    const NormalFilteringData none = plain->getEvaluator().evaluator->evalSlopeMoments(context, nullptr);
    EXPECT_EQ(none.slopes[0], 0.0f);
    EXPECT_EQ(none.moments[0], 0.0f);

    // Indexed by the flip flag: element 0 without the flip, element 1 with it.
    float slopeX[2] = {};
    for (const bool flip : {false, true}) {
        SCOPED_TRACE(flip);
        const EntityHolder<NormalMap> map = NormalMap::makeNew();
        MapTest::setSlotField(*map, u"normalMap", &ColorOrMap::map, EntityHolder<IMap>(tiltedTexture()));
        write(*map, u"flipR", flip);
        const NormalFilteringData moments = map->getEvaluator().evaluator->evalSlopeMoments(context, nullptr);
        // The same marker bits that the evaluator puts in the fourth component, compared as bits
        // because a NaN never equals itself.
        EXPECT_EQ(std::bit_cast<uint32_t>(moments.slopes[3]), 0x7FC00001u);
        // The absolute value leaves the sign convention open; only its reversal by the flip is
        // checked, after the loop.
        EXPECT_GT(std::fabs(moments.slopes[0]), 0.1f);
        EXPECT_GT(moments.moments[0], 0.0f);
        slopeX[flip] = moments.slopes[0];
    }
    // The flip turns red 0.749 into 0.251, so x goes from about 0.498 to -0.498. The tolerance
    // leaves room for rounding in the stored normals.
    EXPECT_NEAR(slopeX[1], -slopeX[0], 0.02f);
    // Switched off, the slot's map gives no moments.
    const EntityHolder<NormalMap> off = NormalMap::makeNew();
    MapTest::setSlotField(*off, u"normalMap", &ColorOrMap::map, EntityHolder<IMap>(tiltedTexture()));
    // The texture stays in the slot and only its switch is off, so a map that is merely present
    // must not supply moments.
    MapTest::setSlotField(*off, u"normalMap", &ColorOrMap::mapOn, false);
    EXPECT_EQ(off->getEvaluator().evaluator->evalSlopeMoments(context, nullptr).moments[0], 0.0f);
}

} // namespace
