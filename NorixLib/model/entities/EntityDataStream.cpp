// The entity data stream (".entity-data" of a model container): the format
// version, then one record per entity of the saver's save list, each a group
// "entity" with the entity's reference data and its block "data".
//
// The entities' external-data operations all receive the one serializer or
// deserializer of the stream, so they run one after the other on the
// calling thread, in list order: a stream cannot take writes or reads from
// several threads at once.

#include <cstddef>
#include <cstring>

#include "NorixLib/base/StopException.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/io/XmlSerialization.h"
#include "NorixLib/model/entities/EntityGraphUtils.h"
#include "NorixLib/model/entities/EntityReferenceImpl.h"
#include "NorixLib/model/entities/EntityVisitor.h"

namespace Norix::Detail {

namespace {

constexpr int32_t kEntityDataVersion = 20211214;

// Tells the entities whose stored data is exactly their data object: their
// class keeps Entity's own saveInternalData, so the references the visitor
// would meet writing them are the data object's. Told by the function in
// that slot of the entity's virtual table, compared with a class's that does
// not override it (Itanium C++ ABI on x86: a pointer to a virtual member
// holds 1 + the slot's byte offset). Elsewhere every entity is written.
class OwnDataTest {
public:
    OwnDataTest() {
#if defined(__x86_64__) || defined(__i386__)
        const auto member = &Plain::saveInternalData;
        static_assert(sizeof(member) == 2 * sizeof(std::ptrdiff_t));
        std::ptrdiff_t parts[2];
        std::memcpy(parts, &member, sizeof(parts));
        if ((parts[0] & 1) != 0 && parts[1] == 0) {
            m_slot = (parts[0] - 1) / std::ptrdiff_t(sizeof(void*));
            m_plainTable = tableOf(*m_plain);
            m_plainFunction = m_plainTable[m_slot];
        }
#endif
    }

    bool savesOwnDataOnly(const Entity& entity) {
        if (m_slot < 0) {
            return false;
        }
        void* const* table = tableOf(entity);
        if (table != m_lastTable) {
            m_lastTable = table;
            m_lastAnswer = table[m_slot] == m_plainFunction;
        }
        return m_lastAnswer;
    }

private:
    class Plain final : public Entity {
    public:
        using Entity::saveInternalData;
        StringView getClassName() const override { NORIX_STOP(); }
        EntityHolder<Entity> makeNewInstance() const override { NORIX_STOP(); }
    };

    static void* const* tableOf(const Entity& entity) {
        void* const* table = nullptr;
        std::memcpy(&table, static_cast<const void*>(&entity), sizeof(table));
        return table;
    }

    EntityHolder<Entity> m_plain = Entity::create<Plain>(Entity::DataFactory());
    std::ptrdiff_t m_slot = -1;
    void* const* m_plainTable = nullptr;
    void* m_plainFunction = nullptr;
    void* const* m_lastTable = nullptr;
    bool m_lastAnswer = false;
};

} // namespace

void EntityReferenceSaverImpl::serializeReferencedEntities(ISerializer& serializer, TaskProgress& progress) {
    progress.setTaskSize(3);
    serializeFormatVersion(serializer, kEntityDataVersion);
    // Entities and references ask for the same decorators each time.
    const SerializationContextList::MemoScope memo(serializer.contexts());
    {
        // Close the list over the strong references inside listed entities;
        // entities appended meanwhile are visited too.
        // An entity that stores just its data object has the references
        // read from it in place, in the order the visitor meets them.
        TaskProgress gathering = progress.makeSubTask(1);
        const Function<void(const EntityHolder<Entity>&)> enqueue = [this](const EntityHolder<Entity>& entity) {
            enqueueVisited(entity);
        };
        EntityVisitor visitor(enqueue);
        const SerializationContextList::MemoScope visitorMemo(visitor.getSerializer().contexts());
        DataObjectReferenceReader references;
        OwnDataTest ownData;
        for (int32_t i = 0; i < m_saveList.size(); ++i) {
            // The list holds the entity while it grows.
            Entity& entity = const_cast<Entity&>(*m_saveList[i]);
            if (ownData.savesOwnDataOnly(entity)) {
                references.read(entity, enqueue);
            } else {
                serializeEntityValue(visitor.getSerializer(), entity);
            }
            gathering.advance(1);
        }
    }
    const int32_t count = m_saveList.size();
    {
        TaskProgress external = progress.makeSubTask(1);
        external.setTaskSize(count);
        for (int32_t i = 0; i < count; ++i) {
            const_cast<Entity&>(*m_saveList[i]).saveExternalData(serializer);
            external.advance(1);
        }
    }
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
        serializer.enterGroup(u"entity");
        writeReferenceGroup(serializer, nullptr, entity);
        serializeEntityValue(serializer, const_cast<Entity&>(*entity));
        serializer.exitGroup(u"entity", SerializerBase::GroupType::Group);
        writing.advance(1);
    }
    serializer.exitGroup(nullptr, SerializerBase::GroupType::List);
}

void EntityReferenceLoaderImpl::deserializeReferencedEntities(IDeserializer& deserializer, TaskProgress& progress) {
    if (deserializeFormatVersion(deserializer) != kEntityDataVersion) {
        throw Exception(u"Unsupported version of the entity data stream.");
    }
    progress.setTaskSize(2);
    {
        TaskProgress reading = progress.makeSubTask(1);
        // The count comes from the file: it sizes the progress only, never
        // an allocation; each record read must be present in the bytes.
        const int32_t count = deserializer.enterList(nullptr);
        const auto readRecord = [&] {
            deserializer.enterGroup(u"entity");
            const EntityReferenceData data = readReferenceGroup(deserializer, nullptr);
            deserializeEntity(data, deserializer);
            deserializer.exitGroup(u"entity", SerializerBase::GroupType::Group);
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
                throw Exception(u"Not all referenced entities were deserialized.");
            }
        }
    }
    TaskProgress external = progress.makeSubTask(1);
    external.setTaskSize(m_loaded.size());
    for (const EntityHolder<Entity>& entity : m_loaded) {
        entity->loadExternalData(deserializer);
        external.advance(1);
    }
}

} // namespace Norix::Detail
