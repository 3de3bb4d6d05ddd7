// The registration table: every class the library registered is found in
// the entity database under the name its getClassName gives, and the
// table's rows are unique, of the registered form and of the right kind.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "LibraryEnvironment.h"
#include "NorixLib/model/EntityDatabase.h"
#include "Tintwork/ClassRegistration.h"
#include "Tintwork/ClassTable.h"
#include "Tintwork/IMap.h"

namespace {

using namespace Norix;

std::string utf8(StringView text) { return String(text).toUtf8('?').text(); }

TEST(TintworkRegistration, RegisteredNamesAreTheDatabaseNamesOfTheClasses) {
    const Stack<StringView> names = Tintwork::getRegisteredClassNames();
    ASSERT_FALSE(names.isEmpty());
    for (const StringView name : names) {
        SCOPED_TRACE(utf8(name));
        const Optional<EntityClassInfo> info = EntityDatabase::getEntityClassInfo(name);
        ASSERT_TRUE(info.hasValue());
        EXPECT_EQ(utf8(info->getClassName()), utf8(name));
        if (!info->isAbstractEntity()) {
            const EntityHolder<Entity> made = EntityDatabase::makeEntityByClassName(String(name));
            ASSERT_TRUE(made);
            EXPECT_EQ(utf8(made->getClassName()), utf8(name));
            EXPECT_EQ(utf8(made->makeNewInstance()->getClassName()), utf8(name));
        }
    }
    EXPECT_TRUE(EntityDatabase::getEntityClassInfo(u"Pellam.IMap")->isAbstractEntity());
}

TEST(TintworkRegistration, TableRowsAreUniqueAndOfTheRegisteredForm) {
    std::set<std::u16string> seen;
    for (const Tintwork::Detail::ClassRow& row : Tintwork::Detail::kClassTable) {
        const std::u16string name(row.name);
        EXPECT_TRUE(seen.insert(name).second) << utf8(row.name);
        EXPECT_EQ(name.rfind(u"Pellam.", 0), 0u) << utf8(row.name);
        EXPECT_EQ(name.find(u"::"), std::u16string::npos) << utf8(row.name);
    }
    // Slots of classes not built yet are not in the entity database (the
    // data sources, which the foundation library registers itself, aside).
    const Stack<StringView> registered = Tintwork::getRegisteredClassNames();
    for (const Tintwork::Detail::ClassRow& row : Tintwork::Detail::kClassTable) {
        bool isRegistered = false;
        for (const StringView name : registered) {
            isRegistered = isRegistered || name == StringView(row.name);
        }
        if (!isRegistered && std::u16string(row.name).find(u"DataSource") == std::u16string::npos) {
            EXPECT_FALSE(EntityDatabase::getEntityClassInfo(row.name).hasValue()) << utf8(row.name);
        }
    }
}

} // namespace
