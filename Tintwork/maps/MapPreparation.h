#pragma once
// What the gradient, fractal and cellular maps do when they build their
// evaluator: prepare their UV mapper (a new default one when the map holds
// none).

#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/string/String.h"
#include "Tintwork/UvMapperEvaluation.h"

namespace Norix {

/// The held mapper's evaluation, or a default mapper's when none is held.
Expected<UvMapperEvaluation, String> prepareMapUvMapper(const Optional<UvMapperSettings>& uvMapper);

} // namespace Norix
