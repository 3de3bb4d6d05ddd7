#pragma once
// Compact forms of vectors: a position in three floats (no fourth lane) and
// a unit direction in two floats. CompressedNormal stores x and y of the
// direction divided by sqrt(1 + |z|); the sign of z shifts y by 2 away from
// zero, so (0, 2) is +Z.

#include <cmath>

#include "NorixLib/geometry/Vector3.h"

namespace Norix {

struct CompressedPos {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct CompressedNormal {
    float x = 0.0f;
    float y = 2.0f;

    /// The unit direction it encodes.
    Dir decode() const {
        const float u = x;
        const float v = std::fabs(y) - 2.0f;
        const float g = 1.0f - (u * u + v * v);
        const float m = std::sqrt(g + 1.0f);
        return Dir(m * u, m * v, y >= 0.0f ? g : -g);
    }
    /// `d` must be of unit length.
    static CompressedNormal encode(const Float4& d) {
        const float k = 1.0f / std::sqrt(std::fabs(d[2]) + 1.0f);
        const float y = d[1] * k + 2.0f;
        return CompressedNormal{d[0] * k, d[2] >= 0.0f ? y : -y};
    }
};

} // namespace Norix
