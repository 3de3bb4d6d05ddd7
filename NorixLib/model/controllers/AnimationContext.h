#pragma once
// The animation time as it travels to controllers: an IAnimationContext
// decorator of the access's ControllerContext.

#include <cstdint>

#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/model/dataObjects/values/ControllerContext.h"
#include "NorixLib/string/String.h"

namespace Norix {

class NORIX_API IAnimationContext : public DataObjects::ControllerContext::IDecorator {
public:
    virtual int64_t getTime() const = 0;
};

/// A context derived from the default controller context with one added
/// decorator answering `time`.
NORIX_API const DataObjects::ControllerContext makeTimeContext(int64_t time);

/// The time of the context's IAnimationContext; without one the error
/// "The animation time has not been specified.".
NORIX_API Expected<int64_t, String> getTimeFromContext(const DataObjects::ControllerContext& context);

namespace Detail {
/// The time, or the exception with getTimeFromContext's error.
NORIX_API int64_t requireAnimationTime(const DataObjects::ControllerContext& context);
} // namespace Detail

} // namespace Norix
