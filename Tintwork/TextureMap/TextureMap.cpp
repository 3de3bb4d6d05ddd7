/*
 * Registers the bitmap texture map with its enumerations, properties and user-interface notes, and
 * turns its property values into an evaluator that shades from them. Registration runs during
 * static initialization, in the order of the definitions below. makeEvaluator reads the properties
 * once, takes the texture from the shared cache and fixes the sampler settings, so shading calls
 * no longer touch the map's data. Colour, mono and bump requests go through the sampler to that
 * texture, while slope moments use two derived textures that are fetched on first use and then
 * kept by the evaluator.
 */
#include "Tintwork/TextureMap/TextureMap.h"

#include <algorithm>

#include "Tintwork/ClassRegistration.h"
#include "Tintwork/EnumRegistration.h"
#include "Tintwork/PropertyMetadata.h"
#include "Tintwork/TextureMap/DataSourceTextureSource.h"
#include "Tintwork/TextureMap/ImageTextureCache.h"
#include "Tintwork/UiMetadata.h"
#include "Tintwork/maps/EnumRefusal.h"
#include "Tintwork/maps/MapEntity.h"

namespace Norix {
namespace {

using Tintwork::Detail::NamedEnum;
using Tintwork::Detail::NamedEnumRegistration;
using Tintwork::Detail::registerNamedEnumCallback;

// The numbers in these tables must equal the enumerator values in TextureMap, since they pair each
// stored number with its name.
const GenericEnumItem kInterpolationItems[] = {{0, u"Bilinear"}, {1, u"Bicubic"}, {2, u"Nearest"}};
const GenericEnumItem kMonoOutputItems[] = {{0, u"RgbIntensity"}, {1, u"Alpha"}};
const GenericEnumItem kRgbOutputItems[] = {{0, u"Rgb"}, {1, u"Alpha"}};
const GenericEnumItem kAlphaSourceItems[] = {{0, u"ImageAlpha"}, {1, u"RgbIntensity"}, {2, u"None"}};
const GenericEnumItem kTransformationItems[] = {{0, u"Clip"}, {1, u"Placement"}};

// Each description joins a public name, the C++ type and its items. They have static storage,
// which lets them serve as template arguments of the callbacks below.
const NamedEnum kInterpolation{u"Pellam.TextureMap.InterpolationMode", TypeIndex::of<TextureMap::InterpolationMode>(),
                               4, kInterpolationItems};
const NamedEnum kMonoOutput{u"Pellam.TextureMap.MonoOutput", TypeIndex::of<TextureMap::MonoOutput>(), 4,
                            kMonoOutputItems};
const NamedEnum kRgbOutput{u"Pellam.TextureMap.RgbOutput", TypeIndex::of<TextureMap::RgbOutput>(), 4,
                           kRgbOutputItems};
const NamedEnum kAlphaSource{u"Pellam.TextureMap.AlphaSource", TypeIndex::of<TextureMap::AlphaSource>(), 4,
                             kAlphaSourceItems};
const NamedEnum kTransformation{u"Pellam.TextureMap.Transformation", TypeIndex::of<TextureMap::Transformation>(), 4,
                                kTransformationItems};

// These objects read the type out of the descriptions above, so they must stay below them: within
// one source file, dynamic initialization follows the order of definition.
const NamedEnumRegistration g_interpolation(&registerNamedEnumCallback<kInterpolation>, kInterpolation.type);
const NamedEnumRegistration g_monoOutput(&registerNamedEnumCallback<kMonoOutput>, kMonoOutput.type);
const NamedEnumRegistration g_rgbOutput(&registerNamedEnumCallback<kRgbOutput>, kRgbOutput.type);
const NamedEnumRegistration g_alphaSource(&registerNamedEnumCallback<kAlphaSource>, kAlphaSource.type);
const NamedEnumRegistration g_transformation(&registerNamedEnumCallback<kTransformation>, kTransformation.type);

// The user-interface notes: the window's settings are enabled by
// "transformation_enabled", the gamma by "customGamma".
bool isTransformationEnabled(const GenericObject& data) { return MapEntity::read<bool>(data, u"transformation_enabled"); }
bool isCustomGamma(const GenericObject& data) { return MapEntity::read<bool>(data, u"customGamma"); }
// Stores a predicate with the property rather than a fixed state, so the answer can follow the
// current value of the controlling property.
void enabledByTransformation(DataObjects::PropertyDefinition& property) {
    property.getMutableUserData().setEntry(String(kUiEnabledIfKey), UiEnabledIf{&isTransformationEnabled});
}
void enabledByCustomGamma(DataObjects::PropertyDefinition& property) {
    property.getMutableUserData().setEntry(String(kUiEnabledIfKey), UiEnabledIf{&isCustomGamma});
}
void describeCustomGamma(DataObjects::PropertyDefinition& property) {
    property.getMutableUserData().setEntry(String(u"Pellam.Ui.Description"),
                                           String(u"Override loaded texture image gamma."));
}
void describeColorSpace(DataObjects::PropertyDefinition& property) {
    property.getMutableUserData().setEntry(String(u"Pellam.Ui.Description"), String(u"Bitmap color space."));
}
// The keys are the property names declared in TextureMap::Data, and a renamed property has to be
// renamed here too. The three window properties share one predicate; gamma has its own.
constexpr Tintwork::PropertyNote kNotes[] = {
    {u"imageSource", &UiNotes::pathFlags<1, 1>},
    {u"transformation_mode", &enabledByTransformation}, {u"transformation_lowerLeft", &enabledByTransformation},
    {u"transformation_upperRight", &enabledByTransformation}, {u"customGamma", &describeCustomGamma},
    {u"gamma", &enabledByCustomGamma}, {u"colorSpace", &describeColorSpace},
};

// Defined before the notes, so the registration object of Data is constructed before the one that
// annotates its properties.
const DataObjects::ObjectRegistration<TextureMap::Data> g_data;
const Tintwork::PropertyNotes<TextureMap::Data> g_notes(kNotes);
// Registers the class with its factory and keeps the name that getClassName hands out.
const StringView g_className = Tintwork::registerEntityClass<TextureMap>(&TextureMap::makeNew);

RgbAlpha transparentBlack() { return RgbAlpha{}; }

} // namespace

// ---- the entity -------------------------------------------------------------

EntityHolder<TextureMap> TextureMap::makeNew() { return Entity::create<TextureMap>(&MapEntity::makeData<Data>); }

StringView TextureMap::getClassName() const { return g_className; }

EntityHolder<Entity> TextureMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

// Common to the map's regular evaluator and the normal-filtering one. They differ only in the
// normals options: with none given, strength comes from the bumpStrength property.
SharedPtr<TextureMap::Evaluator>
TextureMap::makeEvaluator(const Optional<FilteredNormalsCache::NormalsOptions>& options) const {
    using MapEntity::read;
    const GenericObject& data = *getData();
    const UvMapperEvaluation mapper = MapEntity::prepareUvMapper(data);

    Evaluator::Outputs outputs;
    outputs.mono = read<MonoOutput>(data, u"monoOutput");
    outputs.rgb = read<RgbOutput>(data, u"rgbOutput");
    outputs.alpha = read<AlphaSource>(data, u"alphaSource");
    // The evaluator requires a valid alphaSource, and evalColor would quietly treat an unknown
    // number as ImageAlpha. A value such as 3 is therefore refused here, before any texture is
    // requested.
    if (int32_t(outputs.alpha) < 0 || int32_t(outputs.alpha) > 2) {
        MapEntity::refuseBuild(refuseEnumValue("texture map", "alphaSource", int32_t(outputs.alpha), "AlphaSource").error());
    }

    const ColorSpaceId colorSpace = read<ColorSpaceId>(data, u"colorSpace");
    SharedPtr<ImageTexture> texture = ImageTextureCache::getOrCreate(
        makeTextureSource(read<EntityHolder<IDataSource>>(data, u"imageSource")), colorSpace);

    TextureSampling::Settings settings;
    settings.transformationEnabled = read<bool>(data, u"transformation_enabled");
    settings.transformationMode = read<Transformation>(data, u"transformation_mode");
    settings.lowerLeft = read<Vector2>(data, u"transformation_lowerLeft");
    settings.upperRight = read<Vector2>(data, u"transformation_upperRight");
    settings.interpolation = read<InterpolationMode>(data, u"interpolation");
    settings.bumpStrength = read<float>(data, u"bumpStrength");
    // Without a custom gamma the image's own gamma is requested, so its colours are used as
    // stored. A texture that failed to load gets 1, which keeps the settings usable.
    if (read<bool>(data, u"customGamma")) {
        settings.gamma = read<float>(data, u"gamma");
    } else {
        settings.gamma = texture->isValid() ? texture->descriptor().gamma : 1.0f;
    }

    FilteredNormalsCache::NormalsOptions normals;
    if (options) {
        normals = *options;
    } else {
        normals.strength = settings.bumpStrength;
        normals.flags = 0;
        normals.exponent = 1.0f;
    }
    // Set after both branches, so it also replaces the gamma in options passed by a caller. Slope
    // moments then come from the same tone curve as the colours.
    normals.gamma = settings.gamma;
    // The texture is moved away here, so anything that needs its descriptor has to come earlier.
    return makeSharedPtr<Evaluator>(std::move(texture), TextureSampling::Sampler(mapper, settings), outputs, normals);
}

IMap::OptimizedResult TextureMap::getEvaluatorImpl() const {
    OptimizedResult result;
    result.evaluator = makeEvaluator(NONE);
    return result;
}

SharedPtr<const IMapEvaluator>
TextureMap::getNormalFilteringEvaluator(const FilteredNormalsCache::NormalsOptions& options) const {
    return makeEvaluator(options);
}

Expected<TextureMap::TextureInfo, String> TextureMap::getTextureInfo() const {
    const OptimizedResult result = getEvaluator();
    // The cast relies on getEvaluatorImpl producing nothing but Evaluator. The local result holds
    // the reference that keeps the evaluator alive while the raw pointer is used.
    const auto* evaluator = static_cast<const Evaluator*>(result.evaluator.get());
    Expected<ImageTexture::Info, String> info = evaluator->texture()->getInfo();
    if (!info) {
        return Unexpected(std::move(info.error()));
    }
    return TextureInfo{info->size, std::move(info->path), evaluator->gamma()};
}

// ---- the evaluator ----------------------------------------------------------

TextureMap::Evaluator::Evaluator(SharedPtr<ImageTexture> texture, TextureSampling::Sampler sampler, Outputs outputs,
                                 FilteredNormalsCache::NormalsOptions normalsOptions)
    : m_texture(std::move(texture)), m_sampler(std::move(sampler)), m_outputs(outputs),
      m_normalsOptions(normalsOptions) {}

// An outside point returns before the output options apply, so it stays transparent even with
// AlphaSource::None. RgbOutput::Alpha takes precedence over alphaSource: an alpha of 0.4 then
// gives 0.4 in all four components.
RgbAlpha TextureMap::Evaluator::evalColor(const IShadeContext& context, MapCache*) const {
    const TextureSampling::Lookup lookup = m_sampler.lookup(*m_texture, context);
    if (lookup.outside) {
        return transparentBlack();
    }
    const RgbAlpha& c = lookup.color;
    if (m_outputs.rgb == RgbOutput::Alpha) {
        return RgbAlpha{c.a, c.a, c.a, c.a};
    }
    switch (m_outputs.alpha) {
    case AlphaSource::RgbIntensity: return RgbAlpha{c.r, c.g, c.b, monoOf(c.r, c.g, c.b)};
    case AlphaSource::None: return RgbAlpha{c.r, c.g, c.b, 1.0f};
    default: return c;
    }
}

// The result's own alpha is 1 in every case, so a point outside the image counts as an opaque 0.
// The image's alpha can appear only as the value.
MonoAlpha TextureMap::Evaluator::evalMono(const IShadeContext& context, MapCache*) const {
    const TextureSampling::Lookup lookup = m_sampler.lookup(*m_texture, context);
    if (lookup.outside) {
        return MonoAlpha{0.0f, 1.0f};
    }
    const RgbAlpha& c = lookup.color;
    if (m_outputs.mono == MonoOutput::RgbIntensity) {
        return MonoAlpha{monoOf(c.r, c.g, c.b), 1.0f};
    }
    return MonoAlpha{c.a, 1.0f};
}

Dir TextureMap::Evaluator::evalBump(const IShadeContext& context, MapCache*) const {
    return m_sampler.bump(*m_texture, context);
}

// Double-checked locking: once the flag is set, callers skip the mutex. The acquire load pairs
// with the release store, so a thread that sees true also sees the finished record. The flag is
// separate from the pointer so that a null result is remembered too and not requested again on
// every shading call. The record is never replaced afterwards, so the raw pointer is good for the
// evaluator's lifetime.
const FilteredNormalsCache::CacheRecord* TextureMap::Evaluator::normalsRecord() const {
    if (!m_normalsComputed.load(std::memory_order_acquire)) {
        Mutex::Guard guard(m_normalsMutex);
        if (!m_normalsComputed.load(std::memory_order_relaxed)) {
            m_normalsRecord = FilteredNormalsCache::getOrCreate(m_texture, m_normalsOptions);
            m_normalsComputed.store(true, std::memory_order_release);
        }
    }
    return m_normalsRecord.get();
}

NormalFilteringData TextureMap::Evaluator::evalSlopeMoments(const IShadeContext& context, MapCache*) const {
    const FilteredNormalsCache::CacheRecord* record = normalsRecord();
    if (record == nullptr) {
        return {};
    }
    using TextureSampling::Interpolation;
    // Both textures are looked up with the same context and mode, so their values belong to the
    // same spot. Nearest overrides the map's interpolation within a level; the sampler may still
    // blend two levels.
    const TextureSampling::Lookup first = m_sampler.lookup(*record->firstMoments, context, Interpolation::Nearest);
    if (first.outside) {
        return {};
    }
    const TextureSampling::Lookup second = m_sampler.lookup(*record->secondMoments, context, Interpolation::Nearest);
    if (second.outside) {
        return {};
    }
    NormalFilteringData result;
    // The first texture carries the two slopes in r and g; the second uses all four channels.
    result.slopes = Float4(first.color.r, first.color.g, 0.0f, 0.0f);
    result.moments = Float4(second.color.r, second.color.g, second.color.b, second.color.a);
    return result;
}

} // namespace Norix
