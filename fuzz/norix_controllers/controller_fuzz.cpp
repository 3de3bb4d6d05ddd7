// Arbitrary bytes as a value stored with its controllers, read through the
// property controller loader (controllers recreated by class name, key
// lists of any count) from binary or XML data, into a flt32 value or an
// object value. A clear Exception is the expected answer to bad data, and
// the value must then be left as it was; a value read is evaluated at a
// few times and written back with the saver. A crash, a hang, a huge
// allocation or a sanitizer report is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ControllerFuzzTypes.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Lib.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/XmlSerialization.h"
#include "NorixLib/model/controllers/AnimationContext.h"
#include "NorixLib/model/controllers/PropertyControllerSerialization.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"

using namespace Norix;
using namespace Norix::DataObjects;

namespace {

SharedPtr<ObjectDefinition> g_animated;

// What a successfully read value must bear: reads at a few times (a
// missing time is a clear refusal) and being written with its controllers.
void exercise(const ValueObject& value) {
    for (const int64_t time : {INT64_MIN, int64_t(-1), int64_t(0), int64_t(7), INT64_MAX}) {
        const ControllerContext at = makeTimeContext(time);
        (void)value.getValue({}, &at);
    }
    try {
        (void)value.getValue();
    } catch (const Exception&) {
    }
    Io::ArrayOutputStream bytes;
    BinarySerializer serializer(bytes);
    serializer.contexts().addContext(makeSharedPtr<PropertyControllerSaver>());
    value.serialize(serializer);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Lib::startup();
    g_animated = NorixFuzz::makeAnimatedType();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t mode = 0;
    if (!NorixFuzz::takeMode(data, size, mode)) {
        return 0;
    }
    ValueObject value((mode & NorixFuzz::kObject) != 0 ? SharedPtr<TypeDefinition>(g_animated)
                                                         : NorixFuzz::named(u"flt32"));
    value.makeTypeBound();
    const SharedPtr<IValueHolder> before = value.getHolder();
    try {
        NorixFuzz::readAs((mode & NorixFuzz::kXml) != 0, data, size, [&](IDeserializer& d) {
            d.contexts().addContext(makeSharedPtr<PropertyControllerLoader>());
            if ((mode & NorixFuzz::kXml) != 0) {
                d.enterGroup("value");
            }
            value.deserialize(d, ValueObject::SerializationFlag::OmitType);
        });
    } catch (const std::exception&) {
        if (value.getHolder() != before) {
            std::abort(); // a failed read changed the value
        }
        return 0;
    }
    try {
        exercise(value);
    } catch (const Exception&) {
        // evaluating a stored key of another shape may be refused
    }
    return 0;
}
