#pragma once
// Which one or two integer samples of a sampled sequence (animation frames,
// numbered files) stand for a fractional position, and how much of the second
// one is blended in. A plain value of four 32-bit fields. In state
// Interpolated, firstSample < secondSample and 1e-6 < amount < 0.999999.

#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Optional.h"

namespace Norix {

class NORIX_API SampleInterpolation {
public:
    enum class State : int32_t { Invalid = 0, SingleSample = 1, Interpolated = 2 };
    /// Out-of-range policy of calculate for samples 0 .. count - 1.
    enum class Mode : int32_t { Loop = 0, PingPong = 1, Clamp = 2, Strict = 3 };

    SampleInterpolation() noexcept = default;
    explicit SampleInterpolation(int sample) noexcept;
    /// Normalises: equal samples or a tiny amount give the first sample, an
    /// amount near 1 the second, reversed samples are swapped.
    SampleInterpolation(int first, int second, float amount) noexcept;
    explicit SampleInterpolation(float position) noexcept;

    bool isValid() const noexcept { return m_state != State::Invalid; }
    bool isInterpolated() const noexcept { return m_state == State::Interpolated; }
    State state() const noexcept { return m_state; }
    Optional<int> firstSample() const noexcept;
    Optional<int> secondSample() const noexcept;
    float interpolationAmount() const noexcept;
    Optional<float> floatValue() const;
    uint64_t getHash() const;
    bool operator==(const SampleInterpolation& other) const noexcept;

    /// The samples for `position` in a sequence of `count` samples. Loop and
    /// PingPong with count <= 0 have no samples: the result is invalid.
    static SampleInterpolation calculate(float position, int count, Mode mode);
    /// (x - offset) / step; 0 when step is 0, infinite or NaN.
    static float calculateSubSampleIndex(float x, float step, float offset) noexcept;
    SampleInterpolation shifted(int n) const;
    /// State becomes SingleSample; nothing else changes.
    void snapToFirstFrame() noexcept { m_state = State::SingleSample; }

    /// The stored fields as they are (serialisation reads and writes them).
    struct Raw {
        State state;
        int32_t firstSample;
        int32_t secondSample;
        float interpolationAmount;
    };
    Raw raw() const noexcept { return {m_state, m_first, m_second, m_amount}; }
    static SampleInterpolation fromRaw(const Raw& raw) noexcept;

private:
    State m_state = State::Invalid;
    int32_t m_first = 0;
    int32_t m_second = 0;
    float m_amount = 0.0f;
};

} // namespace Norix
