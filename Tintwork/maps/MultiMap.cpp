/*
 * Chooses one of several slots from a 64-bit hash and turns that slot's answer into a varied
 * colour or mono value. The constructor decides once whether the choice is weighted; after that
 * hashAt gives the hash, chooseSlot the index, and evaluate asks the slot, mixes in the average
 * and applies the variation. Every random amount is drawn from the same hash with a different
 * constant, so points that share a hash share slot, mix and variation. Bump and slope moments take
 * only the first two steps and then go straight to the chosen slot.
 */
#include "Tintwork/maps/MultiMap.h"

#include <algorithm>
#include <cmath>

#include "NorixLib/geometry/Float4.h"
#include "Tintwork/SkyMap/Clouds/CloudsDensity.h"
#include "Tintwork/UvOverridingShadeContexts.h"
#include "Tintwork/maps/HsvToRgb.h"

namespace Norix {
namespace {

// The third words of the five draws from one hash.
constexpr uint32_t kSlotDraw = 0x13371337u;
constexpr uint32_t kMixDraw = 0x0B123458u;
constexpr uint32_t kHueDraw = 0xDEADBEEFu;
constexpr uint32_t kSaturationDraw = 0xACAB1337u;
constexpr uint32_t kGammaDraw = 0x3845ACEFu;

// Amounts up to this count as off, which skips their draws and, for mixing, the evaluation of all
// the other slots.
constexpr float kSwitchedOn = 1e-6f;

// The two halves of a hash, the words of its draws.
struct HashWords {
    uint32_t lo;
    uint32_t hi;
    explicit HashWords(uint64_t hash) : lo(uint32_t(hash)), hi(uint32_t(hash >> 32)) {}
    float draw(uint32_t constant) const { return multiMapUnitRandom(lo, hi, constant); }
};

// Weighted sums of either result kind, on every lane.
void addWeighted(RgbAlpha& sum, const RgbAlpha& x, float w) {
    sum.r += w * x.r;
    sum.g += w * x.g;
    sum.b += w * x.b;
    sum.a += w * x.a;
}
void addWeighted(MonoAlpha& sum, const MonoAlpha& x, float w) {
    sum.value += w * x.value;
    sum.alpha += w * x.alpha;
}
RgbAlpha scaled(const RgbAlpha& x, float k) { return RgbAlpha{x.r * k, x.g * k, x.b * k, x.a * k}; }
MonoAlpha scaled(const MonoAlpha& x, float k) { return MonoAlpha{x.value * k, x.alpha * k}; }
RgbAlpha divided(const RgbAlpha& x, float d) { return RgbAlpha{x.r / d, x.g / d, x.b / d, x.a / d}; }
MonoAlpha divided(const MonoAlpha& x, float d) { return MonoAlpha{x.value / d, x.alpha / d}; }

// The gamma draw's exponent 1 / t, or nothing when gamma is off.
float gammaExponent(const HashWords& words, float gamma) {
    // Here the constant is the second word and the high half the third, unlike HashWords::draw;
    // changing the order would give other numbers for the same hash.
    const float o = multiMapUnitRandom(words.lo, kGammaDraw, words.hi) + 1.0f;
    // A draw d below one half gives the exponent 1 + 20 * d * gamma, which darkens values between
    // 0 and 1; from one half up it gives 1 / (1 + (40 * d - 20) * gamma), which brightens them.
    // With gamma 0.5, d = 0.25 gives 3.5 and d = 0.75 gives 1/6.
    const float t = o >= 1.5f ? ((o - 1.0f) * 40.0f - 20.0f) * gamma + 1.0f : 1.0f / ((o - 1.0f) * 20.0f * gamma + 1.0f);
    return 1.0f / t;
}

} // namespace

float multiMapUnitRandom(uint32_t a, uint32_t b, uint32_t c) {
    constexpr float kMantissaUnit = 1.0f / 8388608.0f; // 2^-23
    // The 23 bits left by the shift fit a float exactly, so nothing rounds up to 1; the largest
    // result is 8388607 / 8388608.
    return float(jenkinsMix(a, b, c) >> 9) * kMantissaUnit;
}

uint64_t multiMapPreviewHash(float value) {
    constexpr float kTwo63 = 9223372036854775808.0f;
    constexpr float kTwo64 = 18446744073709551616.0f;
    // NaN fails every comparison below and would reach the integer cast, whose result is then
    // undefined, so it has to be caught first.
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= kTwo63) {
        if (value >= kTwo64) {
            return ~uint64_t(0);
        }
        // The value is too large for a signed cast, so 2^63 is taken off before it and put back as
        // the top bit.
        return uint64_t(int64_t(value - kTwo63)) | (uint64_t(1) << 63);
    }
    if (value <= -kTwo63) {
        return uint64_t(1) << 63; // the most negative 64-bit value
    }
    // A fraction is dropped toward zero, so 2.7 gives 2 and -0.5 gives 0, while -1.5 gives -1,
    // which wraps to 2^64 - 1.
    return uint64_t(int64_t(value));
}

