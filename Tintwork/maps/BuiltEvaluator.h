#pragma once
// The result of a map's evaluator build: the evaluator its create() made,
// or the build refused with create()'s message.

#include "NorixLib/base/Expected.h"
#include "NorixLib/base/SharedPtr.h"
#include "Tintwork/IMap.h"
#include "Tintwork/maps/MapEntity.h"

namespace Norix::MapEntity {

template <class E>
IMap::OptimizedResult builtOrRefused(Expected<SharedPtr<E>, String> evaluator) {
    if (!evaluator) {
        refuseBuild(evaluator.error());
    }
    IMap::OptimizedResult result;
    result.evaluator = std::move(*evaluator);
    return result;
}

} // namespace Norix::MapEntity
