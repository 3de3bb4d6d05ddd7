/*
 * Prepares the held mapper settings, or default-constructed ones, and hands any error to the
 * caller.
 */
#include "Tintwork/maps/MapPreparation.h"

namespace Norix {

Expected<UvMapperEvaluation, String> prepareMapUvMapper(const Optional<UvMapperSettings>& uvMapper) {
    return UvMapperEvaluation::prepare(uvMapper ? *uvMapper : UvMapperSettings());
}

} // namespace Norix
