/*
 * Turns one chosen property of the shading point into a colour. A switch on the mode picks the
 * quantity, and small helpers map it to a colour: grey for scalars, raw or remapped components for
 * vectors, a hash for identifiers. Colour and mono queries both go through the same function, so
 * they show the same quantity, and nothing is kept between calls except the mode, the channel and
 * one precomputed hash.
 */
#include "Tintwork/maps/DebugMap.h"

#include <bit>
#include <cmath>

#include "NorixLib/base/StopException.h"
#include "Tintwork/Randomization.h"
#include "Tintwork/maps/UserPropertyValue.h"

namespace Norix {
namespace {

Rgb grey(float v) { return Rgb{v, v, v, 0.0f}; }

Rgb fromVector(const Float4& v) { return Rgb{v[0], v[1], v[2], 0.0f}; }

// (n + 1) / 2: a unit vector remapped into [0, 1].
Rgb remapped(const Float4& n) { return fromVector((n + Float4(1.0f)) * Float4(0.5f)); }

// Needs a vector of non-zero length, since it divides by the length without a test.
Float4 normalised(const Float4& v) { return v / Float4(length3(v)); }

Rgb primitiveTypeColor(const Optional<uint64_t>& type) {
    if (!type) {
        return Rgb{1, 0, 0, 0};
    }
    // The identifier is unsigned; the cast lets a value with all bits set match the case -1, which
    // shares its red with a missing type.
    switch (int64_t(*type)) {
    case -1: return Rgb{1, 0, 0, 0};
    case 0: return Rgb{0, 1, 0, 0};
    case 1: return Rgb{0, 0, 1, 0};
    case 2: return Rgb{1, 1, 0, 0};
    case 3: return Rgb{1, 0, 1, 0};
    case 4: return Rgb{0, 1, 1, 0};
    default: return grey(0.5f);
    }
}

// The byte hash of the name as stored: two bytes per UTF-16 unit, least
// significant first, up to the first zero unit.
uint64_t materialNameHash(const String& name) {
    // The hash reads the characters as raw bytes, so another byte order would give the same name
    // another colour.
    static_assert(std::endian::native == std::endian::little, "UTF-16 units are hashed as stored");
    int32_t units = 0;
    while (units < name.length() && name[units] != 0) {
        ++units;
    }
    // The length is in bytes: a name of 6 units hashes 12 bytes.
    return fxHash(name.text(), size_t(units) * sizeof(char16_t));
}

// The view position minus the point, subtracted in double precision.
Float4 towardsView(const IShadeContext& context) {
    // At coordinates around 10,000,000 neighbouring floats are 1 apart, so subtracting after a
    // conversion to float would lose small distances.
    const PrecisePos view = context.getViewPosition();
    const PrecisePos at = context.getPosition(false);
    return Float4(float(view.x - at.x), float(view.y - at.y), float(view.z - at.z), 0.0f);
}

// The shading normal carried by the transposed inverse of the object
// transform's linear part.
Float4 objectSpaceNormal(const IShadeContext& context) {
    const Float4 n = context.getNormal(1);
    const Matrix33 linear = linearPart(context.getObjectTransform());
    const Matrix33 adjugate = linear.adjugate();
    const float determinant = linear.determinant();
    Float4 m;
    for (int j = 0; j < 3; ++j) {
        float sum = 0.0f;
        for (int i = 0; i < 3; ++i) {
            // The adjugate over the determinant is the inverse, and summing over its rows applies
            // the transpose. This keeps a normal perpendicular to its surface under uneven
            // scaling, which the plain matrix would not.
            sum += n[i] * (adjugate.at(i, j) / determinant);
        }
        m.set(j, sum);
    }
    m = normalised(m);
    // Flipping one component leaves the length at 1, so this can follow the normalisation.
    m.set(2, -m[2]);
    return m;
}

} // namespace

// If the low three bytes of the hash are FF, 80 and 00, the colour is (1, 0.502, 0).
Rgb identifierColor(uint64_t value) {
    const uint64_t h = fxHash(value);
    return Rgb{float(h & 0xFF) / 255.0f, float((h >> 8) & 0xFF) / 255.0f, float((h >> 16) & 0xFF) / 255.0f, 0.0f};
}

// The property name is hashed once here, so that shading a point needs no string work.
DebugMapEvaluator::DebugMapEvaluator(const DebugMapSettings& settings)
    : m_mode(settings.mode), m_uvwChannel(settings.uvwChannel),
      m_wireColorHash(hashUserPropertyName(kWireColorProperty)) {}

Rgb DebugMapEvaluator::color(const IShadeContext& context) const {
    if (context.getContextType() != IShadeContext::kSurfaceHit) {
        return Rgb{};
    }
    const int32_t channel = m_uvwChannel;
    switch (m_mode) {
    case DebugMode::PrimitiveType: return primitiveTypeColor(context.getIdentifier(8));
    case DebugMode::MeshComponent: {
        const Optional<uint64_t> component = context.getIdentifier(2);
        return component ? identifierColor(*component) : Rgb{1, 0, 0, 0};
    }
    case DebugMode::MaterialId: return identifierColor(materialNameHash(context.getMaterialName()));
    // A missing identifier is hashed as 0 and looks like identifier 0, whereas a missing mesh
    // component shows plain red.
    case DebugMode::PrimitiveId: return identifierColor(context.getIdentifier(0).valueOr(0));
    case DebugMode::SourceNode: return identifierColor(context.getSourceNode().words[0]);
    case DebugMode::DUvw: return fromVector(context.getDUvw(channel));
    case DebugMode::AbsDUvw: return grey(length3(context.getDUvw(channel)));
    case DebugMode::PixelToWorld: {
        const float p = context.getPixelToWorld(NONE, 3.0f);
        // Shows one size at three scales, so that both small and large values stay readable: a
        // size of 19 gives red 19, green 0.19 and blue about 1.
        return Rgb{p, p * 0.01f, std::log(p + 1.0f) * 0.33380818f, 0.0f};
    }
    case DebugMode::WorldPosition: return fromVector(context.getPosition(false).toPos());
    case DebugMode::ShadingNormal: return remapped(context.getNormal(1));
    case DebugMode::GeometryNormal: return remapped(context.getNormal(0));
    case DebugMode::DotProductShading: {
        const Float4 d = towardsView(context);
        // Dividing by the length leaves the cosine of the angle to the view direction; the
        // absolute value shades both sides alike.
        return grey(std::fabs(dot3(context.getNormal(1), d) / length3(d)));
    }
    case DebugMode::ZDepth: return grey(length3(towardsView(context)));
    case DebugMode::BacksideHit: return grey(context.isBacksideHit() ? 1.0f : 0.0f);
    case DebugMode::Tangent: {
        const Matrix33 base = context.getBumpBase(channel);
        // Takes the first column of the bump base as the tangent.
        return fromVector(normalised(Float4(base.at(0, 0), base.at(1, 0), base.at(2, 0), 0.0f)));
    }
    case DebugMode::ObjectSpaceNormal: return remapped(objectSpaceNormal(context));
    case DebugMode::ObjectGradient: {
        const Pos v = context.getContextUvw();
        // The first and third coordinates run backwards: (0.25, 0.5, 1) shows as (0.75, 0.5, 0).
        return Rgb{1.0f - v[0], v[1], 1.0f - v[2], 0.0f};
    }
    case DebugMode::WireColor: {
        return findUserPropertyColor(context, m_wireColorHash).valueOr(Rgb{});
    }
    case DebugMode::Uvw: return fromVector(context.getUvw(channel));
    case DebugMode::SubPrimitiveId: return identifierColor(context.getIdentifier(1).valueOr(0));
    // A missing type is hashed as all bits set, which keeps it apart from type 0.
    case DebugMode::MaterialType: return identifierColor(context.getIdentifier(7).valueOr(~uint64_t(0)));
    case DebugMode::CircleOfConfusion: return grey(context.getCircleOfConfusion());
    }
    // Each case above returns, so only a value that matches none of them gets here.
    Detail::throwStopException("Tintwork/maps/DebugMap", 267);
}

RgbAlpha DebugMapEvaluator::evalColor(const IShadeContext& context, MapCache*) const {
    const Rgb c = color(context);
    return RgbAlpha{c.r, c.g, c.b, 1.0f};
}

MonoAlpha DebugMapEvaluator::evalMono(const IShadeContext& context, MapCache*) const {
    const Rgb c = color(context);
    return MonoAlpha{monoOf(c.r, c.g, c.b), 1.0f};
}

} // namespace Norix
