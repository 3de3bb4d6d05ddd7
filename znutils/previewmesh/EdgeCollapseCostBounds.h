#pragma once
// Lower bounds of the plane sum of removing a vertex with a long face list
// (EdgeCollapseLazyCosts.cpp). The sum adds non-negative terms one at a
// time, each addition rounded to nearest, so it lies within a relative
// n * 2^-53 of the exact sum of its n terms, in any order; a bound of the
// exact sum therefore bounds the rounded one, and it can follow the faces
// that change without walking the others. Every operation here rounds
// towards the safe side by a relative slack that covers that error and its
// own roundings; tiny results flushed to zero stay below.

#include <bit>
#include <cmath>
#include <cstdint>

namespace ZnUtils::CostBounds {

/// The slack of sums of at most `terms` terms (2 (terms + 16) 2^-53).
inline double slackFor(int64_t terms) { return static_cast<double>(terms + 16) * 0x1p-52; }

/// Clamps to a bound that holds for any sum of non-negative terms: a value
/// that is not a finite number (a term that is not one) becomes 0.
inline double orZero(double bound) { return std::isfinite(bound) && bound > 0.0 ? bound : 0.0; }

/// At most the exact sum of the terms whose rounded sum is `sum`.
inline double exactBelow(double sum, double slack) { return orZero(sum * (1.0 - slack)); }
/// At least the exact sum of the terms whose rounded sum is `sum`.
inline double exactAbove(double sum, double slack) { return sum * (1.0 + slack); }
/// At most the rounded sum of terms whose exact sum is at least `exact`.
inline double roundedBelow(double exact, double slack) { return orZero(exact * (1.0 - slack)); }

/// A bound of the exact sum after terms whose exact sum is at most
/// `removedAbove` left it and terms whose exact sum is at least `addedBelow`
/// joined it, from a bound `exact` of the sum before. The sum is lowered by
/// the slack before the difference, which covers the rounding of both.
inline double afterChange(double exact, double removedAbove, double addedBelow, double slack) {
  const double joined = (exact + addedBelow) * (1.0 - slack);
  const double left = joined - removedAbove;
  return left > 0.0 ? orZero(left) : 0.0;
}

/// The largest float not above x (x >= 0).
inline float floatBelow(double x) {
  float f = static_cast<float>(x);
  if (static_cast<double>(f) > x)
    f = std::nextafter(f, 0.0f);
  return f;
}

/// A plane sum that is not a number: in the unit box every coordinate is a
/// number of about [0, 1] or not a number, so a term is never infinite, and
/// the sum is not a number exactly while one of its terms is not. A cost
/// kept for
/// the bounds carries how many terms are not numbers in its payload, so
/// that the bound that follows the faces which change knows when the last
/// one leaves; kNanUnknown (the payload 0) does not say how many. Input
/// coordinates' payloads never get there: every such cost is stored anew.
constexpr uint64_t kNanBits = 0x7FF8000000000000ull;
constexpr int64_t kMaxNanTerms = (int64_t(1) << 40) - 1;
inline double nanUnknown() { return std::bit_cast<double>(kNanBits); }
/// `terms` (at least 1) terms not numbers; too many to count is unknown.
inline double nanWithTerms(int64_t terms) {
  return std::bit_cast<double>(kNanBits | uint64_t(terms > 0 && terms <= kMaxNanTerms ? terms : 0));
}
/// The terms a kept cost that is not a number counts; 0 when unknown.
inline int64_t nanTermsOf(double cost) {
  return static_cast<int64_t>(std::bit_cast<uint64_t>(cost) & uint64_t(kMaxNanTerms));
}

/// A bound and the clock value plus one from which it holds, packed into
/// one cost of EdgeCosts (whose validBefore is then 0); `since` 0 is none.
inline double pack(float bound, uint32_t since) {
  return std::bit_cast<double>(uint64_t(since) << 32 | std::bit_cast<uint32_t>(bound));
}
inline uint32_t packedSince(double packed) { return static_cast<uint32_t>(std::bit_cast<uint64_t>(packed) >> 32); }
/// A packed bound that does not say whether a term is not a number: the
/// sum is at least 0 or not a number.
inline float unknownBound() { return std::bit_cast<float>(0x7FC00000u); }
inline float packedBound(double packed) {
  return std::bit_cast<float>(static_cast<uint32_t>(std::bit_cast<uint64_t>(packed)));
}

} // namespace ZnUtils::CostBounds
