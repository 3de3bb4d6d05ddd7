/*
 * Turns a surface hit into a 64-bit number built from the identifiers that the flags select.
 * Settings are first copied into an evaluator, either from a Randomization or by path from a data
 * object; getHash then asks the context for each selected source. Hashed sources are combined by
 * XOR, and exact ones are added afterwards, so the two groups must keep that order. One key table
 * serves copying, lookup and clearing, and the statics at namespace scope register the type and
 * the condition of its seed.
 */
#include "Tintwork/Randomization.h"

#include <cstring>
#include <iterator>
#include <string>

#include "Tintwork/DeclaredData.h"
#include "Tintwork/PropertyMetadata.h"

namespace Norix {
namespace {

constexpr uint64_t kFxStart = 0xcbf29ce484222325ull;

// Places the byte in both halves of the word before mixing: 0x41 enters as 0x4100000041. The
// multiplication wraps modulo 2^64. Any change to the constants, shifts or their order changes
// every hash, including those used to look up user properties.
inline uint64_t fxStep(uint64_t h, uint8_t c) {
    h ^= uint64_t(c) | (uint64_t(c) << 32);
    h *= 0x100000001b3ull;
    h ^= h >> 12;
    h ^= h << 25;
    h ^= h >> 27;
    return h;
}

// The value of a user property, when the object has it with at least
// `bytes` of value; a shorter one counts as missing.
const void* userPropertyValue(const IShadeContext& context, uint64_t nameHash, uint64_t bytes) {
    const IShadeContext::UserPropertyEntry* entry = context.findUserProperty(0, nameHash);
    return entry != nullptr && entry->value != nullptr && entry->size >= bytes ? entry->value : nullptr;
}

struct KeyedFlag {
    std::string_view key;
    bool RandomizationEvaluator::* flag;
};

// Randomization::getEvaluator() pairs this table with its own array by index, so both need the
// same order and length; index 7, for example, is tileId in both.
constexpr KeyedFlag kKeyedFlags[] = {
    {"hash_instance", &RandomizationEvaluator::hashInstance},
    {"hash_materialName", &RandomizationEvaluator::hashMaterialName},
    {"hash_subPrimitive", &RandomizationEvaluator::hashSubPrimitive},
    {"hash_primitive", &RandomizationEvaluator::hashPrimitive},
    {"hash_ngon", &RandomizationEvaluator::hashNgon},
    {"hash_component", &RandomizationEvaluator::hashComponent},
    {"hash_decal", &RandomizationEvaluator::hashDecal},
    {"tile_id", &RandomizationEvaluator::tileId},
    {"exact_objectGBufferId", &RandomizationEvaluator::exactObjectGBufferId},
    {"exact_materialGBufferId", &RandomizationEvaluator::exactMaterialGBufferId},
    {"exact_materialId", &RandomizationEvaluator::exactMaterialId},
};

/// The declared keys the seed's enable condition reads, in its order.
constexpr const char16_t* kSeedEnablingKeys[] = {u"hash_instance",    u"hash_decal", u"hash_materialName",
                                                 u"hash_subPrimitive", u"hash_primitive", u"hash_ngon",
                                                 u"hash_component",   u"tile_id"};

// The predicate is asked with the object that owns the seed, which is why isSeedEnabled can use
// keys without a prefix.
void noteSeedCondition(DataObjects::PropertyDefinition& seed) {
    seed.getMutableUserData().setEntry(String(kUiEnabledIfKey), UiEnabledIf{&Randomization::isSeedEnabled});
}

constexpr Tintwork::PropertyNote kRandomizationNotes[] = {{u"seed", &noteSeedCondition}};

const DataObjects::ObjectRegistration<Randomization> g_randomization;
// Defined after g_randomization, so it is destroyed before it, and its callback is removed first.
const Tintwork::PropertyNotes<Randomization> g_randomizationNotes(kRandomizationNotes);

bool readFlag(const GenericObject& data, StringView prefix, std::string_view key) {
    // Widens the key character by character, which suits the plain ASCII keys of the table:
    // "randomization." and "tile_id" give "randomization.tile_id".
    std::u16string path(prefix.data(), size_t(prefix.length()));
    path.append(key.begin(), key.end());
    return DeclaredData::read<bool>(data, path.c_str());
}

} // namespace

uint64_t fxHash(const void* bytes, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint64_t h = kFxStart;
    for (size_t i = 0; i < size; ++i) {
        h = fxStep(h, p[i]);
    }
    return h;
}

uint64_t fxHash(uint64_t value) {
    uint64_t h = kFxStart;
    // Shifting instead of reading memory makes the result independent of the machine's byte order:
    // 0x0102 feeds 0x02, 0x01 and then six zero bytes.
    for (int i = 0; i < 8; ++i) {
        h = fxStep(h, uint8_t(value >> (8 * i)));
    }
    return h;
}

uint64_t hashUserPropertyName(std::string_view name) { return fxHash(name.data(), name.size()); }

Optional<uint64_t> RandomizationEvaluator::getHash(const IShadeContext& context) const {
    if (context.getContextType() != IShadeContext::kSurfaceHit) {
        return NONE;
    }
    uint64_t a = 0;
    bool any = false;
    // The seed is sign-extended, so -1 becomes 64 set bits.
    const uint64_t s = uint64_t(int64_t(seed));
    if (hashMaterialName) {
        // Each 16-bit unit low byte first, up to the first zero unit.
        const char16_t* units = context.getMaterialName().text();
        uint64_t h = kFxStart;
        for (; *units != 0; ++units) {
            h = fxStep(fxStep(h, uint8_t(*units)), uint8_t(*units >> 8));
        }
        // Assigned, not XORed, so this block has to stay ahead of the other sources. The seed is
        // applied after hashing here, while the identifiers below are XORed with it before
        // hashing. An empty name still counts as a source and gives kFxStart ^ s.
        a = h ^ s;
        any = true;
    }
    if (hashInstance) {
        // A function-local static: the name is hashed once, and the language makes that
        // initialisation thread-safe.
        static const uint64_t kPersistentIdHash = hashUserPropertyName(kPersistentIdProperty);
        if (const void* value = userPropertyValue(context, kPersistentIdHash, sizeof(uint64_t))) {
            uint64_t id;
            // Copying the bytes avoids any demand on the alignment or type of the stored value.
            std::memcpy(&id, value, sizeof id);
            a ^= fxHash(s ^ id);
            any = true;
        }
    }
    // A source that is switched off or has no identifier changes neither a nor any. XOR is
    // commutative, so the order of the calls below does not affect the result.
    const auto mixIdentifier = [&](bool enabled, int32_t kind) {
        if (enabled) {
            if (const Optional<uint64_t> id = context.getIdentifier(kind)) {
                a ^= fxHash(s ^ *id);
                any = true;
            }
        }
    };
    mixIdentifier(hashDecal, 6);
    mixIdentifier(hashSubPrimitive, 1);
    mixIdentifier(hashPrimitive, 0);
    mixIdentifier(hashNgon, 3);
    mixIdentifier(hashComponent, 2);
    mixIdentifier(tileId, 9);
    if (exactObjectGBufferId) {
        static const uint64_t kGBufferIdHash = hashUserPropertyName(kGBufferIdProperty);
        if (const void* value = userPropertyValue(context, kGBufferIdHash, sizeof(uint32_t))) {
            uint32_t id;
            std::memcpy(&id, value, sizeof id);
            // Added as it is, without the seed: when this is the only source and the id is 7, the
            // result is 7. The sum wraps on overflow.
            a += id;
            any = true;
        }
    }
    if (exactMaterialId) {
        if (const Optional<uint64_t> id = context.getIdentifier(4)) {
            a += *id;
            any = true;
        }
    }
    if (exactMaterialGBufferId) {
        if (const Optional<uint64_t> id = context.getIdentifier(5)) {
            a += *id;
            any = true;
        }
    }
    // Tracked apart from a because 0 is a valid result: an exact identifier of 0 returns 0, not an
    // empty value.
    if (!any) {
        return NONE;
    }
    return a;
}

bool RandomizationEvaluator::isHashingActive() const {
    return hashInstance || hashMaterialName || hashSubPrimitive || hashPrimitive || hashNgon || hashComponent ||
           hashDecal || tileId;
}

// The pointer refers to a field of this evaluator and is valid only as long as the evaluator
// lives. Keys must match exactly, including case.
bool* RandomizationEvaluator::flagByKey(std::string_view key) {
    for (const KeyedFlag& entry : kKeyedFlags) {
        if (entry.key == key) {
            return &(this->*entry.flag);
        }
    }
    return nullptr;
}

// Switches off hashInstance too, which is on by default, and leaves the seed as it is.
void RandomizationEvaluator::clearFlags() {
    for (const KeyedFlag& entry : kKeyedFlags) {
        this->*entry.flag = false;
    }
}

Randomization::Evaluator Randomization::getEvaluator() const {
    Evaluator evaluator;
    const DataObjects::PropertyDeclaration<bool>* const flags[] = {
        &hashInstance, &hashMaterialName, &hashSubPrimitive, &hashPrimitive,      &hashNgon,       &hashComponent,
        &hashDecal,    &tileId,           &exactObjectGBufferId, &exactMaterialGBufferId, &exactMaterialId};
    for (size_t i = 0; i < std::size(flags); ++i) {
        // Entry i of the array has to be the declaration behind entry i of kKeyedFlags; a mismatch
        // would compile and silently swap flags.
        evaluator.*kKeyedFlags[i].flag = flags[i]->get();
    }
    evaluator.seed = seed.get();
    return evaluator;
}

bool Randomization::isHashingActive() const { return getEvaluator().isHashingActive(); }

Randomization::Evaluator Randomization::getEvaluator(const GenericObject& data, StringView prefix) {
    Evaluator evaluator;
    for (const KeyedFlag& entry : kKeyedFlags) {
        evaluator.*entry.flag = readFlag(data, prefix, entry.key);
    }
    // The prefix is used as given, so it has to bring its own trailing dot.
    std::u16string seedPath(prefix.data(), size_t(prefix.length()));
    seedPath += u"seed";
    evaluator.seed = DeclaredData::read<int32_t>(data, seedPath.c_str());
    return evaluator;
}

bool Randomization::isSeedEnabled(const GenericObject& data) {
    for (const char16_t* key : kSeedEnablingKeys) {
        if (DeclaredData::read<bool>(data, key)) {
            return true;
        }
    }
    return false;
}

} // namespace Norix
