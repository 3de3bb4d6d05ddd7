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
#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "NorixLib/string/StringView.h"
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

/// The randomisation settings of a map: which identifiers of the shading
/// point feed its hash, and the seed (an object type, registered with the
/// library's types; maps hold it as a nested "randomization" property).
/// "seed" is enabled in a user interface only while one of the eight
/// hashing flags is on.
struct TINTWORK_API Randomization : DataObjects::ObjectDeclaration<Randomization> {
    using Evaluator = RandomizationEvaluator;

    DataObjects::PropertyDeclaration<bool> hashInstance{"hash_instance", true};
    DataObjects::PropertyDeclaration<bool> hashMaterialName{"hash_materialName", false};
    DataObjects::PropertyDeclaration<bool> hashSubPrimitive{"hash_subPrimitive", false};
    DataObjects::PropertyDeclaration<bool> hashPrimitive{"hash_primitive", false};
    DataObjects::PropertyDeclaration<bool> hashNgon{"hash_ngon", false};
    DataObjects::PropertyDeclaration<bool> hashComponent{"hash_component", false};
    DataObjects::PropertyDeclaration<bool> hashDecal{"hash_decal", false};
    DataObjects::PropertyDeclaration<bool> tileId{"tile_id", false};
    DataObjects::PropertyDeclaration<bool> exactObjectGBufferId{"exact_objectGBufferId", false};
    DataObjects::PropertyDeclaration<bool> exactMaterialGBufferId{"exact_materialGBufferId", false};
    DataObjects::PropertyDeclaration<bool> exactMaterialId{"exact_materialId", false};
    DataObjects::PropertyDeclaration<int32_t> seed{"seed", 0};

    /// The eleven flags and the seed as they are now.
    Evaluator getEvaluator() const;
    /// Any of the eight hashing flags on (the exact ones do not count).
    bool isHashingActive() const;

    /// The same read from a data object holding the settings at `prefix`
    /// (empty: the object is a Randomization; "randomization." for the
    /// nested property of a map's data).
    static Evaluator getEvaluator(const GenericObject& data, StringView prefix = StringView());
    /// The enable condition of "seed" over a Randomization object: true at
    /// the first of "hash_instance", "hash_decal", "hash_materialName",
    /// "hash_subPrimitive", "hash_primitive", "hash_ngon", "hash_component",
    /// "tile_id" that is on.
    static bool isSeedEnabled(const GenericObject& data);
};

} // namespace Norix
