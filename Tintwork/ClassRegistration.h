#pragma once
// Registration of the library's entity classes while it loads. A class's
// source registers it once at namespace scope and keeps the returned name for
// getClassName:
//
//   const StringView g_name = Tintwork::registerEntityClass<UvMapper>(&UvMapper::makeNew);
//   const StringView g_base = Tintwork::registerAbstractEntityClass<IMap>();
//
// The name is the class's canonical type name ("Pellam.UvMapper"); it must be
// a row of the class table (ClassTable.h) of the same kind, registered once.
// The registrations are removed when the library is unloaded, since their
// class information and creators point into its code.

#include "NorixLib/base/Stack.h"
#include "NorixLib/model/EntityClassInfo.h"
#include "NorixLib/model/EntityDatabase.h"
#include "NorixLib/string/StringView.h"
#include "Tintwork/Export.h"

namespace Norix::Tintwork {

namespace Detail {
/// Registers with the entity database and fills the class's table row; an
/// empty creator marks an abstract class.
StringView registerTableClass(const EntityClassInfo& info, EntityDatabase::Creator creator);
} // namespace Detail

template <class C>
StringView registerEntityClass(EntityHolder<C> (*creator)()) {
    return Detail::registerTableClass(EntityClassInfo::of<C>(),
                                      EntityDatabase::Creator([creator] { return EntityHolder<Entity>(creator()); }));
}

template <class C>
StringView registerAbstractEntityClass() {
    return Detail::registerTableClass(EntityClassInfo::of<C>(), EntityDatabase::Creator());
}

/// The names of every entity class the library registered, in table order.
TINTWORK_API Stack<StringView> getRegisteredClassNames();

} // namespace Norix::Tintwork
