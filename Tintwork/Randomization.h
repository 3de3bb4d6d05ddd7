#pragma once
// Randomisation of maps: the byte hash that identifiers are mixed through,
// and the evaluator of a Randomization setting that turns a shading point
// into one 64-bit number (empty when the point is no surface hit or no
// enabled source is present). The evaluator is a plain value, immutable
// once made; getHash only reads, from many rendering threads at once.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "NorixLib/base/Optional.h"
#include "Tintwork/Export.h"
#include "Tintwork/IShadeContext.h"

namespace Norix {

/// The byte hash FX of a byte sequence (FX of no bytes is 0xcbf29ce484222325).
TINTWORK_API uint64_t fxHash(const void* bytes, size_t size);
/// FX of a 64-bit value's 8 bytes, least significant first.
TINTWORK_API uint64_t fxHash(uint64_t value);
/// The hash under which findUserProperty looks up a user property: FX of
/// the name's 8-bit text without a terminator.
TINTWORK_API uint64_t hashUserPropertyName(std::string_view name);

/// The user properties the hash reads.
inline constexpr std::string_view kPersistentIdProperty = "tintwk.persistentId";
inline constexpr std::string_view kGBufferIdProperty = "tintwk.gBufferId";

/// The flags and seed of a Randomization, in its declaration's order of
/// evaluation fields; the defaults are the declared ones.
struct TINTWORK_API RandomizationEvaluator {
    bool hashInstance = true;
    bool hashMaterialName = false;
    bool hashSubPrimitive = false;
    bool hashPrimitive = false;
    bool hashNgon = false;
    bool hashComponent = false;
    bool hashDecal = false;
    bool tileId = false;
    bool exactObjectGBufferId = false;
    bool exactMaterialGBufferId = false;
    bool exactMaterialId = false;
    int32_t seed = 0;

    /// Identifiers hashed with the seed, exact identifiers added.
    Optional<uint64_t> getHash(const IShadeContext& context) const;
    /// True when any of the eight hashing flags is set (the exact ones do not count).
    bool isHashingActive() const;

    /// The flag declared under a Randomization key ("hash_instance" ...
    /// "exact_materialId"); null for another key.
    bool* flagByKey(std::string_view key);
    /// Every flag cleared.
    void clearFlags();
};

} // namespace Norix
