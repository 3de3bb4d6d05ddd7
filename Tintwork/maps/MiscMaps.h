#pragma once
// The settings and evaluators of the small procedural maps: checker,
// falloff, Fresnel, front/back, select, ray switcher, colour math, user
// property, tonemap control and the unsupported-map placeholder. Each
// map's entity copies its properties into the settings struct and its
// colour-or-map slots into ColorOrMapEvaluators, then builds the evaluator
// once; evaluators are read-only afterwards and shared by rendering threads.
// A stored enumeration value outside its items is refused by create().

#include <cstdint>

#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Flags.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/geometry/Color.h"
#include "NorixLib/string/String.h"
#include "Tintwork/ColorMappingExclude.h"
#include "Tintwork/Export.h"
#include "Tintwork/UvMapperEvaluation.h"
#include "Tintwork/maps/MapEvaluator.h"

namespace Norix {

// ---- checker ----------------------------------------------------------------

/// "softenFactor" (0 to 1): 0 gives hard square edges.
struct CheckerMapSettings {
    float softenFactor = 0.0f;
};

/// A two-colour board of squares 0.5 wide in u and v; "color2" at the origin
/// square, with an optional box-filtered edge.
class TINTWORK_API CheckerEvaluator final : public IMapEvaluator {
public:
    static constexpr float kBumpStrength = 25.0f;

    CheckerEvaluator(UvMapperEvaluation uvMapper, const CheckerMapSettings& settings, ColorOrMapEvaluator color1,
                     ColorOrMapEvaluator color2)
        : m_uvMapper(std::move(uvMapper)), m_softenFactor(settings.softenFactor), m_color1(std::move(color1)),
          m_color2(std::move(color2)) {}

    /// The weight of "color2" at uv: exactly 0 or 1 outside the soft edges.
    float weightOfColor2(float u, float v) const;

    RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const override;
    MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override;
    Dir evalBump(const IShadeContext& context, MapCache* cache) const override;

private:
    template <class Result, class Ask>
    Result evaluate(const IShadeContext& context, MapCache* cache, Ask ask) const;

    UvMapperEvaluation m_uvMapper;
    float m_softenFactor;
    float m_bumpStrength = kBumpStrength;
    ColorOrMapEvaluator m_color1;
    ColorOrMapEvaluator m_color2;
};

// ---- falloff ----------------------------------------------------------------

enum class FalloffMode : int32_t { View = 0, Local = 1, World = 2 };

struct FalloffMapSettings {
    FalloffMode mode = FalloffMode::View;
    Dir axis = Dir(0, 0, 1);
    bool absValue = true;
};

/// Blends "colorFacing" to "colorAway" by the cosine between the shading
/// normal and the view ray or an axis.
class TINTWORK_API FalloffMapEvaluator : public IMapEvaluator {
public:
    /// The evaluator of the settings, specialised for its mode and
    /// "absValue": the per-point path tests neither, and only the view mode
    /// asks for the ray. Refuses a mode outside view, local and world.
    static Expected<SharedPtr<FalloffMapEvaluator>, String> create(const FalloffMapSettings& settings,
                                                                   ColorOrMapEvaluator facing,
                                                                   ColorOrMapEvaluator away);

    /// The weight of "colorAway": 0 off surfaces, at most 1, unbounded below.
    float weight(const IShadeContext& context) const;

    RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const override;
    MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override;
    Dir evalBump(const IShadeContext& context, MapCache* cache) const override;
    NormalFilteringData evalSlopeMoments(const IShadeContext& context, MapCache* cache) const override;

    /// The evaluator that tests the mode and "absValue" at every point; the
    /// same results as create()'s.
    FalloffMapEvaluator(const FalloffMapSettings& settings, ColorOrMapEvaluator facing, ColorOrMapEvaluator away)
        : m_mode(settings.mode), m_axis(settings.axis), m_absValue(settings.absValue), m_facing(std::move(facing)),
          m_away(std::move(away)) {}

protected:
    // The weight with the mode and "absValue" given, and the four blends of
    // the slots by a weight; defined in the library only.
    template <FalloffMode Mode, bool AbsValue>
    float weightWith(const IShadeContext& context) const;
    RgbAlpha colorAt(float w, const IShadeContext& context, MapCache* cache) const;
    MonoAlpha monoAt(float w, const IShadeContext& context, MapCache* cache) const;
    Dir bumpAt(float w, const IShadeContext& context, MapCache* cache) const;
    NormalFilteringData slopeMomentsAt(float w, const IShadeContext& context, MapCache* cache) const;

private:
    FalloffMode m_mode;
    Dir m_axis;
    bool m_absValue;
    ColorOrMapEvaluator m_facing;
    ColorOrMapEvaluator m_away;
};

// ---- Fresnel ----------------------------------------------------------------

struct FresnelMapSettings {
    float ior = 1.52f;
};

/// The dielectric Fresnel reflectance of a surface of the given index.
TINTWORK_API float fresnelReflectance(float cosine, float ior);

/// Blends "parallelMap" to "perpendicularMap" by the Fresnel reflectance.
class TINTWORK_API FresnelEvaluator final : public IMapEvaluator {
public:
    FresnelEvaluator(const FresnelMapSettings& settings, ColorOrMapEvaluator parallel, ColorOrMapEvaluator perpendicular)
        : m_ior(settings.ior), m_parallel(std::move(parallel)), m_perpendicular(std::move(perpendicular)) {}

