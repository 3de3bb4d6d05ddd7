// The texture map entity: its data, the evaluator's outputs and gamma,
// missing and failed images, getTextureInfo, shared textures, data sources
// as texture sources, and the normal-filtering evaluator's options.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "MapTestSupport.h"
#include "NorixLib/model/EntityDatabase.h"
#include "NorixLib/model/io/FileDataSource.h"
#include "NorixLib/model/io/MemoryDataSource.h"
#include "Tintwork/TextureMap/DataSourceTextureSource.h"
#include "Tintwork/PropertyMetadata.h"
#include "Tintwork/TextureMap/TextureMap.h"
#include "Tintwork/maps/MapEntity.h"
#include "support/TextureTestSupport.h"

namespace {

using namespace Norix;
using MapTest::expectColor;
using TextureTest::Bytes;

// Builds texture maps over images of a few pixels and checks what their evaluators answer at
// chosen uv points. A typical test writes a TGA with writeTga, wraps it with fileSource, gives it
// to mapOf, sets further properties on the map's data and then asks evaluatorOf for the evaluator
// to query. Properties are set before the evaluator is requested, because the evaluator is what
// carries them into the lookup. The files share the root folder of the environment registered
// here, which gtest owns and sets up before the first test runs, so file names differ between
// tests.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TextureTest::LibraryInFolder);

// A shading point fixed at one uv. The bump flag stays 1 and the pixel-to-world size 1, so results
// vary with the uv and the map alone.
class Point : public MapTest::Context {
public:
    Point(float u, float v) {
        setPixelToWorld(1.0f);
        uv(u, v);
    }
    uint8_t getBumpFlag() const override { return 1; }
};

// Expects rgb to hold 3 * w * h bytes, as the callers pass: 6 for the 2 x 1 red image. An existing
// file of the same name would be replaced under any map still using it.
std::filesystem::path writeTga(const char* name, int w, int h, const Bytes& rgb) {
    const std::filesystem::path path = TextureTest::LibraryInFolder::root / name;
    TextureTest::writeFile(path, TextureTest::tgaRgb(w, h, rgb));
    return path;
}

EntityHolder<IDataSource> fileSource(const std::filesystem::path& path, const char16_t* type = u"image/x-tga") {
    return EntityHolder<IDataSource>(FileDataSource::create(TextureTest::toPath(path), nullptr, Io::ContentType(String(type))));
}

// Nearest makes a lookup return one texel unblended, so expected colours can be read straight from
// the bytes. The raw colour space does not switch off the gamma: GammaFromTheFileOrTheMap still
// sees 2.2 applied on top of it.
EntityHolder<TextureMap> mapOf(EntityHolder<IDataSource> source, const char16_t* colorSpace = u"raw") {
    EntityHolder<TextureMap> map = TextureMap::makeNew();
    GenericObject& data = *map->getData();
    MapEntity::write(data, u"imageSource", source);
    MapEntity::write(data, u"colorSpace", ColorSpaceId(String(colorSpace)));
    MapEntity::write(data, u"interpolation", TextureMap::InterpolationMode::Nearest);
    return map;
}

SharedPtr<const IMapEvaluator> evaluatorOf(const EntityHolder<TextureMap>& map) { return map->getEvaluator().evaluator; }

TEST(TextureMapEntity, RegisteredWithItsDeclaredDefaults) {
    const EntityHolder<Entity> made = EntityDatabase::makeEntityByClassName(String(u"Pellam.TextureMap"));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getClassName(), StringView(u"Pellam.TextureMap"));
    const GenericObject& data = *made->getData();
    EXPECT_EQ(MapEntity::read<ColorSpaceId>(data, u"colorSpace").getName(), String(u"srgb"));
    EXPECT_EQ(MapEntity::read<float>(data, u"gamma"), 2.2f);
    EXPECT_EQ(MapEntity::read<TextureMap::InterpolationMode>(data, u"interpolation"),
              TextureMap::InterpolationMode::Bilinear);
    EXPECT_EQ(MapEntity::read<Vector2>(data, u"transformation_upperRight").x, 1.0f);
    // A new map holds no image, which is the state AnEmptySourceReadsTransparentBlack evaluates.
    EXPECT_FALSE(MapEntity::read<EntityHolder<IDataSource>>(data, u"imageSource"));
}

