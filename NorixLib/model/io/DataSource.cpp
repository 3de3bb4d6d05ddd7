/*
 * Supplies what concrete data sources share: the content type read from the data object, the byte
 * hash for cache keys, and the data object a new source starts with. The abstract class registers
 * itself during static initialization.
 */
#include "NorixLib/model/io/DataSource.h"

#include "NorixLib/common/Exception.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/io/DataSourceData.h"

namespace Norix {

Optional<Io::ContentType> IDataSource::getContentType() const {
    const GenericObject* data = getData();
    if (data == nullptr) return {};
    Io::ContentType type = data->getValue<Io::ContentType>(data->parseUnsafe(u"contentType"));
    // An empty text counts as no content type, so callers never receive an empty one.
    if (type.text().isEmpty()) return {};
    return type;
}

StringView IDataSource::registerEntityClass() {
    static const StringView name = registerAbstractClass<IDataSource>();
    return name;
}

namespace Detail {

uint64_t hashDataSourceBytes(ArrayView<const std::byte> bytes) noexcept {
    uint64_t h = 0xcbf29ce484222325ull;
    for (std::byte byte : bytes) {
        const uint64_t b = static_cast<uint8_t>(byte);
        // The byte enters both halves of the state, so 0x41 is mixed in as 0x0000004100000041.
        // Empty input returns the starting value unchanged.
        h ^= b | (b << 32);
        h *= 0x100000001b3ull;
        h ^= h >> 12;
        h ^= h << 25;
        h ^= h >> 27;
    }
    return h;
}

Entity::DataObjectPtr makeDeclaredData(TypeIndex type) {
    const SharedPtr<DataObjects::ObjectDefinition> definition = DataObjects::TypeDatabase::lookupNativeObjectDefinition(type);
    // The data type has to be registered before the first source of its class is created.
    if (!definition) throw Exception(u"The data source's data type is not registered.");
    Entity::DataObjectPtr data(new GenericObject(GenericObject::construct(definition)));
    data->getValueObject().makeTypeBound();
    return data;
}

} // namespace Detail

namespace {
const StringView g_dataSourceClass = IDataSource::registerEntityClass();
} // namespace

} // namespace Norix
