/*
 * Computes a cellular pattern from points that are regenerated on each lookup, so no point is
 * stored. A shading point is mapped to uvw and scaled to cell units; valueAt then visits its own
 * cell and those neighbours that can still matter, keeping the four smallest squared distances.
 * The weights chosen in the constructor turn these into one value, which blends two of the three
 * colours. A cell's points depend on its coordinates alone, through the seed and a fixed order of
 * generator steps, so neighbouring lookups agree on them.
 */
#include "Tintwork/maps/CellularMap.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Tintwork/maps/BumpConverterMap.h"
#include "NorixLib/base/StopException.h"
#include "Tintwork/maps/MapPreparation.h"

namespace Norix {
namespace {

constexpr uint32_t kMultiplier = 1664525u;
constexpr uint32_t kIncrement = 1013904223u;
// The largest seeds round up to 2^32 as floats, so the scaled result can be exactly 1, not just
// below it.
constexpr float kToUnit = 2.3283064e-10f; // 2^-32
// The source line a shape outside its items names in the stop.
constexpr int32_t kBadShapeLine = 267;

struct Offset {
    int32_t x, y, z;
};

// The 13 neighbour offsets; each is used with both signs.
constexpr Offset kNeighbours[13] = {{1, 0, 0},  {0, 1, 0},  {0, 0, 1},   {0, 1, 1},  {1, 0, 1},
                                    {1, 0, -1}, {0, 1, -1}, {1, 1, 0},   {1, -1, 0}, {1, 1, 1},
                                    {1, 1, -1}, {1, -1, 1}, {1, -1, -1}};

struct PointCountTable {
    float entries[8];
    PointCountTable() {
        float factorial = 1.0f;
        for (int32_t i = 0; i < 8; ++i) {
            factorial *= float(i + 1);
            // The power is inverted again by the division: entry 0 is 3 / 20.0855, about 0.149,
            // and entry 1 is 9 / (20.0855 x 2), about 0.224.
            entries[i] = 1.0f / (std::pow(3.0f, float(-1 - i)) * 20.085537f * factorial);
        }
    }
};

// Filled once while the library loads.
const PointCountTable kPointCounts;

uint32_t advance(uint32_t s) { return s * kMultiplier + kIncrement; }

// The float truncated to 64 bits as the processor does it: a value outside
// the 64-bit range, or not a number, gives the lowest value.
int64_t truncateTo64(float n) {
    // Written as a negated comparison so that a NaN also takes this branch; casting such values
    // directly is undefined in C++.
    if (!(std::fabs(n) < 9.2233720e18f))
        return std::numeric_limits<int64_t>::min();
    return int64_t(n);
}

// The four smallest squared distances, in ascending order.
struct NearestFour {
    float d[4] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                  std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};

    // Comparisons are strict, so a point at an equal distance is kept in the next place. Two
    // points equally near give d[0] == d[1], and the "CHIPS" value is then 0.
    void insert(float x) {
        if (x < d[0]) {
            d[3] = d[2];
            d[2] = d[1];
            d[1] = d[0];
            d[0] = x;
        } else if (x < d[1]) {
            d[3] = d[2];
            d[2] = d[1];
            d[1] = x;
        } else if (x < d[2]) {
            d[3] = d[2];
            d[2] = x;
        } else if (x < d[3]) {
            d[3] = x;
        }
    }
};

void visitCell(float kx, float ky, float kz, float px, float py, float pz, NearestFour& nearest) {
    // The seed itself picks the count, and each coordinate then takes one further step, in the
    // order x, y, z. Changing the order or the number of steps moves the points of the whole
    // pattern.
    uint32_t s = cellularCellSeed(kx, ky, kz);
    const int32_t count = cellularPointCount(s);
    for (int32_t i = 0; i < count; ++i) {
        s = advance(s);
        const float x = kx + float(s) * kToUnit;
        s = advance(s);
        const float y = ky + float(s) * kToUnit;
        s = advance(s);
        const float z = kz + float(s) * kToUnit;
        const float dx = px - x;
        const float dy = py - y;
        const float dz = pz - z;
        nearest.insert(dx * dx + dy * dy + dz * dz);
    }
}

// The distance along one axis from the point to the face of the neighbour
// cell that lies in direction `o` (-1, 0, 1).
float faceDistance(int32_t o, float f) { return o > 0 ? 1.0f - f : (o < 0 ? f : 0.0f); }

// The mid colour first, then low below 0.5 or high from 0.5 on (and for a
// negative value or one that is not a number); t is not clamped.
template <class Eval>
auto blendByValue(float v, Eval eval) {
    // Only two of the three colours are evaluated. A value of 0.25 lies halfway from low to mid,
    // 0.75 halfway from mid to high, and 1.25 gives a factor of 1.5, beyond the high colour.
    const auto mid = eval(1);
    if (v >= 0.0f && v < 0.5f)
        return lerp(eval(0), mid, 2.0f * v);
    return lerp(mid, eval(2), 2.0f * v - 1.0f);
}

} // namespace

const float* cellularPointCountTable() { return kPointCounts.entries; }