TEST(TextureMapEntity, UserInterfaceNotes) {
    const auto property = [](const char16_t* name) {
        return TextureMap::Data::getDefinition()->getLayout().lookupProperty(name);
    };
    // The predicates take plain data, so they can be tested on a default value without making an
    // entity.
    GenericObject data = DeclaredData::makeValue<TextureMap::Data>();
    for (const char16_t* name : {u"transformation_mode", u"transformation_lowerLeft", u"gamma"}) {
        const UiEnabledIf* condition = property(name)->getUserData().getEntry<UiEnabledIf>(kUiEnabledIfKey);
        ASSERT_NE(condition, nullptr);
        EXPECT_FALSE(condition->predicate(data));
    }
    // Turning on customGamma is what enables the gamma field; the same predicate returned false on
    // this data in the loop above.
    DeclaredData::write(data, u"customGamma", true);
    EXPECT_TRUE(property(u"gamma")->getUserData().getEntry<UiEnabledIf>(kUiEnabledIfKey)->predicate(data));
    const String* description = property(u"colorSpace")->getUserData().getEntry<String>(u"Pellam.Ui.Description");
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(*description, String(u"Bitmap color space."));
    // The rotation belongs to the mapper's nested mapping structure, so its angle metadata is
    // looked up in that layout and not in the texture map's.
    const Quantity* rotation =
        getQuantity(*UvMapper::UvMapping::getDefinition()->getLayout().lookupProperty(u"rotation"));
    ASSERT_NE(rotation, nullptr);
    EXPECT_EQ(rotation->getKind(), Quantity::Kind::Angle);
}

TEST(TextureMapEntity, AnEmptySourceReadsTransparentBlack) {
    const EntityHolder<TextureMap> map = mapOf(EntityHolder<IDataSource>());
    Point p(0.5f, 0.5f);
    expectColor(evaluatorOf(map)->evalColor(p, nullptr), 0, 0, 0, 0);
    // Mono keeps alpha 1 where the colour has alpha 0, so the two outputs disagree on coverage
    // when there is no image.
    EXPECT_EQ(evaluatorOf(map)->evalMono(p, nullptr), (MonoAlpha{0.0f, 1.0f}));
    EXPECT_EQ(evaluatorOf(map)->evalBump(p, nullptr), Dir());
    const Expected<TextureMap::TextureInfo, String> info = map->getTextureInfo();
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error(), String(u"No texture source specified"));

    const EntityHolder<TextureMap> opaque = mapOf(EntityHolder<IDataSource>());
    // With no alpha source the result is opaque even without an image: black with alpha 1 in place
    // of 0.
    MapEntity::write(*opaque->getData(), u"alphaSource", TextureMap::AlphaSource::None);
    expectColor(evaluatorOf(opaque)->evalColor(p, nullptr), 0, 0, 0, 1);
}

