// Seeds of the controller fuzz target: a flt32 value and an "Animated"
// object value with animated members, each with two or three keys, written
// with the property controller saver in binary and XML, one file each,
// into the folder given as the argument. The first byte is the mode byte.

#include <cstdio>
#include <string>

#include "ControllerFuzzTypes.h"
#include "NorixLib/common/Lib.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/XmlSerialization.h"
#include "NorixLib/model/controllers/AnimationContext.h"
#include "NorixLib/model/controllers/AnimationFunctions.h"
#include "NorixLib/model/controllers/PropertyControllerSerialization.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"

using namespace Norix;
using namespace Norix::DataObjects;

namespace {

ValueObject floatValue(float number) {
    return ValueObject(SourceVariableReference{NorixFuzz::named(u"flt32").get(), &number});
}

// Adds one key per pair, each under a time context made from the pair's time. The first key also
// installs the animation controller at the path; an empty path addresses the value itself, as main
// does for the single float.
void animate(ValueObject& value, const PropertyPath& path, std::initializer_list<std::pair<int64_t, float>> keys) {
    bool first = true;
    for (const auto& [time, number] : keys) {
        const ControllerContext at = makeTimeContext(time);
        // The controller goes in once, before the first setValue, so that every number is written
        // under a time context to a property that already has its controller.
        if (first) {
            value.mutate([](ValueSetterContext& context) { setAnimationController(context); }, path, &at);
            first = false;
        }
        // isEmpty is tested first because path[0] needs an element. floatValue makes flt32 values
        // only, so a path that starts with a member of another type gets the controller from its
        // first key and no number.
        if (path.isEmpty() || path[0]->getType() == NorixFuzz::named(u"flt32")) {
            value.setValue(floatValue(number), path, &at);
        }
    }
}

// Returns true only if the open, both writes and the close succeed. The mode byte comes first,
// then the serialized bytes.
bool save(const std::string& file, uint8_t mode, const Io::ArrayOutputStream& bytes) {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    const size_t size = size_t(bytes.data().size());
    const bool written = std::fwrite(&mode, 1, 1, out) == 1 && std::fwrite(bytes.data().data(), 1, size, out) == size;
    // fclose stands on the left of the && so that the file is closed even after a failed write; it
    // also reports buffered data that could not be flushed.
    return std::fclose(out) == 0 && written;
}

// The inner blocks end each serializer before save reads its stream. If the binary file fails, the
// && leaves the XML file unwritten.
bool write(const std::string& folder, const char* name, uint8_t mode, const ValueObject& value) {
    Io::ArrayOutputStream binary;
    {
        BinarySerializer serializer(binary);
        serializer.contexts().addContext(makeSharedPtr<PropertyControllerSaver>());
        // The type is left out of the bytes, so the mode byte has to tell the two seeds apart: 0
        // for the float, kObject for the object.
        value.serialize(serializer, ValueObject::SerializationFlag::OmitType);
    }
    Io::ArrayOutputStream xml;
    {
        XmlSerializer serializer(xml, String(u"root"));
        serializer.contexts().addContext(makeSharedPtr<PropertyControllerSaver>());
        serializer.enterGroup("value");
        value.serialize(serializer, ValueObject::SerializationFlag::OmitType);
        serializer.exitGroup("value", ISerializer::GroupType::Plain);
        // The root element is completed here, after the group is closed and before save takes the
        // bytes.
        serializer.finalize();
    }
    return save(folder + "/" + name + "_binary", mode, binary) &&
           save(folder + "/" + name + "_xml", uint8_t(mode | NorixFuzz::kXml), xml);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: norix_controllers_seeds FOLDER\n");
        return 2;
    }
    Lib::startup();
    ValueObject single = floatValue(0.0f);
    animate(single, {}, {{0, 0.0f}, {10, 1.0f}, {20, -3.0f}});

    const auto type = NorixFuzz::makeAnimatedType();
    ValueObject object(type);
    animate(object, NorixTest::path(*type, u"f"), {{-5, 2.0f}, {5, 4.0f}});
    animate(object, NorixTest::path(*type, u"s"), {{1, 0.0f}, {2, 0.0f}});
    const bool ok = write(argv[1], "float", 0, single) && write(argv[1], "object", NorixFuzz::kObject, object);
    Lib::shutdown();
    if (!ok) {
        std::fprintf(stderr, "norix_controllers_seeds: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
