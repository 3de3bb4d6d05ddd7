#pragma once
// The base class of every model object. The entity model completes it (its
// data object, observers and registration); the data-object layer only keeps
// an entity's address and asks for its class name in messages.

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Object.h"
#include "NorixLib/string/StringView.h"

namespace Norix {

class NORIX_API Entity : public Polymorphic {
public:
    /// The name of the entity's own registered class.
    virtual StringView getClassName() const = 0;
};

} // namespace Norix