uint32_t cellularCellSeed(float kx, float ky, float kz) {
    const float n = 541.0f * kx + 79.0f * ky + 31.0f * kz;
    // Going through 64 bits keeps the low 32 bits of a negative sum: cell (-1, 0, 0) gives -541,
    // which becomes 2^32 - 541 before the generator step.
    return uint32_t(uint64_t(truncateTo64(n))) * kMultiplier + kIncrement;
}

int32_t cellularPointCount(uint32_t seed) {
    const float u = float(seed) * kToUnit;
    // Takes the first entry above u, without summing the entries: 0.1 gives 1 point, 0.2 gives 2,
    // and 0.5 is above every entry and gives 9.
    for (int32_t i = 0; i < 8; ++i) {
        if (u < kPointCounts.entries[i])
            return i + 1;
    }
    return 9;
}

CellularMapSettings CellularMapSettings::makeNew() {
    CellularMapSettings settings;
    UvMapperSettings uvMapper;
    uvMapper.mode = UvMapperMode::Local;
    settings.uvMapper = uvMapper;
    return settings;
}

CellularMapEvaluator::CellularMapEvaluator(const CellularMapSettings& settings, UvMapperEvaluation uvMapper)
    : m_high(settings.highColor), m_mid(settings.midColor), m_low(settings.lowColor),
      m_uvMapper(std::move(uvMapper)), m_weights{1.0f, 0.0f, 0.0f, 0.0f},
      m_size(settings.size) {
    // The default weights return the nearest distance; these return the second nearest minus the
    // nearest.
    if (settings.shape == CellShape::Chips) {
        m_weights[0] = -1.0f;
        m_weights[1] = 1.0f;
    }
    m_scale = 1.0f / m_size;
}

Expected<SharedPtr<const CellularMapEvaluator>, String>
CellularMapEvaluator::create(const CellularMapSettings& settings) {
    // A bad shape stops by exception, while a bad mapper setting comes back as the error value, so
    // callers meet two kinds of failure.
    if (!isValid(settings.shape))
        Norix::Detail::throwStopException("Tintwork/maps/CellularMap", kBadShapeLine);
    Expected<UvMapperEvaluation, String> uvMapper = prepareMapUvMapper(settings.uvMapper);
    if (!uvMapper.hasValue())
        return Unexpected(uvMapper.error());
    return SharedPtr<const CellularMapEvaluator>(makeSharedPtr<CellularMapEvaluator>(settings, uvMapper.value()));
}

float CellularMapEvaluator::value(const IShadeContext& context) const {
    return valueAt(Pos(m_uvMapper.computeUvw(context) * Float4(m_scale)));
}

float CellularMapEvaluator::valueAt(const Pos& p) const {
    const float px = p[0], py = p[1], pz = p[2];
    // Floor, not truncation, keeps the fractions in range for negative points: -0.25 lies in cell
    // -1 at fraction 0.75.
    const float cx = std::floor(px), cy = std::floor(py), cz = std::floor(pz);
    const float fx = px - cx, fy = py - cy, fz = pz - cz;
    NearestFour nearest;
    // The own cell goes first, as its points tighten the bound that lets neighbours be skipped.
    visitCell(cx, cy, cz, px, py, pz, nearest);
    for (const Offset& o : kNeighbours) {
        for (int32_t sign = 1; sign >= -1; sign -= 2) {
            const int32_t ox = sign * o.x, oy = sign * o.y, oz = sign * o.z;
            const float ax = faceDistance(ox, fx), ay = faceDistance(oy, fy), az = faceDistance(oz, fz);
            // No point of the neighbour can be nearer than its closest face, edge or corner. At fx
            // = 0.9 the cell at +1 is 0.01 away squared and the one at -1 is 0.81, so with d[3] =
            // 0.5 only the latter is skipped.
            if (ax * ax + ay * ay + az * az >= nearest.d[3])
                continue;
            visitCell(cx + float(ox), cy + float(oy), cz + float(oz), px, py, pz, nearest);
        }
    }
    // Zero weights still multiply their distance, and 0 times infinity would give NaN. For finite
    // points all four are filled: no cell is skipped while d[3] is infinite, and each cell holds
    // at least one point.
    return m_weights[0] * std::sqrt(nearest.d[0]) + m_weights[1] * std::sqrt(nearest.d[1]) +
           m_weights[2] * std::sqrt(nearest.d[2]) + m_weights[3] * std::sqrt(nearest.d[3]);
}

RgbAlpha CellularMapEvaluator::evalColor(const IShadeContext& context, MapCache* cache) const {
    const ColorOrMapEvaluator* colors[3] = {&m_low, &m_mid, &m_high};
    return blendByValue(value(context), [&](int i) { return colors[i]->color(context, cache); });
}

MonoAlpha CellularMapEvaluator::evalMono(const IShadeContext& context, MapCache* cache) const {
    const ColorOrMapEvaluator* colors[3] = {&m_low, &m_mid, &m_high};
    return blendByValue(value(context), [&](int i) { return colors[i]->mono(context, cache); });
}

Dir CellularMapEvaluator::evalBump(const IShadeContext& context, MapCache*) const {
    return mapperBump(context, *this, m_uvMapper, kBumpStep, m_size);
}

} // namespace Norix