// The mix amount becomes a range from which each hash draws its own pull: 0.25 gives 0 to 0.5,
// 0.75 gives 0.5 to 1, and the ends 0 and 1 leave no spread at all.
MultiMapEvaluator::MultiMapEvaluator(const MultiMapSettings& settings, Array<Slot> slots)
    : m_randomization(settings.randomization), m_slots(slots.size()),
      m_mixLow(std::max(0.0f, 2.0f * settings.mixAmount - 1.0f)),
      m_mixHigh(std::min(1.0f, 2.0f * settings.mixAmount)), m_hueRandomization(settings.hueRandomization),
      m_saturationRandomization(settings.saturationRandomization),
      m_gammaRandomization(settings.gammaRandomization), m_blurMultiplier(settings.blurMultiplier) {
    const int32_t n = slots.size();
    for (int32_t i = 0; i < n; ++i) {
        // Only the map is moved out; the frequency stays in the slot for the loop below.
        m_slots[i] = std::move(slots[i].map);
    }
    // Without hashing the frequencies are ignored and the choice stays hash modulo count.
    if (n == 0 || !m_randomization.isHashingActive()) {
        return;
    }
    Array<float> frequencies(n), sums(n);
    bool allEqual = true;
    float sum = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        frequencies[i] = slots[i].frequency;
        sum += frequencies[i];
        sums[i] = sum;
        allEqual = allEqual && (i == 0 || std::fabs(frequencies[i] - frequencies[i - 1]) <= 1e-6f);
    }
    // Equal frequencies, even all zero, keep the cheaper uniform choice. The total must be
    // positive because evaluate divides by it and chooseSlot scales its draw by it.
    if (!allEqual && sums[n - 1] > 0.0f) {
        m_frequencies = std::move(frequencies);
        m_runningSums = std::move(sums);
        m_weighted = true;
    }
}

int32_t MultiMapEvaluator::chooseSlot(uint64_t hash) const {
    const int32_t n = m_slots.size();
    if (n == 0) {
        return 0;
    }
    if (!m_weighted) {
        // On a preview the hash is u times the count, so with four slots u = 0.6 gives 2.4, then
        // 2, and the swatch shows the slots as equal bands in order.
        return int32_t(hash % uint64_t(n));
    }
    // With frequencies 1, 2, 1 the running sums are 1, 3, 4; a draw of 0.5 gives r = 2 and so slot
    // 1.
    const float r = HashWords(hash).draw(kSlotDraw) * m_runningSums[n - 1];
    // The first running sum above r, by bisection as over a non-decreasing
    // sequence; the last slot when none is.
    int32_t low = 0, high = n;
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        // Equality moves on to the next slot, so a slot of frequency 0, whose sum repeats the one
        // before it, is passed over.
        if (r >= m_runningSums[middle]) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return std::min(low, n - 1);
}

uint64_t MultiMapEvaluator::hashAt(const IShadeContext& context) const {
    if (context.isUvwOnly()) {
        return multiMapPreviewHash(float(m_slots.size()) * context.getUvw(0)[0]);
    }
    return m_randomization.getHash(context).valueOr(uint64_t(0));
}

// The chosen slot's answer, pulled toward the slots' weighted average, then
// varied by `vary` (colour or mono specific); every slot is asked through
// the blurring context when blurring is on.
template <class Result, class Ask, class Vary>
Result MultiMapEvaluator::evaluate(const IShadeContext& context, MapCache* cache, Ask ask, Vary vary) const {
    // Hash and slot are fixed from the original context, so blurring cannot change which slot a
    // point gets.
    const uint64_t hash = hashAt(context);
    const HashWords words(hash);
    const int32_t chosen = chooseSlot(hash);
    const auto combine = [&](const IShadeContext& slotContext, MapCache* slotCache) {
        Result c = ask(m_slots[chosen], slotContext, slotCache);
        // The upper end decides alone, since the lower end is never above it.
        if (m_mixHigh > kSwitchedOn) {
            const int32_t n = m_slots.size();
            Result average{};
            for (int32_t i = 0; i < n; ++i) {
                const float w = m_weighted ? m_frequencies[i] : 1.0f;
                // The chosen slot's answer is reused, so no slot is asked twice.
                addWeighted(average, i == chosen ? c : ask(m_slots[i], slotContext, slotCache), w);
            }
            average = divided(average, m_weighted ? m_runningSums[n - 1] : float(n));
            const float t = words.draw(kMixDraw);
            // With a mix amount of 0.75 and t = 0.5, m is 0.75: a quarter of the chosen slot plus
            // three quarters of the average.
            const float m = (1.0f - t) * m_mixLow + t * m_mixHigh;
            Result pulled = scaled(c, 1.0f - m);
            addWeighted(pulled, average, m);
            c = pulled;
        }
        return vary(c, words);
    };
    if (m_blurMultiplier != 1.0f) {
        const BlurringShadeContext blurred(context, m_blurMultiplier);
        // Answers for the changed footprint go into a local cache and stay apart from those the
        // caller holds for the original context.
        MapCache own{};
        return combine(blurred, &own);
    }
    return combine(context, cache);
}

