#pragma once
// A serializer decorator that receives the warnings of a read (a replaced
// invalid value, for instance).

#include "NorixLib/base/Object.h"
#include "NorixLib/string/StringView.h"

namespace Norix::Io {

class ISerializationLogger : public Polymorphic {
public:
    virtual void log(StringView message) = 0;
};

} // namespace Norix::Io
