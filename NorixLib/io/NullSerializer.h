#pragma once
// A serializer that writes nothing: for walks that only need the calls
// (and their decorators), not the text. Values that have no stored form
// (an invalid value object, an entity reference without a saver) write
// nothing to it instead of refusing.

#include "NorixLib/base/Export.h"
#include "NorixLib/io/Serialization.h"

namespace Norix {

class NORIX_API NullSerializer : public ISerializer {
public:
    NullSerializer();
    ~NullSerializer() override;

    void enterGroup(const char*) override {}
    void enterBlock(const char*) override {}
    void enterList(const char*, int64_t) override {}
    void exitGroup(const char*, GroupType) override {}
    void serializeBool(bool) override {}
    void serializeInt(int64_t, int32_t) override {}
    void serializeUInt(uint64_t, int32_t) override {}
    void serializeFloat(double, int32_t) override {}
    void serializeString(const char16_t*, int64_t) override {}
};

} // namespace Norix