    /// The reflectance at the point, from the ray and the shading normal.
    float weight(const IShadeContext& context) const;

    RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const override;
    MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override;
    Dir evalBump(const IShadeContext& context, MapCache* cache) const override;
    NormalFilteringData evalSlopeMoments(const IShadeContext& context, MapCache* cache) const override;

private:
    float m_ior;
    ColorOrMapEvaluator m_parallel;
    ColorOrMapEvaluator m_perpendicular;
};

// ---- front/back -------------------------------------------------------------

/// "frontMap" on the front side, "backMap" on the back side (the right half
/// of a uvw-only preview swatch).
class TINTWORK_API FrontBackMapEvaluator final : public IMapEvaluator {
public:
    FrontBackMapEvaluator(ColorOrMapEvaluator front, ColorOrMapEvaluator back)
        : m_front(std::move(front)), m_back(std::move(back)) {}

    bool showsBack(const IShadeContext& context) const;

    RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const override;
    MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override;
    Dir evalBump(const IShadeContext& context, MapCache* cache) const override;
    NormalFilteringData evalSlopeMoments(const IShadeContext& context, MapCache* cache) const override;

private:
    const ColorOrMapEvaluator& chosen(const IShadeContext& context) const { return showsBack(context) ? m_back : m_front; }

    ColorOrMapEvaluator m_front;
    ColorOrMapEvaluator m_back;
};

// ---- select and ray switcher ------------------------------------------------

/// Answers every query with one slot unchanged.
class TINTWORK_API SlotEvaluator final : public IMapEvaluator {
public:
    explicit SlotEvaluator(ColorOrMapEvaluator slot) : m_slot(std::move(slot)) {}

    RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const override;
    MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override;
    Dir evalBump(const IShadeContext& context, MapCache* cache) const override;
    NormalFilteringData evalSlopeMoments(const IShadeContext& context, MapCache* cache) const override;

private:
    ColorOrMapEvaluator m_slot;
};

/// The select map: which of count "inputMaps" entries "index" selects (an
/// index past the end selects the last, a negative one the first); empty for
/// an empty list, which shows kEmptySelectColor.
TINTWORK_API Optional<int32_t> selectedEntry(int32_t count, int32_t index);
inline constexpr Rgb kEmptySelectColor{1.0f, 0.0f, 0.0f};

/// Slots of the ray switcher, by ray type.
enum class RaySwitcherSlot : int32_t { GlobalIllumination = 0, Reflect = 1, Refract = 2, DirectVisibility = 3 };

/// One of four slots per point: by the ray type, or by quarters of u on a
/// uvw-only preview swatch.
class TINTWORK_API RaySwitcherMapEvaluator final : public IMapEvaluator {
public:
    /// The slots in index order: global illumination, reflect, refract,
    /// direct visibility.
    explicit RaySwitcherMapEvaluator(StaticArray<ColorOrMapEvaluator, 4> slots) : m_slots(std::move(slots)) {}

    /// The slot index (0 to 3) at the point.
    static int32_t slotIndex(const IShadeContext& context);

    RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const override;
    MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override;
    Dir evalBump(const IShadeContext& context, MapCache* cache) const override;
    NormalFilteringData evalSlopeMoments(const IShadeContext& context, MapCache* cache) const override;

private:
    StaticArray<ColorOrMapEvaluator, 4> m_slots;
};

// ---- colour math ------------------------------------------------------------

struct ColorMathMapSettings {
    Rgb multiplierRgb{1.0f, 1.0f, 1.0f};
    Dir multiplierBump = Dir(1, 1, 1);
    float multiplierAlpha = 1.0f;
    Rgb additiveConstant{};
    bool invert = false;
    bool clamp = false;
    bool alphaFromRgb = false;
};

/// Multiplies, adds, optionally inverts and clamps its input per channel;
/// scales its bump and slope moments to match.
class TINTWORK_API ColorMathMapEvaluator : public IMapEvaluator {
public:
    /// The evaluator of the settings, specialised for its "invert" and
    /// "alphaFromRgb" switches: the per-point path tests neither.
    static SharedPtr<ColorMathMapEvaluator> create(const ColorMathMapSettings& settings, ColorOrMapEvaluator input);

    /// The evaluator that tests the two switches at every point; the same
    /// results as create()'s.
    ColorMathMapEvaluator(const ColorMathMapSettings& settings, ColorOrMapEvaluator input);

    /// The constant answers when the input has no map.
    Optional<MapConstant> constant() const;

    RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const override;
    MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override;
    Dir evalBump(const IShadeContext& context, MapCache* cache) const override;
    NormalFilteringData evalSlopeMoments(const IShadeContext& context, MapCache* cache) const override;

protected:
    // The colour and mono of the input with the switches given; defined
    // and instantiated in the library only.
    template <bool Invert, bool AlphaFromRgb>
    RgbAlpha colorWith(const IShadeContext& context, MapCache* cache) const;
    template <bool Invert, bool AlphaFromRgb>
    MonoAlpha monoWith(const IShadeContext& context, MapCache* cache) const;

private:
    // The clamp switch is folded into the bounds when the evaluator is
    // built; the other two choose the steps taken.
    template <bool Invert, bool AlphaFromRgb>
    Float4 apply(Float4 value, const Float4& multiplier, const Float4& add) const;

    ColorOrMapEvaluator m_input;
    Float4 m_colorMultiplier;
    Float4 m_monoMultiplier;
    Dir m_bumpMultiplier;
    Float4 m_colorAdd;
    Float4 m_monoAdd;
    // The clamp: [0, 1] on the clamped lanes (alpha always), the whole line
    // on the others.
    Float4 m_lower;
    Float4 m_upper;
    // The sign bit in every lane when inverting (bump), in the slope pair's
    // lanes (slope moments); 0 otherwise.
    Float4 m_bumpSign;
    Float4 m_slopeSign;
    // The slope pair's scale factors x / z and y / z of the bump multiplier
    // (0 when z is 0), 1 on the other lanes, and the moments' (sx², sy²,
    // sx sy, 1).
    Float4 m_slopeScale;
    Float4 m_momentScale;
    bool m_invert;
    bool m_alphaFromRgb;
};

// ---- user property ------------------------------------------------------------

/// The prefix of the user property a user-property map reads.
inline constexpr const char* kUserPropertyPrefix = "tintwk.instUser.";

/// The colour of the shaded object's user property "tintwk.instUser." +
/// name; the default slots answer where the object has none (or its value is
/// shorter than three floats). Bump and slope moments are the default
/// colour slot's.
class TINTWORK_API UserPropertyMapEvaluator final : public IMapEvaluator {
public:
    /// `name` as the map holds it; characters outside ASCII become "_".
    UserPropertyMapEvaluator(const String& name, ColorOrMapEvaluator defaultColor, ColorOrMapEvaluator defaultMono);

    /// The 8-bit key looked up.
    const char* key() const { return m_key.text(); }
    uint64_t keyHash() const { return m_keyHash; }

    RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const override;
    MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override;
    Dir evalBump(const IShadeContext& context, MapCache* cache) const override;
    NormalFilteringData evalSlopeMoments(const IShadeContext& context, MapCache* cache) const override;

private:
    String::CharBuffer<char> m_key;
    uint64_t m_keyHash;
    ColorOrMapEvaluator m_defaultColor;
    ColorOrMapEvaluator m_defaultMono;
};

// ---- tonemap control ----------------------------------------------------------

struct TonemapControlMapSettings {
    bool exposureAffected = true;
    bool lutAffected = true;
    bool toneMappingAffected = true;
};

/// The parts of the colour mapping an un-mapping leaves in place: 0x0200
/// always, exposure, the LUT and the tone-mapping operators by the switches.
TINTWORK_API Flags<ColorMappingExclude> tonemapControlExclusions(const TonemapControlMapSettings& settings);

/// Its input with the switched-off parts of the renderer's colour mapping
/// undone; with every switch on, the input unchanged.
class TINTWORK_API TonemapControlMapEvaluator final : public IMapEvaluator {
public:
    TonemapControlMapEvaluator(const TonemapControlMapSettings& settings, ColorOrMapEvaluator input)
        : m_input(std::move(input)), m_exclude(tonemapControlExclusions(settings)) {}

    Flags<ColorMappingExclude> exclusions() const { return m_exclude; }

    RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const override;
    MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override;
    Dir evalBump(const IShadeContext& context, MapCache* cache) const override;
    NormalFilteringData evalSlopeMoments(const IShadeContext& context, MapCache* cache) const override;

private:
    bool unmaps() const;

    ColorOrMapEvaluator m_input;
    Flags<ColorMappingExclude> m_exclude;
};

// ---- unsupported ----------------------------------------------------------------

/// The placeholder of a map that cannot be evaluated: its message (the text
/// slot) in true colours to camera and specular rays, black to global
/// illumination, never lighting the scene.
class TINTWORK_API UnsupportedMapEvaluator final : public IMapEvaluator {
public:
    explicit UnsupportedMapEvaluator(ColorOrMapEvaluator text) : m_text(std::move(text)) {}

    RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const override;
    MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override;
    Dir evalBump(const IShadeContext& context, MapCache* cache) const override;
    NormalFilteringData evalSlopeMoments(const IShadeContext& context, MapCache* cache) const override;

private:
    ColorOrMapEvaluator m_text;
};

} // namespace Norix
