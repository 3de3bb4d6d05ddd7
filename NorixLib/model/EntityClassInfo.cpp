/*
 * Copies, compares and tests class infos, fetching from the registry whatever an info still lacks.
 * An info may start with its identity alone; queries that need more go through makeComplete or
 * getNameRecord, which ask EntityDatabase::getCompleteClassInfo and store the answer in the
 * mutable atomic fields, so a filled field is not looked up again. That lookup takes the
 * registry's read lock and throws for an unregistered class, so these const queries can throw too.
 */
#include "NorixLib/model/EntityClassInfo.h"

#include "NorixLib/common/Exception.h"
#include "NorixLib/model/Entity.h"
#include "NorixLib/model/EntityDatabase.h"

namespace Norix {

EntityClassInfo::EntityClassInfo(const EntityClassInfo& other) noexcept
    : m_identity(other.m_identity), m_classType(other.getClassType()),
      m_instanceTest(other.m_instanceTest.load(std::memory_order_acquire)), m_nameRecord(other.peekNameRecord()) {}

EntityClassInfo& EntityClassInfo::operator=(const EntityClassInfo& other) noexcept {
    m_identity = other.m_identity;
    m_classType.store(other.getClassType(), std::memory_order_release);
    m_instanceTest.store(other.m_instanceTest.load(std::memory_order_acquire), std::memory_order_release);
    m_nameRecord.store(other.peekNameRecord(), std::memory_order_release);
    return *this;
}

EntityClassInfo EntityClassInfo::root() noexcept {
    return of<Entity>();
}

void EntityClassInfo::makeComplete() const {
    const EntityClassInfo complete = EntityDatabase::getCompleteClassInfo(*this);
    // The class type goes in before the instance test because isComplete looks at the test alone:
    // a thread that sees the test through its acquire load must also find the type non-null.
    m_classType.store(complete.getClassType(), std::memory_order_release);
    m_instanceTest.store(complete.m_instanceTest.load(std::memory_order_acquire), std::memory_order_release);
    m_nameRecord.store(complete.peekNameRecord(), std::memory_order_release);
}

bool EntityClassInfo::operator==(const EntityClassInfo& other) const {
    if (!(m_identity == other.m_identity)) {
        return false;
    }
    // With no record on either side, identity alone decides and no lookup happens. Otherwise
    // record addresses are compared, so infos of one class taken from registrations under
    // different names are unequal.
    if (peekNameRecord() == nullptr && other.peekNameRecord() == nullptr) {
        return true;
    }
    return &getNameRecord() == &other.getNameRecord();
}

bool EntityClassInfo::isBaseClassOf(const Entity* entity) const {
    InstanceTest test = m_instanceTest.load(std::memory_order_acquire);
    if (test == nullptr) {
        makeComplete();
        test = m_instanceTest.load(std::memory_order_acquire);
    }
    return test(entity);
}

bool EntityClassInfo::isExactClassOf(const Entity* entity) const {
    if (!isComplete()) {
        makeComplete();
    }
    // The null check has to come first, since typeid on a dereferenced null pointer throws
    // std::bad_typeid.
    return entity != nullptr && TypeIndex(typeid(*entity)) == TypeIndex(*getClassType());
}

bool EntityClassInfo::isAbstractEntity() const {
    if (const Optional<bool> answer = EntityDatabase::isEntityAbstract(*this)) {
        return *answer;
    }
    // For an incomplete info of an unregistered class, makeComplete throws its own exception; the
    // message below needs a class type it can dereference.
    if (!isComplete()) {
        makeComplete();
    }
    throw Exception(String(u"Entity class ") << StringView(TypeIndex(*getClassType()).getName()).quoted()
                                             << u" has not been registered to entity database.");
}

const EntityClassInfo::NameRecord& EntityClassInfo::getNameRecord() const {
    const NameRecord* record = peekNameRecord();
    if (record == nullptr) {
        // Only the name record is taken from the registry: the class type and
        // test of a complete info stay as they are.
        const EntityClassInfo complete = EntityDatabase::getCompleteClassInfo(*this);
        record = complete.peekNameRecord();
        if (!isComplete()) {
            m_classType.store(complete.getClassType(), std::memory_order_release);
            m_instanceTest.store(complete.m_instanceTest.load(std::memory_order_acquire), std::memory_order_release);
        }
        m_nameRecord.store(record, std::memory_order_release);
    }
    return *record;
}

StringView EntityClassInfo::getClassName() const {
    return getNameRecord().name;
}

} // namespace Norix
