// UserData's members: its metadata map holds value objects, so they are
// defined here rather than beside the user-data owners in native/.

#include "NorixLib/model/dataObjects/native/UserData.h"

#include <map>
#include <utility>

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

} // namespace Norix::DataObjects