RgbAlpha MultiMapEvaluator::evalColor(const IShadeContext& context, MapCache* cache) const {
    // This test must come before evaluate, because chooseSlot answers 0 for an empty list and that
    // is no valid index.
    if (m_slots.size() == 0) {
        return RgbAlpha{};
    }
    const auto ask = [](const ColorOrMapEvaluator& slot, const IShadeContext& c, MapCache* m) {
        return slot.color(c, m);
    };
    const auto vary = [this](RgbAlpha c, const HashWords& words) {
        if (m_hueRandomization + m_saturationRandomization > kSwitchedOn) {
            // The shift is symmetric about zero, in degrees: an amount of 0.5 allows up to 90
            // either way, and a draw of 0.75 gives 45.
            const float dh = (2.0f * words.draw(kHueDraw) - 1.0f) * 180.0f * m_hueRandomization;
            float ds = (2.0f * words.draw(kSaturationDraw) - 1.0f) * m_saturationRandomization;
            const Hsv hsv = rgbToHsv(c.r, c.g, c.b);
            // Black and near-grey colours have no meaningful hue, and added saturation would tint
            // them. The negated test also catches a NaN saturation.
            if (hsv.v == 0.0f || !(hsv.s > 1e-4f)) {
                ds = 0.0f;
            }
            const Rgb varied = hsvToRgb(hsv.h + dh, std::max(0.0f, hsv.s + ds), hsv.v);
            // The slot's alpha is replaced by 1 once hue or saturation varies.
            c = RgbAlpha{varied.r, varied.g, varied.b, 1.0f};
        }
        // Gamma comes after the hue and saturation step and works on its result, on all four lanes
        // including alpha.
        if (m_gammaRandomization > kSwitchedOn) {
            const Float4 raised =
                powApprox(Float4(c.r, c.g, c.b, c.a), Float4(gammaExponent(words, m_gammaRandomization)));
            c = RgbAlpha{raised[0], raised[1], raised[2], raised[3]};
        }
        // Only alpha is held to [0, 1]; the colour lanes may stay above 1.
        c.a = std::clamp(c.a, 0.0f, 1.0f);
        return c;
    };
    return evaluate<RgbAlpha>(context, cache, ask, vary);
}

MonoAlpha MultiMapEvaluator::evalMono(const IShadeContext& context, MapCache* cache) const {
    if (m_slots.size() == 0) {
        return MonoAlpha{0.0f, 1.0f};
    }
    const auto ask = [](const ColorOrMapEvaluator& slot, const IShadeContext& c, MapCache* m) {
        return slot.mono(c, m);
    };
    const auto vary = [this](MonoAlpha v, const HashWords& words) {
        if (m_gammaRandomization > kSwitchedOn) {
            v.value = powApprox(Float4(v.value), Float4(gammaExponent(words, m_gammaRandomization)))[0];
        }
        // The alpha is 1 whatever the slot gave, as in the answer for an empty list.
        return MonoAlpha{v.value, 1.0f};
    };
    return evaluate<MonoAlpha>(context, cache, ask, vary);
}

Dir MultiMapEvaluator::evalBump(const IShadeContext& context, MapCache* cache) const {
    if (m_slots.size() == 0) {
        return Dir();
    }
    // A single slot answers with the caller's own context and cache: mixing, blurring and gamma do
    // not touch the bump.
    return m_slots[chooseSlot(hashAt(context))].bump(context, cache);
}

NormalFilteringData MultiMapEvaluator::evalSlopeMoments(const IShadeContext& context, MapCache* cache) const {
    if (m_slots.size() == 0) {
        return NormalFilteringData{};
    }
    return m_slots[chooseSlot(hashAt(context))].slopeMoments(context, cache);
}

} // namespace Norix
