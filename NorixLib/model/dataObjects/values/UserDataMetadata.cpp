// UserData's members: its metadata map holds value objects, so they are
// defined here rather than beside the user-data owners in native/.

#include "NorixLib/model/dataObjects/types/UserData.h"

#include <map>
#include <utility>

#include "NorixLib/common/Exception.h"
#include "NorixLib/model/dataObjects/types/NamedValues.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"

namespace Norix::DataObjects {

struct UserData::Metadata {
    std::map<std::u16string, ValueObject, std::less<>> entries;
};

UserData::UserData() noexcept = default;
UserData::UserData(UserData&& other) noexcept = default;
UserData& UserData::operator=(UserData&& other) noexcept = default;
UserData::~UserData() = default;

bool UserData::isEmpty() const noexcept { return !m_metadata || m_metadata->entries.empty(); }

const ValueObject* UserData::lookupMetadata(StringView key) const {
    if (!m_metadata) {
        return nullptr;
    }
    const auto found = m_metadata->entries.find(std::u16string_view(key.data(), size_t(key.length())));
    return found != m_metadata->entries.end() ? &found->second : nullptr;
}

void UserData::setMetadata(const String& key, const ValueObject& value) {
    if (!m_metadata) {
        m_metadata = makeAutoPtr<Metadata>();
    }
    m_metadata->entries.insert_or_assign(std::u16string(key.text(), size_t(key.length())), value);
}

void UserData::includeMetadata(const UserData& other) {
    if (other.isEmpty()) {
        return;
    }
    if (!m_metadata) {
        m_metadata = makeAutoPtr<Metadata>();
    }
    for (const auto& [key, value] : other.m_metadata->entries) {
        m_metadata->entries.try_emplace(key, value);
    }
}

void UserData::serializeMetadata(ISerializer& serializer, const UserData& data) {
    const int32_t count = data.m_metadata ? int32_t(data.m_metadata->entries.size()) : 0;
    auto list = Detail::enterList(serializer, nullptr, count);
    if (count > 0) {
        for (const auto& [key, value] : data.m_metadata->entries) {
            auto item = Detail::enterGroup(serializer, u"item");
            Detail::writeString(serializer, u"name", StringView(key.data(), int64_t(key.size())));
            auto block = Detail::enterBlock(serializer, u"value");
            value.serialize(serializer);
            block.close();
            item.close();
        }
    }
    list.close();
}

UserData UserData::deserializeMetadata(IDeserializer& deserializer) {
    UserData result;
    result.m_metadata = makeAutoPtr<Metadata>();
    const int32_t count = deserializer.enterList(nullptr);
    Detail::GroupScope<IDeserializer> list(deserializer, nullptr, Detail::GroupType::List);
    Detail::forEachElement(deserializer, nullptr, count, [&](int32_t) {
        auto item = Detail::enterGroup(deserializer, u"item");
        const String name = Detail::readString(deserializer, u"name");
        auto block = Detail::enterBlock(deserializer, u"value");
        try {
            ValueObject value;
            value.deserialize(deserializer);
            result.m_metadata->entries.try_emplace(std::u16string(name.text(), size_t(name.length())),
                                                   std::move(value));
        } catch (const Exception&) { // that entry is dropped; the block skips what is left of it
        }
        block.close();
        item.close();
    });
    list.close();
    if (result.m_metadata->entries.empty()) {
        result.m_metadata.reset();
    }
    return result;
}

} // namespace Norix::DataObjects
