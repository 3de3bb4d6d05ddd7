#include "NorixLib/model/controllers/PropertyControllerSerialization.h"

#include "NorixLib/io/XmlSerialization.h"
#include "NorixLib/model/controllers/ControllerRegistry.h"

namespace Norix {
namespace {
constexpr const char* kTag = "isControlled";
constexpr const char* kController = "controller";
} // namespace

void PropertyControllerSaver::serializeControllerTag(ISerializer& serializer, bool controlled) const {
    if (asXmlSerializer(serializer) != nullptr) {
        return;
    }
    SerializationVisitor visitor(serializer);
    visitor.namedValue(kTag, controlled);
}

void PropertyControllerSaver::serializeController(ISerializer& serializer,
                                                  const SharedPtr<DataObjects::IValueController>& controller) const {
    serializeObjectType(serializer, controller ? controller->getClassName() : StringView(), kController);
}

bool PropertyControllerLoader::deserializeControllerTag(IDeserializer& deserializer) const {
    if (asXmlDeserializer(deserializer) != nullptr) {
        // XML keeps no flag, and the root element's attribute cannot say it
        // either: an object whose controllers sit only on members has none
        // there. Every holder's own element tells by its "controller"
        // attribute (absent: a plain holder), so XML is always read through
        // the loader.
        return true;
    }
    bool controlled = false;
    SerializationVisitor visitor(deserializer);
    visitor.namedValue(kTag, controlled);
    return controlled;
}

SharedPtr<DataObjects::IValueController> PropertyControllerLoader::deserializeController(
    IDeserializer& deserializer) const {
    const String name = deserializeObjectType(deserializer, kController);
    if (name.isEmpty()) {
        return nullptr;
    }
    return makeControllerByClassName(name);
}

} // namespace Norix
