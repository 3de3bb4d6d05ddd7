// The library's value types in the type system: their operator tables
// (equality, the supported min, max, less-than and lerp, the stored forms)
// and their value-type registrations, filed while the library loads.

#include <algorithm>
#include <functional>

#include "NorixLib/model/dataObjects/native/builtin/TypeRegistration.h"
#include "Tintwork/AnimatedType.h"
#include "Tintwork/ColorOrMap.h"
#include "Tintwork/EnumRegistration.h"
#include "Tintwork/GeometryObjects.h"
#include "Tintwork/MapValueSerialization.h"
#include "Tintwork/MaterialMapSlot.h"
#include "Tintwork/MultiMapSlotValue.h"
#include "Tintwork/RandomizedParam.h"
#include "Tintwork/SettingValueSerialization.h"
#include "Tintwork/ShadingRecords.h"
#include "Tintwork/TriangleRecords.h"
#include "Tintwork/TriplanarAxes.h"

namespace Norix {
namespace {

// Only the first three lanes count, so two values that differ in the fourth lane alone are equal.
// The comparison is the float ==: 0 equals -0, and a NaN in a compared lane makes the values
// unequal, even when a value is compared with itself.
bool sameLanes3(const Float4& a, const Float4& b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }
bool sameLanes4(const Float4& a, const Float4& b) { return sameLanes3(a, b) && a[3] == b[3]; }
bool sameLanes3(const Rgb& a, const Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// The sameKey overloads give AnimatedValueOperations::equal one name for every key type it is
// instantiated with. A new animated type needs its own overload here, declared before that
// template is used.
bool sameKey(float a, float b) { return a == b; }
bool sameKey(const Dir& a, const Dir& b) { return sameLanes3(a, b); }
bool sameKey(const Pos& a, const Pos& b) { return sameLanes3(a, b); }
bool sameKey(const Matrix33& a, const Matrix33& b) {
    return sameLanes3(a.rows[0], b.rows[0]) && sameLanes3(a.rows[1], b.rows[1]) && sameLanes3(a.rows[2], b.rows[2]);
}
// Unlike Matrix33, all four lanes of each row take part, so two transforms that differ only in a
// fourth lane are different.
bool sameKey(const AffineTm& a, const AffineTm& b) {
    return sameLanes4(a.rows[0], b.rows[0]) && sameLanes4(a.rows[1], b.rows[1]) && sameLanes4(a.rows[2], b.rows[2]);
}
bool sameKey(const PosRotScaleTm& a, const PosRotScaleTm& b) {
    return sameLanes3(a.p, b.p) && sameLanes3(a.r.angles, b.r.angles) && sameLanes3(a.sc, b.sc) && sameKey(a.sh, b.sh);
}

/// Order of colour-or-map values: map address, mapOn, then r, g, b (an
/// unordered component counts as before).
int compareColorOrMap(const ColorOrMap& a, const ColorOrMap& b) {
    // Maps are ordered by address, that is by identity and not by content. The order holds within
    // one run of the process only, so nothing stored may depend on it.
    const auto first = reinterpret_cast<uintptr_t>(a.map.get());
    const auto second = reinterpret_cast<uintptr_t>(b.map.get());
    if (first != second) {
        return first < second ? -1 : 1;
    }
    // With the same map on both sides, a value whose map is switched off orders before one whose
    // map is on, whatever the colours are.
    if (a.mapOn != b.mapOn) {
        return a.mapOn ? 1 : -1;
    }
    // The first component that differs decides. For (0.2, 0.5, 0) against (0.2, 0.4, 0.9) the r
    // values tie, 0.5 > 0.4 returns 1, and b is not looked at.
    for (const auto component : {&Rgb::r, &Rgb::g, &Rgb::b}) {
        const float x = a.color.*component;
        const float y = b.color.*component;
        if (x > y) {
            return 1;
        }
        // Written as "not equal" instead of x < y, so that a NaN, for which x > y has just failed,
        // also returns -1 and is not taken for a tie.
        if (!(x == y)) {
            return -1;
        }
    }
    return 0;
}

// For two ordinary numbers exactly one of the three comparisons holds, so the result is true only
// when at least one argument is NaN.
bool unordered(float a, float b) { return !(a < b) && !(b < a) && !(a == b); }

/// UTF-16 code units compared as unsigned numbers; a prefix orders first.
bool nameBefore(const String& a, const String& b) {
    const char16_t* x = a.text();
    const char16_t* y = b.text();
    return std::lexicographical_compare(x, x + a.length(), y, y + b.length());
}

} // namespace
} // namespace Norix

namespace Norix::DataObjects {

// The shared part of the AnimatedType specialisations below. It replaces the default equality by
// one that compares the key counts and then the values through sameKey.
template <class T>
struct AnimatedValueOperations : DefaultValueOperations<AnimatedType<T>> {
    static constexpr bool kTrivial = false;
    static bool equal(const AnimatedType<T>& a, const AnimatedType<T>& b) {
        if (a.getKeyCount() != b.getKeyCount()) {
            return false;
        }
        // Equal counts and the same address for the first value mean that both sides read the same
        // keys, so the walk is skipped. A NaN key therefore does not make such a pair unequal,
        // while two separate arrays with a NaN key are unequal. The count test keeps values
        // without keys out of this shortcut.
        if (a.getKeyCount() > 0 && &a.at(0) == &b.at(0)) {
            return true;
        }
        // One count serves as the bound for both sides, which relies on the key counts having been
        // found equal above.
        for (int32_t i = 0; i < a.getValueCount(); ++i) {
            if (!sameKey(a.at(i), b.at(i))) {
                return false;
            }
        }
        return true;
    }
};

template <>
struct ValueOperations<AnimatedType<float>> : AnimatedValueOperations<float> {
    // Only min and max are announced for animated floats. The other animated types below add
    // nothing to the shared equality.
    static constexpr int32_t kSupported = SupportedOperations::MinMax;
    static void min(AnimatedType<float>& result, const AnimatedType<float>& a, const AnimatedType<float>& b) {
        // getMinimum takes one animated value and one plain float. An animated b goes first and a
        // supplies the float; otherwise a goes first, animated or not. A plain 2 against an
        // animated b thus becomes getMinimum(b, 2). max below chooses its arguments in the same
        // way.
        result = b.isAnimated() ? Norix::Detail::getMinimum(b, a.plainValue()) : Norix::Detail::getMinimum(a, b.plainValue());
    }
    static void max(AnimatedType<float>& result, const AnimatedType<float>& a, const AnimatedType<float>& b) {
        result = b.isAnimated() ? Norix::Detail::getMaximum(b, a.plainValue()) : Norix::Detail::getMaximum(a, b.plainValue());
    }
};
template <>
struct ValueOperations<AnimatedType<Dir>> : AnimatedValueOperations<Dir> {};
template <>
struct ValueOperations<AnimatedType<Pos>> : AnimatedValueOperations<Pos> {};
template <>
struct ValueOperations<AnimatedType<Matrix33>> : AnimatedValueOperations<Matrix33> {};
template <>
struct ValueOperations<AnimatedType<AffineTm>> : AnimatedValueOperations<AffineTm> {};
template <>
struct ValueOperations<AnimatedType<PosRotScaleTm>> : AnimatedValueOperations<PosRotScaleTm> {};

template <>
struct ValueOperations<MaterialMapSlot> : DefaultValueOperations<MaterialMapSlot> {
    static constexpr bool kTrivial = false;
    static constexpr int32_t kSupported = SupportedOperations::All;
    static bool less(const MaterialMapSlot& a, const MaterialMapSlot& b) { return a < b; }
    // When neither slot is less, min returns b and max returns a, so for a tied pair the two
    // together still give back both arguments.
    static void min(MaterialMapSlot& result, const MaterialMapSlot& a, const MaterialMapSlot& b) {
        result = a < b ? a : b;
    }
    static void max(MaterialMapSlot& result, const MaterialMapSlot& a, const MaterialMapSlot& b) {
        result = a < b ? b : a;
    }
    static void lerp(MaterialMapSlot& result, const MaterialMapSlot& a, const MaterialMapSlot& b, float t) {
        result = MaterialMapSlot::lerp(a, b, t);
    }
};

template <>
struct ValueOperations<ColorOrMap> : DefaultValueOperations<ColorOrMap> {
    static constexpr bool kTrivial = false;
    static constexpr int32_t kSupported = SupportedOperations::All;
    // The single order behind min and max as well, so the three agree. With the same map, a
    // switched off and b switched on, compareColorOrMap gives -1: less is true, min is a and max
    // is b, even if a has the brighter colour.
    static bool less(const ColorOrMap& a, const ColorOrMap& b) { return compareColorOrMap(a, b) < 0; }
    static void min(ColorOrMap& result, const ColorOrMap& a, const ColorOrMap& b) { result = less(a, b) ? a : b; }
    static void max(ColorOrMap& result, const ColorOrMap& a, const ColorOrMap& b) { result = less(a, b) ? b : a; }
    static void lerp(ColorOrMap& result, const ColorOrMap& a, const ColorOrMap& b, float t) {
        result = ColorOrMap::lerp(a, b, t);
    }
};

/// Lexicographic, the axis bytes compared as signed.
struct TriplanarPlanesLess {
    bool operator()(const TriplanarPlanes& a, const TriplanarPlanes& b) const {
        // The planes are read as one flat run of nine axes, so the first differing byte decides. A
        // byte of 0xFF counts as -1 and orders before 0, where an unsigned comparison would put it
        // last.
        const auto* x = reinterpret_cast<const TriplanarAxis*>(a.data());
        const auto* y = reinterpret_cast<const TriplanarAxis*>(b.data());
        return std::lexicographical_compare(x, x + 9, y, y + 9, [](TriplanarAxis p, TriplanarAxis q) {
            return int8_t(p) < int8_t(q);
        });
    }
};
// The cast to a flat run and the fixed end at x + 9 in TriplanarPlanesLess depend on this size. A
// larger axis type or any padding has to stop the build here.
static_assert(sizeof(TriplanarPlanes) == 9, "nine axis bytes in a row");

/// Four lanes compared and interpolated lane by lane; no order.
template <class T>
struct FourLaneRecordOperations : DefaultValueOperations<T> {
    static constexpr int32_t kSupported = SupportedOperations::LerpOnly;
    static void lerp(T& result, const T& a, const T& b, float t) {
        // The weight t is spread over all four lanes, the fourth included. With t = 0.25, a lane
        // of 4 in a and 8 in b becomes 0.75 * 4 + 0.25 * 8 = 5. t is not clamped, so a value
        // outside 0 to 1 extrapolates.
        result.value = Float4(1.0f - t) * a.value + Float4(t) * b.value;
    }
};

template <>
struct ValueOperations<Irrin::HairPositionAndRadius> : FourLaneRecordOperations<Irrin::HairPositionAndRadius> {};
template <>
struct ValueOperations<Irrin::ParticleRecord> : FourLaneRecordOperations<Irrin::ParticleRecord> {};
template <>
struct ValueOperations<Irrin::HairStrand> : DefaultValueOperations<Irrin::HairStrand> {};

template <>
struct ValueOperations<IntTriple> : OrderedValueOperations<IntTriple, std::less<IntTriple>> {};
template <>
struct ValueOperations<TriplanarPlanes> : OrderedValueOperations<TriplanarPlanes, TriplanarPlanesLess> {};
/// Plain bytes: the type system's default of each is all zero bytes, not
/// what its constructor makes (indices -1, all three edges visible).
template <>
struct ValueOperations<Irrin::MeshTriangle> : DefaultValueOperations<Irrin::MeshTriangle> {};
template <>
struct ValueOperations<Irrin::MeshEdgeVisibility> : DefaultValueOperations<Irrin::MeshEdgeVisibility> {};

template <>
struct ValueOperations<MultiMapSlotValue> : DefaultValueOperations<MultiMapSlotValue> {
    static constexpr bool kTrivial = false;
    static constexpr int32_t kSupported = SupportedOperations::LerpOnly;
    static void lerp(MultiMapSlotValue& result, const MultiMapSlotValue& a, const MultiMapSlotValue& b, float t) {
        result = MultiMapSlotValue::lerp(a, b, t);
    }
};

/// Ordered by the effective values; an unordered pair counts as before.
template <>
struct ValueOperations<Overridable<float>> : DefaultValueOperations<Overridable<float>> {
    static constexpr int32_t kSupported = SupportedOperations::Ordered;
    // The override value counts only while the flag is set. {value 1, not overridden, override 7}
    // equals {value 1, not overridden, override 9}. Testing a's flag alone is enough, because the
    // flags are already known to be equal at that point.
    static bool equal(const Overridable<float>& a, const Overridable<float>& b) {
        return a.value == b.value && a.isOverridden == b.isOverridden &&
               (!a.isOverridden || a.overrideValue == b.overrideValue);
    }
    // Compares effective() and not the stored fields as equal does. Two values can therefore be
    // unequal although neither is less than the other, so a tie in this order must not be read as
    // equality.
    static bool less(const Overridable<float>& a, const Overridable<float>& b) {
        const float x = a.effective();
        const float y = b.effective();
        return x < y || unordered(x, y);
    }
    static void min(Overridable<float>& result, const Overridable<float>& a, const Overridable<float>& b) {
        result = less(a, b) ? a : b;
    }
    // Not written as less(a, b) ? b : a, because less is also true for an unordered pair and that
    // would return b. As it stands, both min and max return a when either side is NaN, and both
    // return b when the effective values are equal.
    static void max(Overridable<float>& result, const Overridable<float>& a, const Overridable<float>& b) {
        const float x = a.effective();
        const float y = b.effective();
        result = y < x || unordered(x, y) ? a : b;
    }
};

template <>
struct ValueOperations<Overridable<Rgb>> : DefaultValueOperations<Overridable<Rgb>> {
    // The w component of neither colour is compared. As with the float version, a leftover
    // override colour is ignored while the flag is off.
    static bool equal(const Overridable<Rgb>& a, const Overridable<Rgb>& b) {
        return sameLanes3(a.value, b.value) && a.isOverridden == b.isOverridden &&
               (!a.isOverridden || sameLanes3(a.overrideValue, b.overrideValue));
    }
};

// Orders by the same code units that ColorSpaceId's operator== compares, so two ids tie here
// exactly when they are equal.
struct ColorSpaceIdLess {
    bool operator()(const ColorSpaceId& a, const ColorSpaceId& b) const { return nameBefore(a.getName(), b.getName()); }
};
template <>
struct ValueOperations<ColorSpaceId> : OrderedValueOperations<ColorSpaceId, ColorSpaceIdLess> {};

struct LutParamsLess {
    bool operator()(const Flags<Lut::Params>& a, const Flags<Lut::Params>& b) const {
        // The flag bits are compared as a signed number, so a set with bit 31 on is negative and
        // orders before the empty set.
        return int32_t(a.raw()) < int32_t(b.raw());
    }
};
template <>
struct ValueOperations<Flags<Lut::Params>> : OrderedValueOperations<Flags<Lut::Params>, LutParamsLess> {};

template <>
struct ValueOperations<RandomizedParam> : DefaultValueOperations<RandomizedParam> {
    static constexpr int32_t kSupported = SupportedOperations::LerpOnly;
    static void lerp(RandomizedParam& result, const RandomizedParam& a, const RandomizedParam& b, float t) {
        result = RandomizedParam::lerp(a, b, t);
    }
};

template <>
struct ValueOperations<HairStrandColor> : DefaultValueOperations<HairStrandColor> {
    // Only r, g and b of the root and tip colours count; two strand colours that differ in w are
    // equal.
    static bool equal(const HairStrandColor& a, const HairStrandColor& b) {
        return sameLanes3(a.root, b.root) && sameLanes3(a.tip, b.tip);
    }
};

struct BsdfCompSelectorLess {
    bool operator()(const BsdfCompSelector& a, const BsdfCompSelector& b) const { return a.items < b.items; }
};
template <>
struct ValueOperations<BsdfCompSelector> : OrderedValueOperations<BsdfCompSelector, BsdfCompSelectorLess> {};

template <class T>
struct ValueOperations<Optional<AnimatedType<T>>> : DefaultValueOperations<Optional<AnimatedType<T>>> {
    static constexpr bool kTrivial = false;
    // Two empty optionals are equal, and an empty one never equals a filled one. The values are
    // dereferenced only after both are known to be present, and are then compared by the
    // AnimatedType specialisation above.
    static bool equal(const Optional<AnimatedType<T>>& a, const Optional<AnimatedType<T>>& b) {
        if (a.hasValue() != b.hasValue()) {
            return false;
        }
        return !a.hasValue() || ValueOperations<AnimatedType<T>>::equal(*a, *b);
    }
};

} // namespace Norix::DataObjects

namespace Norix {
namespace {

using DataObjects::TypeDatabase;
using DataObjects::TypeRegistration;

// Wraps the registration in a function without parameters, the shape that GroupEntry::callback
// stores.
template <class T>
bool registerUnderCanonicalName() {
    return DataObjects::Detail::registerValueTypeByCanonicalName<T>();
}

/// A record the owning class names as one of its nested types.
template <class T, const char16_t* Name>
bool registerUnderName() {
    return DataObjects::Detail::registerValueType<T>(String(Name), nullptr);
}

constexpr char16_t kAxisName[] = u"Pellam.TriplanarMap.Axis";

/// The axis first, under its name, so that the planes' canonical name
/// spells it.
bool registerTriplanarPlanes() {
    const TypeIndex axis = TypeIndex::of<TriplanarAxis>();
    const Tintwork::Detail::NamedEnum enumeration{kAxisName, axis, 1, getTriplanarAxisItems()};
    // The || keeps the order: the enumeration is registered first, then the axis name. If either
    // step fails, the function returns false and the planes are not registered, since their
    // canonical name would lack the axis name it is built from.
    if (!Tintwork::Detail::registerNamedEnum(enumeration) ||
        !TypeDatabase::registerCanonicalTypeName(axis, String(kAxisName))) {
        return false;
    }
    return registerUnderCanonicalName<TriplanarPlanes>();
}

// These names are arrays at namespace scope because they are passed as template arguments to
// named(), and a string literal cannot be one.
constexpr char16_t kEdgeVisibilityName[] = u"Pellam.Irrin.TriangleObject.EdgeVisibility";
constexpr char16_t kTriangleName[] = u"Pellam.Irrin.TriangleObject.Triangle";
constexpr char16_t kMultiMapSlotName[] = u"Pellam.MultiMap.MapSlot";
constexpr char16_t kParticleName[] = u"Pellam.Irrin.ParticleObject.Particle";
constexpr char16_t kStrandName[] = u"Pellam.Irrin.HairObject.Strand";
constexpr char16_t kPositionAndRadiusName[] = u"Pellam.Irrin.HairObject.PositionAndRadius";
constexpr char16_t kStrandColorName[] = u"Pellam.HairFurStrandColorMap.StrandColor";

// Pairs a registration function with the type it registers, so that the type can be given when the
// callback is filed, without running the function.
struct GroupEntry {
    bool (*callback)();
    TypeIndex type;
};

/// The library's own value types, filed in this order while the library
/// loads and removed in reverse when it unloads (or when filing fails part
/// way).
class ValueTypeRegistrationGroup {
public:
    template <size_t N>
    explicit ValueTypeRegistrationGroup(const GroupEntry (&entries)[N]) {
        // The ids live in a fixed array, so a list longer than kCapacity must fail to compile
        // instead of writing past the end.
        static_assert(N <= kCapacity);
        try {
            for (const GroupEntry& entry : entries) {
                m_ids[m_count] = TypeDatabase::addRegistrationCallback(TypeDatabase::RegistrationKind::ValueType,
                                                                       Function<bool()>(entry.callback), entry.type);
                // Counted only after the call has returned, so m_count is always the number of ids
                // that are really filed. If the fourth call throws, m_count is 3 and removeAll
                // takes back ids 2, 1 and 0.
                ++m_count;
            }
        } catch (...) {
            // The destructor does not run for an object whose constructor throws, so the callbacks
            // filed so far have to be removed here.
            removeAll();
            throw;
        }
    }
    // A copy would hold the same ids and remove each callback a second time.
    ValueTypeRegistrationGroup(const ValueTypeRegistrationGroup&) = delete;
    ValueTypeRegistrationGroup& operator=(const ValueTypeRegistrationGroup&) = delete;
    ~ValueTypeRegistrationGroup() { removeAll(); }

private:
    // Counts m_count down as it goes, so the last id filed is removed first and a second call
    // finds nothing left to do.
    void removeAll() noexcept {
        while (m_count > 0) {
            TypeDatabase::removeRegistrationCallback(m_ids[--m_count]);
        }
    }

