/*
 * Turns a fractional position into one sample or a blend of two. calculate() splits the position
 * into a floor and a fraction, maps the neighbouring indices through mapIndex() under the chosen
 * mode, and hands them to the three-argument constructor, which brings them into a normal form.
 * Accessors, comparison and hash go by m_state, because a SingleSample value may still carry a
 * stale second sample and amount.
 */
#include "NorixLib/utility/SampleInterpolation.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "NorixLib/base/StopException.h"

namespace Norix {

namespace {

constexpr float kLow = 1e-6f;
constexpr float kHigh = 0.999999f;

// Conversion truncates toward zero, so a negative value with a fraction needs one less: -1.5 gives
// -1 and then -2, while -2.0 stays -2. x must fit int32_t.
int32_t floorToInt(double x) {
    const int32_t t = int32_t(x);
    return (x < 0 && double(t) != x) ? t - 1 : t;
}

uint64_t fnv4(uint32_t v) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (int i = 0; i < 4; ++i) {
        h ^= (v >> (8 * i)) & 0xFF;
        h *= 0x100000001b3ull;
    }
    return h;
}

uint64_t combine(uint64_t seed, uint64_t x) { return seed ^ (x + 0x9e3779b9u + (seed << 6) + (seed >> 2)); }

/// The sample of `index` under the mode, or nothing.
Optional<int> mapIndex(int index, int count, SampleInterpolation::Mode mode) {
    switch (mode) {
    case SampleInterpolation::Mode::Loop: {
        if (count <= 0) {
            return NONE;
        }
        // Floor division wraps negatives too: index -1 with count 4 gives -1 - 4 * -1 = 3. The
        // product is formed in 64 bits.
        int r = int(int64_t(index) - int64_t(count) * int64_t(std::floor(double(index) / double(count))));
        if (r < 0) {
            r += count;
        }
        return r;
    }
    case SampleInterpolation::Mode::PingPong: {
        if (count <= 0) {
            return NONE;
        }
        const int64_t a = std::llabs(int64_t(index));
        const int64_t q = a / count;
        const int64_t r = a % count;
        // Odd passes run backwards and the turning sample repeats: with count 4, indices 3 and 4
        // both give 3 and index 5 gives 2. Negative indices mirror around 0, so -1 gives 1.
        return int(q % 2 == 0 ? r : count - r - 1);
    }
    case SampleInterpolation::Mode::Clamp: {
        // An empty sequence still yields sample 0 here, unlike the other modes, which return NONE
        // for it.
        const int c = std::min(index, count - 1);
        return c < 1 ? 0 : c;
    }
    case SampleInterpolation::Mode::Strict:
        if (index >= 0 && index < count) {
            return index;
        }
        return NONE;
    }
    NORIX_STOP();
}

} // namespace

SampleInterpolation::SampleInterpolation(int sample) noexcept
    : m_state(State::SingleSample), m_first(sample), m_second(sample) {}

SampleInterpolation::SampleInterpolation(int first, int second, float amount) noexcept
    : m_state(State::Interpolated), m_first(first), m_second(second), m_amount(amount) {
    // The negated test also sends a NaN amount to the first sample.
    if (first == second || !(amount > kLow)) {
        m_state = State::SingleSample;
    } else if (amount >= kHigh) {
        m_first = second;
        m_state = State::SingleSample;
    } else if (second < first) {
        // The amount weighs the second sample, so a swap has to complement it: (5, 2, 0.25)
        // becomes (2, 5, 0.75).
        m_first = second;
        m_second = first;
        m_amount = 1.0f - amount;
    }
}

SampleInterpolation::SampleInterpolation(float position) noexcept
    : SampleInterpolation(floorToInt(position), floorToInt(position) + 1,
                          position - float(floorToInt(position))) {}

Optional<int> SampleInterpolation::firstSample() const noexcept {
    return m_state != State::Invalid ? Optional<int>(m_first) : Optional<int>();
}
Optional<int> SampleInterpolation::secondSample() const noexcept {
    return m_state == State::Interpolated ? Optional<int>(m_second) : Optional<int>();
}
float SampleInterpolation::interpolationAmount() const noexcept {
    return m_state == State::Interpolated ? m_amount : 0.0f;
}

Optional<float> SampleInterpolation::floatValue() const {
    switch (m_state) {
    case State::Invalid: return NONE;
    case State::SingleSample: return float(m_first);
    case State::Interpolated: return (1.0f - m_amount) * float(m_first) + m_amount * float(m_second);
    }
    NORIX_STOP();
}

uint64_t SampleInterpolation::getHash() const {
    switch (m_state) {
    case State::Invalid: return 0;
    case State::SingleSample: return fnv4(uint32_t(m_first));
    case State::Interpolated: {
        uint32_t bits = 0;
        if (m_amount != 0.0f) {
            std::memcpy(&bits, &m_amount, 4);
        }
        return combine(combine(fnv4(uint32_t(m_first)), fnv4(uint32_t(m_second))), fnv4(bits));
    }
    }
    NORIX_STOP();
}

bool SampleInterpolation::operator==(const SampleInterpolation& other) const noexcept {
    return firstSample() == other.firstSample() && secondSample() == other.secondSample() &&
           std::fabs(interpolationAmount() - other.interpolationAmount()) <= 1e-4f;
}

SampleInterpolation SampleInterpolation::calculate(float position, int count, Mode mode) {
    const int32_t d = floorToInt(position);
    float frac = position - float(d);
    int index = d;
    if (!(frac >= kLow)) {
        frac = 0.0f;
    } else if (frac > kHigh) {
        index = d + 1;
        frac = 0.0f;
    }
    const Optional<int> s1 = mapIndex(index, count, mode);
    if (!s1) {
        return SampleInterpolation();
    }
    if (frac != 0.0f) {
        // Only Strict can fail here, at the last sample, and the result is then that sample alone.
        // In Loop the wrap gives a reversed pair: position 9.25 of 10 maps to 9 and 0, stored as 0
        // and 9 with amount 0.75.
        if (const Optional<int> s2 = mapIndex(index + 1, count, mode)) {
            return SampleInterpolation(*s1, *s2, frac);
        }
    }
    return SampleInterpolation(*s1);
}

float SampleInterpolation::calculateSubSampleIndex(float x, float step, float offset) noexcept {
    if (step == 0.0f || !std::isfinite(step)) {
        return 0.0f;
    }
    return (x - offset) / step;
}

SampleInterpolation SampleInterpolation::shifted(int n) const {
    switch (m_state) {
    case State::Invalid: return SampleInterpolation();
    case State::SingleSample: return SampleInterpolation(m_first + n);
    case State::Interpolated: return SampleInterpolation(m_first + n, m_second + n, m_amount);
    }
    NORIX_STOP();
}

SampleInterpolation SampleInterpolation::fromRaw(const Raw& raw) noexcept {
    SampleInterpolation value;
    // Copied without the constructor's normalising, so what raw() gave comes back unchanged, stale
    // fields included.
    value.m_state = raw.state;
    value.m_first = raw.firstSample;
    value.m_second = raw.secondSample;
    value.m_amount = raw.interpolationAmount;
    return value;
}

} // namespace Norix
