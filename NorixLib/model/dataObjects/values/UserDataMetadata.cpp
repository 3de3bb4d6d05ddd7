// UserData's members: its metadata map holds value objects, so they are
// defined here rather than beside the user-data owners in types/.

#include "NorixLib/model/dataObjects/types/UserData.h"

#include <algorithm>
#include <utility>

#include "NorixLib/common/Exception.h"
#include "NorixLib/model/dataObjects/types/NamedValues.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "NorixLib/thread/ReaderWriterLock.h"

namespace Norix::DataObjects {

UserData::UserData() noexcept = default;
UserData::UserData(const UserData& other) = default;

UserData::UserData(UserData&& other) noexcept
    : m_metadata(std::move(other.m_metadata)), m_entries(std::move(other.m_entries)) {
    other.m_metadata.clear();
    other.m_entries.clear();
}

UserData& UserData::operator=(UserData&& other) noexcept {
    std::swap(m_metadata, other.m_metadata);
    std::swap(m_entries, other.m_entries);
    return *this;
}

UserData::~UserData() {
    m_entries.clear();
    m_metadata.clear();
}

const ValueObject* UserData::lookupMetadata(StringView key) const {
    const ReaderWriterLock::ReadGuard guard(cacheLock());
    const Metadata::Entry* found = m_metadata.find(key);
    return found != nullptr ? &found->second : nullptr;
}

void UserData::setMetadata(const String& key, const ValueObject& value) { m_metadata.insertOrAssign(key, value); }

bool UserData::removeMetadata(StringView key) { return m_metadata.erase(key); }

void UserData::includeMetadata(const Metadata& metadata) {
    const int32_t added = metadata.size();
    const int32_t present = m_metadata.size();
    if (added == 0) {
        return;
    }
    if (added < 5 || added < present / 4096) {
        for (const auto& [name, value] : metadata) {
            if (!m_metadata.contains(name)) {
                m_metadata.insert(name, value);
            }
        }
        return;
    }
    // Both maps are sorted: one merge, existing entries first among equal
    // names, appends every entry at the end of the result. The entries are
    // copied (values share their holders), so that a failure part way
    // leaves this map whole; it is replaced only once the merge is done.
    Metadata merged;
    const Metadata::Entry* mine = m_metadata.begin();
    const Metadata::Entry* theirs = metadata.begin();
    while (mine != m_metadata.end() || theirs != metadata.end()) {
        if (theirs == metadata.end() || (mine != m_metadata.end() && !(theirs->first < mine->first))) {
            if (theirs != metadata.end() && mine->first == theirs->first) {
                ++theirs;
            }
            merged.insert(mine->first, mine->second);
            ++mine;
        } else {
            merged.insert(theirs->first, theirs->second);
            ++theirs;
        }
    }
    m_metadata = std::move(merged);
}

void UserData::serializeMetadata(ISerializer& serializer, const Metadata& metadata) {
    auto list = Detail::enterList(serializer, nullptr, metadata.size());
    for (const auto& [name, value] : metadata) {
        auto item = Detail::enterGroup(serializer, "item");
        Detail::writeString(serializer, "name", name);
        auto block = Detail::enterBlock(serializer, "value");
        value.serialize(serializer);
        block.close();
        item.close();
    }
    list.close();
}

UserData::Metadata UserData::deserializeMetadata(IDeserializer& deserializer) {
    Metadata result;
    const int32_t count = deserializer.enterList(nullptr);
    Detail::GroupScope<IDeserializer> list(deserializer, nullptr, Detail::GroupType::List);
    Detail::forEachElement(deserializer, nullptr, count, [&](int32_t) {
        auto item = Detail::enterGroup(deserializer, "item");
        String name = Detail::readString(deserializer, "name");
        auto block = Detail::enterBlock(deserializer, "value");
        try {
            ValueObject value;
            value.deserialize(deserializer);
            result.insert(std::move(name), std::move(value));
        } catch (const Exception&) { // that entry is dropped; the block skips what is left of it
        }
        block.close();
        item.close();
    });
    list.close();
    return result;
}

void UserData::includeStoredMetadata(IDeserializer& deserializer) { includeMetadata(deserializeMetadata(deserializer)); }

} // namespace Norix::DataObjects
