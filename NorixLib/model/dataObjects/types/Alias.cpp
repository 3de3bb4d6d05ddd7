/*
 * Keeps a property's alternative names as one set in its user data, rewritten whole on each
 * addition.
 */
#include "NorixLib/model/dataObjects/types/Alias.h"


#include "NorixLib/model/dataObjects/types/UserData.h"

namespace Norix {

void Alias::handleDeclaration(DataObjects::UserData& userData, const Alias& alias) {
    const FlatSet<String>* stored = getAliases(userData);
    // Works on a copy because getAliases gives read-only access; the first alias starts from an
    // empty set.
    FlatSet<String> aliases = stored != nullptr ? *stored : FlatSet<String>();
    aliases.insert(String::fromUtf8(alias.name, '?'));
    userData.setEntry(String(kUserDataKey), std::move(aliases));
}

const FlatSet<String>* Alias::getAliases(const DataObjects::UserData& userData) {
    return userData.getEntry<FlatSet<String>>(StringView(kUserDataKey));
}

} // namespace Norix
