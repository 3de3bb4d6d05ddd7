#pragma once
// Earlier or alternative names of a property, kept in the user data of its
// definition under "Pellam.Alias" as a sorted set of Strings without
// duplicates. Converting values between versions of a type pairs a target
// property with a source property of one of its aliases' names.

#include "NorixLib/base/Export.h"
#include "NorixLib/base/FlatSet.h"
#include "NorixLib/string/String.h"

namespace Norix {

namespace DataObjects {
class UserData;
}

/// A declaration option of a property: one more name it answered to before.
struct NORIX_API Alias {
    /// Zero-terminated UTF-8.
    const char* name;

    static constexpr const char16_t* kUserDataKey = u"Pellam.Alias";

    /// Adds the name to the set under "Pellam.Alias" (a name present stays
    /// once); an entry of another type there is replaced.
    static void handleDeclaration(DataObjects::UserData& userData, const Alias& alias);
    /// The aliases stored in the user data; null when there are none.
    static const FlatSet<String>* getAliases(const DataObjects::UserData& userData);
};

} // namespace Norix
