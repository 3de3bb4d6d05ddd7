// The entity data stream (".entity-data" of a model container): the format
// version, then one record per entity of the saver's save list, each a group
// "entity" with the entity's reference data and its block "data".
//
// The entities' external-data operations run in parallel on the default
// scheduler, all with the one serializer or deserializer of the stream: its
// decorator lookups are plain reads then (no memo scope is open over it),
// and the loader's record mark is set once around the whole loop.

#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/XmlSerialization.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/entities/EntityGraphUtils.h"
#include "NorixLib/model/entities/EntityReferenceImpl.h"
#include "NorixLib/model/entities/EntityVisitor.h"
#include "NorixLib/thread/ParallelFor.h"

namespace Norix::Detail {

namespace {

constexpr int32_t kEntityDataVersion = 20211214;
// Task kinds of the two external-data loops.
constexpr uint64_t kSaveExternalDataKind = 0x456e745361766558ull;
constexpr uint64_t kLoadExternalDataKind = 0x456e744c6f616458ull;

// Runs body(i) for every index below count: several on the default
// scheduler's workers (the caller waits, and a failure reaches it), a single
// one on the calling thread.
template <class Body>
void forEachExternal(int32_t count, uint64_t kind, Body body) {
    if (count <= 0) return;
    if (count == 1) {
        const ExecutionStackEntry entry(kind, Scheduler::getCurrentTaskNestingLevel() + 1);
        body(int32_t(0));
        return;
    }
    parallelFor(int32_t(0), count, 1, TaskPriority::Normal, Scheduler::getDefaultScheduler(), std::move(body), kind);
}

// Gives the entity a fresh data object of its type, dropping the references
// the old one held.
void resetData(Entity& entity) noexcept {
    GenericObject* data = entity.getData();
    if (data == nullptr || !data->isValid()) return;
    try {
        if (const SharedPtr<DataObjects::ObjectDefinition> type = data->getObjectDefinition()) {
            *data = GenericObject::construct(type);
        }
    } catch (...) {
        // A data object that cannot be reset keeps its references.
    }
}

} // namespace

void EntityReferenceSaverImpl::serializeReferencedEntities(ISerializer& serializer, TaskProgress& progress) {
    progress.setTaskSize(3);
    serializeFormatVersion(serializer, kEntityDataVersion);
    {
        // Close the list over the strong references inside listed entities;
        // entities appended meanwhile are visited too.
        // Data objects written by Entity's own saveInternalData have their
        // references read in place, in the order the visitor meets them.
        TaskProgress gathering = progress.makeSubTask(1);
        const Function<void(const EntityHolder<Entity>&)> enqueue = [this](const EntityHolder<Entity>& entity) {
            enqueueVisited(entity);
        };
        EntityVisitor visitor(enqueue);
        const SerializationContextList::MemoScope visitorMemo(visitor.getSerializer().contexts());
        DataObjectReferenceReader references;
        visitor.setDataObjectReader([&](const Entity& entity) { references.read(entity, enqueue); });
        for (int32_t i = 0; i < m_saveList.size(); ++i) {
            // The list holds the entity while it grows.
            Entity& entity = const_cast<Entity&>(*m_saveList[i]);
            serializeEntityValue(visitor.getSerializer(), entity);
            gathering.advance(1);
        }
    }
    const int32_t count = m_saveList.size();
    {
        TaskProgress external = progress.makeSubTask(1);
        external.setTaskSize(count);
        forEachExternal(count, kSaveExternalDataKind, [&](int32_t i) {
            const_cast<Entity&>(*m_saveList[i]).saveExternalData(serializer);
            external.advance(1);
        });
    }
    // Entities and references ask for the same decorators each time.
    const SerializationContextList::MemoScope memo(serializer.contexts());
    TaskProgress writing = progress.makeSubTask(1);
    writing.setTaskSize(count);
    struct WritingList {
        bool& flag;
        explicit WritingList(bool& writing) : flag(writing) { flag = true; }
        ~WritingList() { flag = false; }
    } writingList(m_writingList);
    serializer.enterList(nullptr, count);
    for (int32_t i = 0; i < count; ++i) {
        // Nothing is added while the list is written.
        const EntityHolder<const Entity>& entity = m_saveList[i];
        serializer.enterGroup("entity");
        writeReferenceGroup(serializer, nullptr, entity);
        serializeEntityValue(serializer, const_cast<Entity&>(*entity));
        serializer.exitGroup("entity", SerializerBase::GroupType::Group);
        writing.advance(1);
    }
    serializer.exitGroup(nullptr, SerializerBase::GroupType::List);
}

void EntityReferenceLoaderImpl::deserializeReferencedEntities(IDeserializer& deserializer, TaskProgress& progress) {
    if (deserializeFormatVersion(deserializer) != kEntityDataVersion) {
        throw Exception(u"Unsupported version of the entity data stream.");
    }
    progress.setTaskSize(2);
    try {
        readRecords(deserializer, progress);
    } catch (...) {
        // Nothing read reaches the caller: the entities made so far would
        // otherwise keep each other alive through strong cycles.
        releaseEntities();
        throw;
    }
}

void EntityReferenceLoaderImpl::readRecords(IDeserializer& deserializer, TaskProgress& progress) {
    {
        TaskProgress reading = progress.makeSubTask(1);
        // Records and their references ask for the same decorators each time.
        const SerializationContextList::MemoScope memo(deserializer.contexts());
        // The count comes from the file: it sizes the progress only, never
        // an allocation; each record read must be present in the bytes.
        const int32_t count = deserializer.enterList(nullptr);
        const auto readRecord = [&] {
            deserializer.enterGroup("entity");
            readReferenceGroup(deserializer, nullptr, m_record);
            deserializeEntity(m_record, deserializer);
            deserializer.exitGroup("entity", SerializerBase::GroupType::Group);
            reading.advance(1);
        };
        if (count >= 0) {
            reading.setTaskSize(count);
            for (int32_t i = 0; i < count; ++i) {
                readRecord();
            }
        } else {
            while (!deserializer.isEndOfGroup(nullptr)) {
                readRecord();
            }
        }
        deserializer.exitGroup(nullptr, SerializerBase::GroupType::List);
    }
    if (!m_pending.empty()) {
        for (const Entry& entry : m_entries) {
            if (!entry.weakOnly && entry.entity && m_pending.contains(entry.entity->getInstanceNumber())) {
                throw Exception(kMissingRecords);
            }
        }
    }
    m_recordsRead = true;
    TaskProgress external = progress.makeSubTask(1);
    external.setTaskSize(m_loaded.size());
    readInRecord([&] {
        forEachExternal(m_loaded.size(), kLoadExternalDataKind, [&](int32_t i) {
            m_loaded[i]->loadExternalData(deserializer);
            external.advance(1);
        });
    });
}

void EntityReferenceLoaderImpl::releaseEntities() noexcept {
    for (const Entry& entry : m_entries) {
        if (entry.entity) resetData(*entry.entity);
    }
    m_loaded.clear();
}

bool EntityReferenceLoaderImpl::edgesReachEveryEntity() const {
    const int32_t n = m_entries.size();
    // The edges by record entry (a counting sort), then a walk from the roots.
    std::vector<int32_t> first(size_t(n) + 1, 0);
    for (const auto& edge : m_strongEdges) ++first[size_t(edge.first) + 1];
    for (int32_t i = 0; i < n; ++i) first[size_t(i) + 1] += first[size_t(i)];
    std::vector<int32_t> targets(size_t(m_strongEdges.size()));
    {
        std::vector<int32_t> next(first.begin(), first.end() - 1);
        for (const auto& edge : m_strongEdges) targets[size_t(next[size_t(edge.first)]++)] = edge.second;
    }
    std::vector<char> reached(size_t(n), 0);
    std::vector<int32_t> todo;
    for (int32_t i = 0; i < n; ++i) {
        if (m_entries[i].root) {
            reached[size_t(i)] = 1;
            todo.push_back(i);
        }
    }
    while (!todo.empty()) {
        const int32_t at = todo.back();
        todo.pop_back();
        for (int32_t k = first[size_t(at)]; k < first[size_t(at) + 1]; ++k) {
            const int32_t target = targets[size_t(k)];
            if (!reached[size_t(target)]) {
                reached[size_t(target)] = 1;
                todo.push_back(target);
            }
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        if (m_entries[i].entity && !reached[size_t(i)]) return false;
    }
    return true;
}

void EntityReferenceLoaderImpl::releaseUnreachedEntities() noexcept {
    if (m_entries.isEmpty()) return;
    try {
        // The common case: the references the records held already reach
        // every entity, and nothing needs a reset. When they do not (a
        // cycle that nothing refers to, data changed since), the entities'
        // data are walked as they are now.
        if (edgesReachEveryEntity()) return;
        // The entities made here, and those of them the roots reach: each
        // one reached is walked once, through the references its data
        // (and whatever its class writes itself) holds.
        InstanceNumberSet made;
        int64_t madeCount = 0;
        for (const Entry& entry : m_entries) {
            if (entry.entity && made.insert(entry.entity->getInstanceNumber())) ++madeCount;
        }
        InstanceNumberSet reached;
        int64_t reachedCount = 0;
        Stack<EntityHolder<Entity>> todo;
        const Function<void(const EntityHolder<Entity>&)> reach = [&](const EntityHolder<Entity>& entity) {
            if (entity && made.contains(entity->getInstanceNumber()) && reached.insert(entity->getInstanceNumber())) {
                ++reachedCount;
                todo.push(entity);
            }
        };
        for (const Entry& entry : m_entries) {
            if (entry.root) reach(entry.entity);
        }
        if (reachedCount < madeCount) {
            EntityVisitor visitor(reach);
            const SerializationContextList::MemoScope visitorMemo(visitor.getSerializer().contexts());
            DataObjectReferenceReader references;
            visitor.setDataObjectReader([&](const Entity& entity) { references.read(entity, reach); });
            while (!todo.isEmpty() && reachedCount < madeCount) {
                const EntityHolder<Entity> entity = todo.popValue();
                serializeEntityValue(visitor.getSerializer(), *entity);
            }
        }
        if (reachedCount == madeCount) return;
        for (const Entry& entry : m_entries) {
            if (!entry.entity || reached.contains(entry.entity->getInstanceNumber())) continue;
            resetData(*entry.entity);
        }
    } catch (...) {
        // Without the walk nothing is reset: an entity that may still be
        // reached keeps its data.
    }
}

} // namespace Norix::Detail
