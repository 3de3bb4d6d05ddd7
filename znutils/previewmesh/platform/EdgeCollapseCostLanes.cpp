// The paths of the lane-wise cost sums. Built with -ffp-contract=off, so
// that no target's multiplies and adds are ever fused: every lane makes
// exactly the scalar operations. (An AVX-512 path measured slower than
// AVX2 on the small batches of a collapse.)
// The wide paths use intrinsics only, so that no inline function of a
// shared header is compiled for a processor the caller may not have.

#include "znutils/previewmesh/platform/EdgeCollapseCostLanes.h"

#include <cmath>
#include <initializer_list>

#include <immintrin.h>

namespace ZnUtils {

void CostTargets::pad() {
  for (int32_t q = count; q % kPad != 0; ++q) {
    id[q] = -1;
    x[q] = y[q] = z[q] = 0.0f;
  }
}

namespace {

void sumScalar(const CostFace *faces, int32_t faceCount, const CostTargets &targets, double *costs) {
  for (int32_t q = 0; q < targets.count; ++q) {
    const int32_t t = targets.id[q];
    const float x = targets.x[q], y = targets.y[q], z = targets.z[q];
    double cost = 0.0;
    for (int32_t i = 0; i < faceCount; ++i) {
      const CostFace &f = faces[i];
      if (f.onRemoved + (f.corner[0] == t) + (f.corner[1] == t) + (f.corner[2] == t) != 1)
        continue;
      const float dx = x - f.p0[0], dy = y - f.p0[1], dz = z - f.p0[2];
      cost += std::fabs(f.normal[0] * dx + f.normal[1] * dy + f.normal[2] * dz);
    }
    costs[q] = cost;
  }
}

// Lanes whose target is not a corner: onRemoved - (-1 per corner equal to
// the target) == 1.
inline __m128i countsOneSse2(const CostFace &f, __m128i t) {
  __m128i n = _mm_set1_epi32(f.onRemoved);
  n = _mm_sub_epi32(n, _mm_cmpeq_epi32(t, _mm_set1_epi32(f.corner[0])));
  n = _mm_sub_epi32(n, _mm_cmpeq_epi32(t, _mm_set1_epi32(f.corner[1])));
  n = _mm_sub_epi32(n, _mm_cmpeq_epi32(t, _mm_set1_epi32(f.corner[2])));
  return _mm_cmpeq_epi32(n, _mm_set1_epi32(1));
}

// |nx dx + ny dy + nz dz| of two lanes, the differences already in double.
inline __m128d distanceSse2(const CostFace &f, __m128d dx, __m128d dy, __m128d dz) {
  const __m128d s = _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(f.normal[0]), dx), _mm_mul_pd(_mm_set1_pd(f.normal[1]), dy)),
                               _mm_mul_pd(_mm_set1_pd(f.normal[2]), dz));
  return _mm_andnot_pd(_mm_set1_pd(-0.0), s);
}

// Four lanes per pass in two pairs of doubles. A face that does not count
// adds +0.0, which leaves every sum unchanged (sums start at +0.0 and are
// never negative; no term is a denormal, being a multiple of 2^-298).
void sumSse2(const CostFace *faces, int32_t faceCount, const CostTargets &targets, double *costs) {
  for (int32_t q = 0; q < targets.count; q += 4) {
    const __m128i t = _mm_load_si128(reinterpret_cast<const __m128i *>(targets.id + q));
    const __m128 x = _mm_load_ps(targets.x + q), y = _mm_load_ps(targets.y + q), z = _mm_load_ps(targets.z + q);
    __m128d low = _mm_setzero_pd(), high = _mm_setzero_pd();
    for (int32_t i = 0; i < faceCount; ++i) {
      const CostFace &f = faces[i];
      const __m128i counts = countsOneSse2(f, t);
      const __m128 dx = _mm_sub_ps(x, _mm_set1_ps(f.p0[0]));
      const __m128 dy = _mm_sub_ps(y, _mm_set1_ps(f.p0[1]));
      const __m128 dz = _mm_sub_ps(z, _mm_set1_ps(f.p0[2]));
      const __m128d dLow = distanceSse2(f, _mm_cvtps_pd(dx), _mm_cvtps_pd(dy), _mm_cvtps_pd(dz));
      const __m128d dHigh = distanceSse2(f, _mm_cvtps_pd(_mm_movehl_ps(dx, dx)), _mm_cvtps_pd(_mm_movehl_ps(dy, dy)),
                                         _mm_cvtps_pd(_mm_movehl_ps(dz, dz)));
      low = _mm_add_pd(low, _mm_and_pd(dLow, _mm_castsi128_pd(_mm_unpacklo_epi32(counts, counts))));
      high = _mm_add_pd(high, _mm_and_pd(dHigh, _mm_castsi128_pd(_mm_unpackhi_epi32(counts, counts))));
    }
    _mm_storeu_pd(costs + q, low);
    _mm_storeu_pd(costs + q + 2, high);
  }
}

// |nx dx + ny dy + nz dz| of four lanes, the differences already in double.
__attribute__((target("avx2"))) inline __m256d planeDistanceAvx2(const CostFace &f, __m256d x, __m256d y, __m256d z) {
  const __m256d s =
      _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(f.normal[0]), x), _mm256_mul_pd(_mm256_set1_pd(f.normal[1]), y)),
                    _mm256_mul_pd(_mm256_set1_pd(f.normal[2]), z));
  return _mm256_andnot_pd(_mm256_set1_pd(-0.0), s);
}

