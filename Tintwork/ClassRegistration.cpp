#include "Tintwork/ClassRegistration.h"

#include <iterator>

#include "NorixLib/base/StopException.h"
#include "NorixLib/model/dataObjects/types/TypeNames.h"
#include "NorixLib/string/String.h"
#include "Tintwork/ClassTable.h"

namespace Norix::Tintwork {
namespace {

constexpr int32_t kRowCount = int32_t(std::size(Detail::kClassTable));

// The registered name of each row; empty while the row is a slot. Filled
// from static initialisers only, which the loader runs one at a time.
StringView g_registered[kRowCount];

int32_t findRow(StringView name) {
    for (int32_t row = 0; row < kRowCount; ++row) {
        if (name == StringView(Detail::kClassTable[row].name)) {
            return row;
        }
    }
    return -1;
}

// Removes the library's registrations when it is unloaded: the class
// information and creators point into its code. Made before the first
// registration, so it is destroyed after every registering unit's statics.
struct UnregisterAtUnload {
    ~UnregisterAtUnload() {
        for (int32_t row = kRowCount - 1; row >= 0; --row) {
            if (!g_registered[row].isEmpty()) {
                EntityDatabase::unregisterClass(g_registered[row]);
                g_registered[row] = StringView();
            }
        }
    }
};

} // namespace

namespace Detail {

StringView registerTableClass(const EntityClassInfo& info, EntityDatabase::Creator creator) {
    static UnregisterAtUnload unregisterAtUnload;
    const String name = DataObjects::Detail::getTypeNameFromTypeIndex(TypeIndex(*info.getClassType()),
                                                                       DataObjects::Detail::TypeNameFormat::Canonical);
    const int32_t row = findRow(name);
    const ClassKind kind = creator ? ClassKind::Concrete : ClassKind::Abstract;
    if (row < 0 || kClassTable[row].kind != kind || !g_registered[row].isEmpty()) {
        Norix::Detail::throwStopException("Tintwork/ClassRegistration", __LINE__);
    }
    g_registered[row] = EntityDatabase::registerClass(name, EntityDatabase::ClassKind::OwnName, info, std::move(creator));
    return g_registered[row];
}

} // namespace Detail

Stack<StringView> getRegisteredClassNames() {
    Stack<StringView> names;
    for (const StringView name : g_registered) {
        if (!name.isEmpty()) {
            names.add(name);
        }
    }
    return names;
}

} // namespace Norix::Tintwork
