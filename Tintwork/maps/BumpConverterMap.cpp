/*
 * Makes a bump vector out of a scalar map by sampling it on both sides of the point along three
 * axes. finiteDifferenceBump sets offsets on a BumpConverterShadeContext, evaluates the source
 * through it, negates the offsets and evaluates again. The overridden getters add those offsets to
 * what the wrapped context answers, so the source needs no knowledge of the shift. mapperBump and
 * the converter's evalBump both end in this one function.
 */
#include "Tintwork/maps/BumpConverterMap.h"

#include <algorithm>
#include <cmath>

namespace Norix {

void BumpConverterShadeContext::negateOffsets() {
    uvwOffset = -uvwOffset;
    positionOffset = -positionOffset;
    rayDirectionOffset = -rayDirectionOffset;
    screenOffset = Vector2{-screenOffset.x, -screenOffset.y};
}

IShadeContext::Ray BumpConverterShadeContext::getRay() const {
    Ray ray = wrapped().getRay();
    // Adding the offset changes the length, so the direction is normalised again.
    const Float4 d = ray.direction + rayDirectionOffset;
    ray.direction = Dir(d / Float4(length3(d)));
    return ray;
}

PrecisePos BumpConverterShadeContext::getPosition(bool objectSpace) const {
    PrecisePos p = wrapped().getPosition(objectSpace);
    // The offset is kept in world space. For object space only the linear part of the transform
    // applies, since a difference between two points must not pick up the translation.
    const Float4 offset =
        objectSpace ? Float4(linearPart(wrapped().getObjectTransform()).transform(positionOffset)) : positionOffset;
    p.x += double(offset[0]);
    p.y += double(offset[1]);
    p.z += double(offset[2]);
    return p;
}

Pos BumpConverterShadeContext::getUvw(int32_t channel) const {
    return Pos(wrapped().getUvw(channel) + uvwOffset);
}

Dir BumpConverterShadeContext::getDUvw(int32_t) const {
    return Dir(withW(abs(uvwOffset), 0.0f));
}

Vector2 BumpConverterShadeContext::unprojectPoint(const Optional<PrecisePos>& position, UnprojectPoint mode) const {
    const Vector2 p = wrapped().unprojectPoint(position, mode);
    return Vector2{p.x + screenOffset.x, p.y + screenOffset.y};
}

Dir finiteDifferenceBump(const IShadeContext& context, const IMapEvaluator& source, int32_t channel,
                         float multiplier, float blurring, const UvMapperEvaluation* mapper, float divisor) {
    const float e = context.getPixelToWorld(NONE, 1.0f) * blurring;
    Float4 step = context.getDUvw(channel) * Float4(e);
    // Without a uvw footprint the steps would all be zero and leave nothing to divide by, so a
    // small fixed share of e is used on each axis: for e = 0.5 the step is -0.01.
    if (step[0] == 0.0f && step[1] == 0.0f && step[2] == 0.0f) {
        step = Float4(-0.02f * e);
    }
    Float4 divisorStep = step;
    if (mapper != nullptr) {
        divisorStep = mapper->computeDUvw(context) / Float4(divisor);
    }
    // After transposing, the rows are the three axes of the bump base. The first two are brought
    // to unit length, while the third is used as it comes.
    const Matrix33 frame = context.getBumpBase(channel).transposed();
    const Float4 axes[3] = {frame.rows[0] / Float4(length3(frame.rows[0])),
                            frame.rows[1] / Float4(length3(frame.rows[1])), frame.rows[2]};
    // Axes whose divisor is tiny beside the largest one are skipped, as dividing by it would blow
    // up the difference. For steps (0.01, 0.02, 0) the threshold is 0.00002 and the third axis
    // drops out.
    const float threshold = 0.001f * std::max(std::max(divisorStep[0], divisorStep[1]), divisorStep[2]);

    Float4 gradient;
    BumpConverterShadeContext shifted(context);
    for (int i = 0; i < 3; ++i) {
        const float t = divisorStep[i];
        if (!(std::fabs(t) > threshold)) {
            continue;
        }
        Float4 uvw, ray;
        uvw.set(i, step[i]);
        ray.set(i, 0.001f * blurring);
        shifted.uvwOffset = uvw;
        shifted.positionOffset = Float4(e) * axes[i];
        shifted.rayDirectionOffset = ray;
        shifted.screenOffset = Vector2{i == 0 ? blurring : 0.0f, i == 1 ? blurring : 0.0f};
        // Neither sample uses the caller's cache, whose results belong to the unshifted point. The
        // second gets a new empty cache for each axis.
        const float plus = source.evalMono(shifted, nullptr).value;
        shifted.negateOffsets();
        MapCache fresh{};
        const float minus = source.evalMono(shifted, &fresh).value;
        // The order is minus less plus, so the vector points towards falling values: 0.2 on the
        // minus side and 0.6 on the plus side with t = 0.1 add -4 along the axis.
        gradient = gradient + Float4((minus - plus) / t) * axes[i];
    }
    return Dir(Float4(0.01f * multiplier) * gradient);
}

Dir mapperBump(const IShadeContext& context, const IMapEvaluator& source, const UvMapperEvaluation& mapper,
               float strength, float divisor) {
    return finiteDifferenceBump(context, source, mapper.uvwMapChannel, strength, 1.0f, &mapper, divisor);
}

Optional<MapConstant> BumpConverterEvaluator::constant() const {
    if (m_source.map() != nullptr) {
        return NONE;
    }
    return MapConstant{m_source.constantColor(), m_source.constantMono()};
}

RgbAlpha BumpConverterEvaluator::evalColor(const IShadeContext& context, MapCache* cache) const {
    return m_source.color(context, cache);
}

MonoAlpha BumpConverterEvaluator::evalMono(const IShadeContext& context, MapCache* cache) const {
    return m_source.mono(context, cache);
}

Dir BumpConverterEvaluator::evalBump(const IShadeContext& context, MapCache*) const {
    // Passing itself as the source makes each sample go through evalMono and on to m_source. The
    // caller's cache is left unused.
    return finiteDifferenceBump(context, *this, m_channel, m_multiplier, m_blurring, nullptr, 1.0f);
}

} // namespace Norix
