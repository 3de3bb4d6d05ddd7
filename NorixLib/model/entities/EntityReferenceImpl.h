#pragma once
// Internal state of the reference savers and loaders, shared by the plain
// and inline forms and by the entity data stream.

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "NorixLib/base/Stack.h"
#include "NorixLib/model/Entity.h"
#include "NorixLib/model/entities/InstanceNumberTable.h"
#include "NorixLib/model/entities/EntitySerialization.h"

namespace Norix::Detail {

/// The group name of a reference kind; stops on any other kind.
const char* referenceGroupName(int32_t kind);
/// The record of a holder (empty class and id 0 for null).
EntityReferenceData makeReferenceData(const EntityHolder<const Entity>& entity);
/// "class", then "id" when there is a class, without a group of their own.
void writeReferenceData(ISerializer& serializer, const EntityReferenceData& data);
void readReferenceData(IDeserializer& deserializer, EntityReferenceData& data);
/// The record in a group of the given name (null: no name), filter type
/// EntityReferenceData.
void writeReferenceGroup(ISerializer& serializer, const char* name, const EntityReferenceData& data);
/// The same for the record of a holder, built only for a property filter.
void writeReferenceGroup(ISerializer& serializer, const char* name, const EntityHolder<const Entity>& entity);
EntityReferenceData readReferenceGroup(IDeserializer& deserializer, const char* name);
/// The same into `data`, reusing its class name's block.
void readReferenceGroup(IDeserializer& deserializer, const char* name, EntityReferenceData& data);

class EntityReferenceSaverImpl {
public:
    explicit EntityReferenceSaverImpl(EntityMapping mapping) : m_mapping(std::move(mapping)) {}

    /// The entity written in place of the reference (mapping called once
    /// per distinct entity): `entity` itself without a mapping, else the
    /// memo's holder. Valid while `entity` and the saver are.
    const EntityHolder<const Entity>& mapEntity(const EntityHolder<const Entity>& entity);
    /// mapEntity, and the mapped entity onto the save list when new (while
    /// the list is written, nothing is added and an empty holder returned).
    const EntityHolder<const Entity>& enqueueEntity(const EntityHolder<const Entity>& entity);
    /// enqueueEntity for a reference met while gathering.
    void enqueueVisited(const EntityHolder<Entity>& entity);
    /// The plain reference group of the mapped holder.
    void writeReference(ISerializer& serializer, const EntityHolder<const Entity>& mapped, int32_t kind) const;
    /// True the first time an entity is written inline.
    bool markInlined(const Entity& entity) { return m_inlined.insert(entity.getInstanceNumber()); }

    void serializeReferencedEntities(ISerializer& serializer, TaskProgress& progress);

private:
    EntityMapping m_mapping;
    // Source entities are held while mapped ones are in use, so no address
    // is reused during a save; without a mapping nothing is remembered.
    std::unordered_map<const Entity*, std::pair<EntityHolder<const Entity>, EntityHolder<const Entity>>> m_memo;
    Stack<EntityHolder<const Entity>> m_saveList;
    InstanceNumberSet m_saved;
    InstanceNumberSet m_inlined;
    bool m_writingList = false;
};

class EntityReferenceLoaderImpl {
public:
    explicit EntityReferenceLoaderImpl(EntityFactory factory);
    ~EntityReferenceLoaderImpl();

    /// The entity of the record's id, created on its first reference;
    /// throws when the id was met under another class name.
    EntityHolder<Entity> resolveReference(const EntityReferenceData& data, int32_t kind);
    /// Reads the data of one entity record (into a dummy when the factory
    /// made no entity).
    EntityHolder<Entity> deserializeEntity(const EntityReferenceData& data, IDeserializer& deserializer);
    /// The plain reference group: its entity, or null.
    EntityHolder<Entity> readReference(IDeserializer& deserializer, int32_t kind);

    void deserializeReferencedEntities(IDeserializer& deserializer, TaskProgress& progress);

    static constexpr const char16_t* kMissingRecords = u"Not all referenced entities were deserialized.";

private:
    struct Entry {
        int32_t classIndex; ///< into m_classNames
        EntityHolder<Entity> entity;
        bool weakOnly;
        /// Strongly referenced from outside every record: a root of the read.
        bool root = false;
    };
    /// Marks the reading of a record's data (or external data): references
    /// read meanwhile come from inside the records.
    struct RecordScope {
        explicit RecordScope(EntityReferenceLoaderImpl& loader) : depth(loader.m_recordDepth) { ++depth; }
        ~RecordScope() { --depth; }
        RecordScope(const RecordScope&) = delete;
        RecordScope& operator=(const RecordScope&) = delete;
        int32_t& depth;
    };

public:
    /// Runs `read` as the reading of a record's data.
    template <class Read>
    void readInRecord(Read&& read) {
        const RecordScope scope(*this);
        read();
    }

private:

    /// The index of the class name in m_classNames, added when new.
    int32_t internClassName(StringView className);
    /// Records a strong reference to the entry read in the current record.
    void noteStrongReference(int32_t target);
    void readRecords(IDeserializer& deserializer, TaskProgress& progress);
    /// Resets the data of every entity made here, so that none keeps another
    /// alive once the loader lets them go.
    void releaseEntities() noexcept;
    /// Resets the data of every entity made here that no root reaches
    /// through strong references: nothing outside holds those, and the ones
    /// in a strong cycle would otherwise keep each other alive.
    void releaseUnreachedEntities() noexcept;

    EntityFactory m_factory;
    // The id map: its entries in the order the ids were met, found by id.
    Stack<Entry> m_entries;
    // Each class name met, stored once: a model's many entities of few
    // classes keep no name each. The map's keys view the names' blocks,
    // which stay where they are when the Stack grows (a String keeps its
    // block when moved).
    Stack<String> m_classNames;
    std::unordered_map<std::u16string_view, int32_t> m_classIndex;
    int32_t m_lastClass = -1;
    // The records read, reused: a reference group and an entity record.
    EntityReferenceData m_reference;
    EntityReferenceData m_record;
    InstanceNumberTable<int32_t> m_ids;
    // The entities made for ids that no record has filled yet, by identity.
    InstanceNumberSet m_pending;
    Stack<EntityHolder<Entity>> m_loaded;
    EntityHolder<Entity> m_dummy;
    // Set once the entity data stream's records are read.
    bool m_recordsRead = false;
    // Above 0 while the data of a record is read.
    int32_t m_recordDepth = 0;
    // The entry whose record data is being read: kNoRecord outside records
    // and while external data is read, kIgnoredRecord in a record read
    // into the dummy.
    static constexpr int32_t kNoRecord = -1;
    static constexpr int32_t kIgnoredRecord = -2;
    int32_t m_currentRecord = kNoRecord;
    // The entry resolveReference last handed out.
    int32_t m_resolved = -1;
    // The strong references the records held, as (record entry, target
    // entry): when they reach every entity from the roots, the loader
    // need not walk the entities' data again to find the unreached ones.
    Stack<std::pair<int32_t, int32_t>> m_strongEdges;
    /// True when the roots reach every entity made through m_strongEdges.
    bool edgesReachEveryEntity() const;
};

} // namespace Norix::Detail