TEST(TextureMapEntity, OutputChannels) {
    // Channels of 0 and 255 are unchanged by any positive gamma, so the 2.2 of an 8-bit file does
    // not disturb the expected values.
    const auto path = writeTga("red.tga", 2, 1, {255, 0, 0, 255, 0, 0});
    struct Case {
        const char* name;
        TextureMap::RgbOutput rgb;
        TextureMap::AlphaSource alpha;
        RgbAlpha expected;
    };
    // Red has the intensity (1 + 0 + 0) / 3 = 0.3333. The last case shows that the alpha output
    // takes the image's own alpha, 1 for an image without an alpha channel, and not the intensity
    // chosen as alpha source.
    const Case cases[] = {
        {"image alpha", TextureMap::RgbOutput::Rgb, TextureMap::AlphaSource::ImageAlpha, {1, 0, 0, 1}},
        {"intensity alpha", TextureMap::RgbOutput::Rgb, TextureMap::AlphaSource::RgbIntensity, {1, 0, 0, 0.33333334f}},
        {"alpha as colour", TextureMap::RgbOutput::Alpha, TextureMap::AlphaSource::RgbIntensity, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        const EntityHolder<TextureMap> map = mapOf(fileSource(path));
        MapEntity::write(*map->getData(), u"rgbOutput", c.rgb);
        MapEntity::write(*map->getData(), u"alphaSource", c.alpha);
        EXPECT_EQ(evaluatorOf(map)->evalColor(Point(0.25f, 0.5f), nullptr), c.expected) << c.name;
    }
    const EntityHolder<TextureMap> mono = mapOf(fileSource(path));
    EXPECT_EQ(evaluatorOf(mono)->evalMono(Point(0.25f, 0.5f), nullptr), (MonoAlpha{0.33333334f, 1.0f}));
    const EntityHolder<TextureMap> outside = mapOf(fileSource(path));
    MapEntity::write(*outside->getData(), u"uvMapper", UvMapper::makeNew());
    // The holder read back refers to the mapper stored in the map, so changing the wrap through it
    // affects the evaluator built afterwards. With NoTiling, u = 1.5 lies outside the image.
    EntityHolder<UvMapper> mapper = MapEntity::read<EntityHolder<UvMapper>>(*outside->getData(), u"uvMapper");
    MapEntity::write(*mapper->getData(), u"mapping.wrapU", UvWrapMode::NoTiling);
    EXPECT_EQ(evaluatorOf(outside)->evalMono(Point(1.5f, 0.5f), nullptr), (MonoAlpha{0.0f, 1.0f}));
    expectColor(evaluatorOf(outside)->evalColor(Point(1.5f, 0.5f), nullptr), 0, 0, 0, 0);
}

TEST(TextureMapEntity, GammaFromTheFileOrTheMap) {
    const auto path = writeTga("grey.tga", 1, 1, {128, 128, 128});
    const EntityHolder<TextureMap> fromFile = mapOf(fileSource(path));
    const Expected<TextureMap::TextureInfo, String> info = fromFile->getTextureInfo();
    // gtest evaluates the streamed message only when the assertion fails, so error() is not called
    // on a successful result.
    ASSERT_TRUE(info) << info.error().toUtf8('?').text();
    EXPECT_EQ(info->resolution, (Pixel{1, 1}));
    EXPECT_EQ(info->gamma, 2.2f);
    EXPECT_EQ(info->path, TextureTest::toPath(path).genericStr());
    // 128 / 255 = 0.502, and 0.502 to the power 2.2 is about 0.22. The tolerance allows for a
    // gamma curve that is not computed exactly as std::pow does.
    EXPECT_NEAR(evaluatorOf(fromFile)->evalColor(Point(0.5f, 0.5f), nullptr).r, std::pow(128.0f / 255.0f, 2.2f), 1e-3f);

    const EntityHolder<TextureMap> custom = mapOf(fileSource(path));
    MapEntity::write(*custom->getData(), u"customGamma", true);
    // The default gamma is already 2.2, the same as the file's, so a different value is needed to
    // show that the map's own gamma wins. At 1 the texel stays 128 / 255 = 0.502.
    MapEntity::write(*custom->getData(), u"gamma", 1.0f);
    EXPECT_FLOAT_EQ(evaluatorOf(custom)->evalColor(Point(0.5f, 0.5f), nullptr).r, 128 * 0.003921569f);
    EXPECT_EQ(custom->getTextureInfo()->gamma, 1.0f);
}

TEST(TextureMapEntity, AFailedImageKeepsItsErrorAndGammaOne) {
    const auto path = TextureTest::LibraryInFolder::root / "broken.tga";
    // Three bytes are shorter than the 18-byte TGA header, so the file exists but cannot be
    // decoded.
    TextureTest::writeFile(path, {1, 2, 3});
    const EntityHolder<TextureMap> map = mapOf(fileSource(path));
    const Expected<TextureMap::TextureInfo, String> info = map->getTextureInfo();
    ASSERT_FALSE(info);
    EXPECT_FALSE(info.error().isEmpty());
    const auto* evaluator = dynamic_cast<const TextureMap::Evaluator*>(evaluatorOf(map).get());
    ASSERT_NE(evaluator, nullptr);
    // The cast is needed because gamma() is asked of the concrete evaluator. A failed image still
    // yields an evaluator, and it reads transparent black like a map with no source.
    EXPECT_EQ(evaluator->gamma(), 1.0f);
    expectColor(evaluator->evalColor(Point(0.5f, 0.5f), nullptr), 0, 0, 0, 0);
}

TEST(TextureMapEntity, MapsOfOneFileShareOneTexture) {
    const auto path = writeTga("shared.tga", 2, 2, Bytes(12, 9));
    // The maps and their evaluators are held while their textures are compared.
    const EntityHolder<TextureMap> first = mapOf(fileSource(path)), second = mapOf(fileSource(path));
    const auto evaluatorA = evaluatorOf(first), evaluatorB = evaluatorOf(second);
    const auto a = dynamic_cast<const TextureMap::Evaluator*>(evaluatorA.get());
    const auto b = dynamic_cast<const TextureMap::Evaluator*>(evaluatorB.get());
    ASSERT_TRUE(a && b);
    // The two maps have separate source objects for one path, so equal pointers show that sharing
    // goes by the file. Comparing addresses proves this only while both textures are alive, since
    // a freed address can be reused.
    EXPECT_EQ(a->texture().get(), b->texture().get());
}

TEST(TextureMapEntity, MemorySourcesAreTextures) {
    const Bytes tga = TextureTest::tgaRgb(1, 1, {0, 255, 0});
    Array<std::byte> bytes(int32_t(tga.size()));
    std::memcpy(bytes.data(), tga.data(), tga.size());
    const EntityHolder<IDataSource> source(MemoryDataSource::create(std::move(bytes), Io::ContentType(String(u"image/x-tga"))));
    // A memory source has no file behind it, which is why the path in the texture info below is
    // empty and not an error.
    EXPECT_FALSE(makeTextureSource(source)->getPhysicalPath());
    const EntityHolder<TextureMap> map = mapOf(source);
    expectColor(evaluatorOf(map)->evalColor(Point(0.5f, 0.5f), nullptr), 0, 1, 0, 1);
    const Expected<TextureMap::TextureInfo, String> info = map->getTextureInfo();
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->path.isEmpty());
}

