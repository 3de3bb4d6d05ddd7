#pragma once
// Making a slot animated and editing its keys. Each function works on the
// slot of a value access context: callers reach a property's slot through
// ValueObject::visit / ValueObject::mutate, with a controller context that
// carries the time (makeTimeContext) or with none. A function that changes
// the keys first makes a shared controller unique in its slot.

#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/model/dataObjects/values/ValueContexts.h"

namespace Norix {

/// The slot holds an animation controller.
NORIX_API bool isAnimated(DataObjects::ValueGetterContext& context);
/// The slot, or a member slot of its object holder at any depth, is animated.
NORIX_API bool isAnimatedTransitively(DataObjects::ValueGetterContext& context);
/// Animated, the context carries a time, and a key lies at exactly that time.
NORIX_API bool hasAnimationKey(DataObjects::ValueGetterContext& context);
/// Ascending; empty when the slot is not animated.
NORIX_API Stack<int64_t> getAnimationKeyTimes(DataObjects::ValueGetterContext& context);

/// Makes the slot animated, its current value the key at the context's
/// time; false when it already was. Throws "Unsupported type by the
/// animation controller." for object types (the slot stays plain).
NORIX_API bool setAnimationController(DataObjects::ValueSetterContext& context);
/// Makes an animated slot plain, keeping the value at the context's time;
/// false when it was not animated.
NORIX_API bool clearAnimationController(DataObjects::ValueSetterContext& context);
/// Records the current value as the key at the context's time; nothing
/// without a time or on a plain slot.
NORIX_API void setAnimationKey(DataObjects::ValueSetterContext& context);
/// Removes the key at the context's time; nothing without a time or on a
/// plain slot.
NORIX_API void clearAnimationKey(DataObjects::ValueSetterContext& context);

} // namespace Norix
