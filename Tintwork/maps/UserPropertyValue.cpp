/*
 * Looks a property up by its name hash and hands back the entry's own value pointer after a size
 * check, which the colour reader shares.
 */
#include "Tintwork/maps/UserPropertyValue.h"

#include <cstring>

namespace Norix {

const void* findUserPropertyValue(const IShadeContext& context, uint64_t nameHash, size_t bytes) {
    const IShadeContext::UserPropertyEntry* entry = context.findUserProperty(0, nameHash);
    if (entry == nullptr || entry->value == nullptr || entry->size < bytes) {
        return nullptr;
    }
    return entry->value;
}

Optional<Rgb> findUserPropertyColor(const IShadeContext& context, uint64_t nameHash) {
    float rgb[3];
    const void* value = findUserPropertyValue(context, nameHash, sizeof rgb);
    if (value == nullptr) {
        return NONE;
    }
    // Copied out, as the raw bytes carry no promise of float alignment.
    std::memcpy(rgb, value, sizeof rgb);
    return Rgb{rgb[0], rgb[1], rgb[2], 0.0f};
}

} // namespace Norix