// The foundation registers the data-source classes; a source made by its
// class name serves the map like any other.
TEST(TextureMapEntity, DataSourcesMadeByClassName) {
    const auto path = writeTga("byname.tga", 1, 1, {0, 0, 255});
    EntityHolder<Entity> made = EntityDatabase::makeEntityByClassName(String(u"Pellam.FileDataSource"));
    ASSERT_TRUE(made);
    GenericObject& data = *made->getData();
    // setValue takes the value first and the parsed property path second. The value's type has to
    // match the property, hence the explicit path and content type objects.
    data.setValue(TextureTest::toPath(path), data.parseUnsafe(u"path"));
    data.setValue(Io::ContentType(String(u"image/x-tga")), data.parseUnsafe(u"contentType"));
    // The new pointer shares ownership with the entity and views it as a data source. The
    // static_cast is unchecked and holds because the class name requested above is that of a data
    // source.
    const EntityHolder<IDataSource> source(SharedPtr<IDataSource>(made.sharedPtr(), static_cast<IDataSource*>(made.get())));
    expectColor(evaluatorOf(mapOf(source))->evalColor(Point(0.5f, 0.5f), nullptr), 0, 0, 1, 1);
    EXPECT_TRUE(EntityDatabase::makeEntityByClassName(String(u"Pellam.MemoryDataSource")));
}

TEST(TextureMapEntity, NormalFilteringUsesTheEffectiveGamma) {
    const auto path = writeTga("bumps.tga", 4, 4, Bytes(48, 100));
    const EntityHolder<TextureMap> map = mapOf(fileSource(path));
    FilteredNormalsCache::NormalsOptions options;
    // Deliberately differs from the file's 2.2, so the check below can tell that the map replaces
    // the caller's gamma while keeping the caller's strength of 3.
    options.gamma = 1.0f;
    options.strength = 3.0f;
    const SharedPtr<const IMapEvaluator> evaluator = map->getNormalFilteringEvaluator(options);
    const auto* texture = dynamic_cast<const TextureMap::Evaluator*>(evaluator.get());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->normalsOptions().gamma, 2.2f);
    EXPECT_EQ(texture->normalsOptions().strength, 3.0f);
    // A flat image has zero mean slopes.
    const NormalFilteringData moments = evaluator->evalSlopeMoments(Point(0.5f, 0.5f), nullptr);
    EXPECT_EQ(moments.slopes[0], 0.0f);
    EXPECT_EQ(moments.slopes[1], 0.0f);
    const auto* own = dynamic_cast<const TextureMap::Evaluator*>(evaluatorOf(map).get());
    // The options given to the filtering evaluator do not leak into the map's ordinary one, which
    // keeps strength 1.
    EXPECT_EQ(own->normalsOptions().strength, 1.0f);
    EXPECT_EQ(own->normalsOptions().gamma, 2.2f);
}

} // namespace