// The same for the low (half 0) or high four of eight float differences.
__attribute__((target("avx2"))) inline __m256d distanceAvx2(const CostFace &f, __m256 dx, __m256 dy, __m256 dz,
                                                            int half) {
  const __m256d x = _mm256_cvtps_pd(half ? _mm256_extractf128_ps(dx, 1) : _mm256_castps256_ps128(dx));
  const __m256d y = _mm256_cvtps_pd(half ? _mm256_extractf128_ps(dy, 1) : _mm256_castps256_ps128(dy));
  const __m256d z = _mm256_cvtps_pd(half ? _mm256_extractf128_ps(dz, 1) : _mm256_castps256_ps128(dz));
  return planeDistanceAvx2(f, x, y, z);
}

// Four lanes from q in one quadruple of doubles.
__attribute__((target("avx2"))) void sumAvx2Four(const CostFace *faces, int32_t faceCount,
                                                 const CostTargets &targets, int32_t q, double *costs) {
  const __m128i t = _mm_load_si128(reinterpret_cast<const __m128i *>(targets.id + q));
  const __m128 x = _mm_load_ps(targets.x + q), y = _mm_load_ps(targets.y + q), z = _mm_load_ps(targets.z + q);
  __m256d sum = _mm256_setzero_pd();
  for (int32_t i = 0; i < faceCount; ++i) {
    const CostFace &f = faces[i];
    const __m256d mask = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(countsOneSse2(f, t)));
    const __m256d dx = _mm256_cvtps_pd(_mm_sub_ps(x, _mm_set1_ps(f.p0[0])));
    const __m256d dy = _mm256_cvtps_pd(_mm_sub_ps(y, _mm_set1_ps(f.p0[1])));
    const __m256d dz = _mm256_cvtps_pd(_mm_sub_ps(z, _mm_set1_ps(f.p0[2])));
    sum = _mm256_add_pd(sum, _mm256_and_pd(planeDistanceAvx2(f, dx, dy, dz), mask));
  }
  _mm256_storeu_pd(costs + q, sum);
}

// Eight lanes per pass in two quadruples of doubles, four for a short
// rest; +0.0 for a face that does not count, as on the SSE2 path.
__attribute__((target("avx2"))) void sumAvx2(const CostFace *faces, int32_t faceCount, const CostTargets &targets,
                                             double *costs) {
  int32_t q = 0;
  for (; q + 4 < targets.count; q += 8) {
    const __m256i t = _mm256_load_si256(reinterpret_cast<const __m256i *>(targets.id + q));
    const __m256 x = _mm256_load_ps(targets.x + q), y = _mm256_load_ps(targets.y + q), z = _mm256_load_ps(targets.z + q);
    __m256d low = _mm256_setzero_pd(), high = _mm256_setzero_pd();
    for (int32_t i = 0; i < faceCount; ++i) {
      const CostFace &f = faces[i];
      __m256i n = _mm256_set1_epi32(f.onRemoved);
      n = _mm256_sub_epi32(n, _mm256_cmpeq_epi32(t, _mm256_set1_epi32(f.corner[0])));
      n = _mm256_sub_epi32(n, _mm256_cmpeq_epi32(t, _mm256_set1_epi32(f.corner[1])));
      n = _mm256_sub_epi32(n, _mm256_cmpeq_epi32(t, _mm256_set1_epi32(f.corner[2])));
      const __m256i counts = _mm256_cmpeq_epi32(n, _mm256_set1_epi32(1));
      const __m256 dx = _mm256_sub_ps(x, _mm256_set1_ps(f.p0[0]));
      const __m256 dy = _mm256_sub_ps(y, _mm256_set1_ps(f.p0[1]));
      const __m256 dz = _mm256_sub_ps(z, _mm256_set1_ps(f.p0[2]));
      const __m256d maskLow = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm256_castsi256_si128(counts)));
      const __m256d maskHigh = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm256_extracti128_si256(counts, 1)));
      low = _mm256_add_pd(low, _mm256_and_pd(distanceAvx2(f, dx, dy, dz, 0), maskLow));
      high = _mm256_add_pd(high, _mm256_and_pd(distanceAvx2(f, dx, dy, dz, 1), maskHigh));
    }
    _mm256_storeu_pd(costs + q, low);
    _mm256_storeu_pd(costs + q + 4, high);
  }
  if (q < targets.count)
    sumAvx2Four(faces, faceCount, targets, q, costs);
}

} // namespace

bool costLanesSupported(CostLanes lanes) {
  switch (lanes) {
  case CostLanes::Scalar:
  case CostLanes::Sse2:
    return true;
  case CostLanes::Avx2:
    return __builtin_cpu_supports("avx2");
  }
  return false;
}

CostSumFunction costSumFunction(CostLanes lanes) {
  switch (lanes) {
  case CostLanes::Scalar:
    return sumScalar;
  case CostLanes::Sse2:
    return sumSse2;
  case CostLanes::Avx2:
    return sumAvx2;
  }
  return sumScalar;
}

CostSumFunction bestCostSumFunction() {
  static const CostSumFunction best = [] {
    for (CostLanes lanes : {CostLanes::Avx2, CostLanes::Sse2})
      if (costLanesSupported(lanes))
        return costSumFunction(lanes);
    return costSumFunction(CostLanes::Scalar);
  }();
  return best;
}

} // namespace ZnUtils