    // Equal to the number of entries in kValueTypes, which fills it completely: adding a type
    // there means raising this number too.
    static constexpr size_t kCapacity = 19;
    uint32_t m_ids[kCapacity] = {};
    int32_t m_count = 0;
};

template <class T>
GroupEntry canonical() {
    return {&registerUnderCanonicalName<T>, TypeIndex::of<T>()};
}
template <class T, const char16_t* Name>
GroupEntry named() {
    return {&registerUnderName<T, Name>, TypeIndex::of<T>()};
}

// Has to stay above g_valueTypes. Objects in one source file are initialised in the order of their
// definitions, and the group's constructor reads this array.
const GroupEntry kValueTypes[] = {
    canonical<Overridable<Rgb>>(),
    canonical<ColorSpaceId>(),
    canonical<Overridable<float>>(),
    named<Irrin::MeshEdgeVisibility, kEdgeVisibilityName>(),
    named<Irrin::MeshTriangle, kTriangleName>(),
    named<Irrin::ParticleRecord, kParticleName>(),
    named<Irrin::HairStrand, kStrandName>(),
    named<Irrin::HairPositionAndRadius, kPositionAndRadiusName>(),
    canonical<IntTriple>(),
    canonical<Flags<Lut::Params>>(),
    {&registerTriplanarPlanes, TypeIndex::of<TriplanarPlanes>()},
    canonical<RandomizedParam>(),
    named<MultiMapSlotValue, kMultiMapSlotName>(),
    named<HairStrandColor, kStrandColorName>(),
    canonical<BsdfCompSelector>(),
    canonical<MaterialMapSlot>(),
    canonical<ColorOrMap>(),
    canonical<Optional<AnimatedType<Pos>>>(),
    canonical<Optional<AnimatedType<float>>>(),
};
// Filed before the animated registrations below. Objects with static storage are destroyed in
// reverse order, so on unloading those go first and this group after them.
const ValueTypeRegistrationGroup g_valueTypes(kValueTypes);
// Each animated type is registered with a plain value and no keys: zero for the float, the
// direction and the position, and a default-constructed value for the matrix and the two
// transforms.
const TypeRegistration<AnimatedType<float>> g_animatedFloat{AnimatedType<float>(0.0f)};
const TypeRegistration<AnimatedType<Dir>> g_animatedDir{AnimatedType<Dir>(Dir(0, 0, 0, 0))};
const TypeRegistration<AnimatedType<Pos>> g_animatedPos{AnimatedType<Pos>(Pos(0, 0, 0))};
const TypeRegistration<AnimatedType<Matrix33>> g_animatedMatrix{AnimatedType<Matrix33>(Matrix33())};
const TypeRegistration<AnimatedType<AffineTm>> g_animatedTransform{AnimatedType<AffineTm>(AffineTm())};
const TypeRegistration<AnimatedType<PosRotScaleTm>> g_animatedPrs{AnimatedType<PosRotScaleTm>(PosRotScaleTm())};

} // namespace
} // namespace Norix
