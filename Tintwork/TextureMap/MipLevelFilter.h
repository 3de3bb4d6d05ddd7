#pragma once
// The filter that makes one mip-map level from the one before: every
// destination pixel is a weighted sum over 3 x 3 source taps whose weights
// follow from how the source extent relates to the destination's (an odd
// source either rounded up, w = 2W - 1, or down, w = 2W + 1; an even one
// averages two taps). Components are accumulated in single precision, alpha
// like a colour, and stored back by each format's codec. Built with
// -ffp-contract=off so that the stored bytes do not depend on the compiler's
// choice of fused operations.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Tintwork/TextureMap/ImageTexture.h"

namespace Norix::Detail {

/// The three taps of one destination index along one axis.
struct AxisTaps {
    int32_t tap[3];
    float weight[3];
};

inline AxisTaps axisTaps(int32_t i, int32_t destination, int32_t source, bool roundUp, bool roundDown) {
    AxisTaps t;
    const float inverse = 1.0f / float(source);
    int32_t centre = 2 * i;
    if (roundUp) {
        t.weight[0] = float(destination - i - 1) * inverse;
        t.weight[1] = float(destination) * inverse;
        t.weight[2] = float(i) * inverse;
    } else if (roundDown) {
        t.weight[0] = float(destination - i) * inverse;
        t.weight[1] = float(destination) * inverse;
        t.weight[2] = float(i + 1) * inverse;
        centre = 2 * i + 1;
    } else {
        t.weight[0] = 0.0f;
        t.weight[1] = 0.5f;
        t.weight[2] = 0.5f;
    }
    for (int k = 0; k < 3; ++k) {
        t.tap[k] = std::clamp(centre - 1 + k, 0, source - 1);
    }
    return t;
}

template <class T>
T loadComponent(const uint8_t* p, int i) {
    T v;
    std::memcpy(&v, p + i * int(sizeof(T)), sizeof(T));
    return v;
}
template <class T>
void storeComponent(uint8_t* p, int i, T v) {
    std::memcpy(p + i * int(sizeof(T)), &v, sizeof(T));
}

enum class Rounding { HalfToEven, HalfAwayFromZero };

/// Integer components (8 or 16 bits), rounded to the nearest value on store.
template <class T, int N, Rounding R>
struct IntegerCodec {
    static constexpr int kComponents = N;
    static constexpr int kBytes = N * int(sizeof(T));
    static void decode(const uint8_t* p, float* out) {
        for (int i = 0; i < N; ++i) out[i] = float(loadComponent<T>(p, i));
    }
    static void encode(const float* in, uint8_t* p) {
        constexpr float kMax = float(T(~T(0)));
        for (int i = 0; i < N; ++i) {
            const float r = R == Rounding::HalfToEven ? std::nearbyint(in[i]) : std::round(in[i]);
            // The weights sum to one, so only rounding can step outside the range.
            storeComponent<T>(p, i, T(std::clamp(r, 0.0f, kMax)));
        }
    }
};

/// Float components stored as summed; a fourth (alpha) one clamped to [0, 1].
template <int N, bool ClampLast>
struct FloatCodec {
    static constexpr int kComponents = N;
    static constexpr int kBytes = N * 4;
    static void decode(const uint8_t* p, float* out) { std::memcpy(out, p, kBytes); }
    static void encode(const float* in, uint8_t* p) {
        float v[N];
        std::memcpy(v, in, kBytes);
        if constexpr (ClampLast) {
            v[N - 1] = std::clamp(v[N - 1], 0.0f, 1.0f);
        }
        std::memcpy(p, v, kBytes);
    }
};

/// (mantissa + 0.5) * 2^(exponent - 136), 0 for a zero exponent byte.
inline float decodeExponent(uint8_t mantissa, uint8_t exponent) {
    return exponent == 0 ? 0.0f : (float(mantissa) + 0.5f) * std::ldexp(1.0f, int(exponent) - 136);
}

inline uint8_t exponentByte(int e) { return uint8_t(std::clamp(e + 128, 0, 255)); }
inline uint8_t mantissaByte(float v) { return v > 0.0f ? uint8_t(std::min(v, 255.0f)) : uint8_t(0); }

struct RgbeCodec {
    static constexpr int kComponents = 3;
    static constexpr int kBytes = 4;
    static void decode(const uint8_t* p, float* out) {
        if (p[3] == 0) {
            out[0] = out[1] = out[2] = 0.0f;
            return;
        }
        const float f = std::ldexp(1.0f, int(p[3]) - 136);
        for (int i = 0; i < 3; ++i) out[i] = (float(p[i]) + 0.5f) * f;
    }
    static void encode(const float* in, uint8_t* p) {
        const float m = std::max({in[0], in[1], in[2]});
        if (!(m > 1e-32f)) {
            std::memset(p, 0, 4);
            return;
        }
        int e = 0;
        const float f = std::frexp(m, &e);
        const float s = f * 255.9999f / m;
        for (int i = 0; i < 3; ++i) p[i] = mantissaByte(in[i] * s);
        p[3] = exponentByte(e);
    }
};

struct MonoWithExpCodec {
    static constexpr int kComponents = 1;
    static constexpr int kBytes = 2;
    static void decode(const uint8_t* p, float* out) { out[0] = decodeExponent(p[0], p[1]); }
    static void encode(const float* in, uint8_t* p) {
        const float v = in[0];
        if (!(v > 1e-32f)) {
            p[0] = p[1] = 0;
            return;
        }
        int e = 0;
        const float f = std::frexp(v, &e);
        p[0] = mantissaByte((f * 255.9999f / v) * v);
        p[1] = exponentByte(e);
    }
};

} // namespace Norix::Detail

namespace Norix {

/// Fills destination rows of one level; copyable, holds no resources.
template <class Codec>
struct ImageTexture::MipLevelGenerationWorker {
    int32_t width, height;             ///< destination
    int32_t sourceWidth, sourceHeight;
    const uint8_t* source;
    uint8_t* destination;
    bool xRoundUp, xRoundDown, yRoundUp, yRoundDown;

    void operator()(int32_t y) const {
        constexpr int N = Codec::kComponents;
        const Detail::AxisTaps rows = Detail::axisTaps(y, height, sourceHeight, yRoundUp, yRoundDown);
        const int64_t sourceRowBytes = int64_t(sourceWidth) * Codec::kBytes;
        const uint8_t* sourceRows[3];
        for (int k = 0; k < 3; ++k) sourceRows[k] = source + sourceRowBytes * rows.tap[k];
        uint8_t* out = destination + int64_t(width) * Codec::kBytes * y;
        for (int32_t x = 0; x < width; ++x, out += Codec::kBytes) {
            const Detail::AxisTaps columns = Detail::axisTaps(x, width, sourceWidth, xRoundUp, xRoundDown);
            float sum[N] = {};
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c) {
                    const float w = rows.weight[r] * columns.weight[c];
                    float v[N];
                    Codec::decode(sourceRows[r] + int64_t(columns.tap[c]) * Codec::kBytes, v);
                    for (int i = 0; i < N; ++i) sum[i] += w * v[i];
                }
            }
            Codec::encode(sum, out);
        }
    }
};

} // namespace Norix
