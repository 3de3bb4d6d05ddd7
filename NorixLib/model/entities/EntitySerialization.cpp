/*
 * Saves and loads links between entities as a class name plus a 64-bit id, the instance number of
 * the entity written. On saving, an entity goes through the optional mapping, a strong one also
 * joins the save list, and then its record is written. On loading, the first record with a given
 * id creates the entity, which may stay empty until its own data is read; later records with that
 * id get the same entity. The inline forms instead put an entity's data at its first strong
 * reference. The loader also notes who holds whom strongly, so that it can tell which entities the
 * outside still reaches.
 */
#include "NorixLib/model/entities/EntitySerialization.h"

#include "NorixLib/base/StopException.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/XmlSerialization.h"
#include "NorixLib/model/entities/EntityReferenceImpl.h"
#include "NorixLib/model/entities/EntityVisitor.h"
#include "NorixLib/model/entities/SerializationScopes.h"

namespace Norix {
namespace Detail {

namespace {

// Consumes the data of a record whose entity the factory did not make.
class DummyEntity final : public Entity {
public:
    // deserializeEntity returns a null holder for a skipped record, not the dummy, so no caller
    // gets to ask the dummy for its class or for a new instance.
    StringView getClassName() const override { NORIX_STOP(); }
    EntityHolder<Entity> makeNewInstance() const override { NORIX_STOP(); }
};

} // namespace

// Savers and loaders both take the group name from here, so changing a string changes what is
// looked up in existing named-group data.
const char* referenceGroupName(int32_t kind) {
    switch (kind) {
    case EntityReferenceTypeInfo::Strong:
        return "entity_reference";
    case EntityReferenceTypeInfo::Weak:
        return "entity_weak_reference";
    }
    NORIX_STOP();
}

EntityReferenceData makeReferenceData(const EntityHolder<const Entity>& entity) {
    // The empty class name is what marks null in the stream; the id is not looked at for that.
    if (!entity) {
        return {};
    }
    return {String(entity->getClassName()), entity->getInstanceNumber()};
}

void writeReferenceData(ISerializer& serializer, const EntityReferenceData& data) {
    serializeObjectType(serializer, data.className, "class");
    // A null reference has no id at all, not a zero one. A reader has to test the class name
    // first, or in a binary stream it would take the next value's bytes for the id.
    if (!data.className.isEmpty()) {
        filteredGroup(serializer, TypeIndex::of<uint64_t>(), "id", &data.id,
                      [&] { serializer.serializeUInt(data.id, 8); });
    }
}

void readReferenceData(IDeserializer& deserializer, EntityReferenceData& data) {
    // Every reference and record reads one: the binary reader's class and id
    // are read straight, without the groups that read nothing there, and
    // from the bytes where they lie when they can be (a record's lie at the
    // root of the stream, outside any block).
    BinaryDeserializer* binary = deserializer.propertyFilter == nullptr ? asBinaryDeserializer(deserializer) : nullptr;
    // Taken without a property filter only, since a filter has to be shown the "id" group that
    // this path leaves out.
    if (binary != nullptr) {
        // Both steps must succeed in the window. If the name fits but the id does not, the
        // fallback reads the name again from its start, so it relies on a failed readInPlace not
        // having moved the read position.
        const bool inPlace = binary->readInPlace([&](ReadWindow& window) {
            return window.takeShortAsciiString(data.className) &&
                   (data.className.isEmpty() || window.takeUInt(8, data.id));
        });
        if (!inPlace) {
            binary->deserializeStringInline(data.className);
            if (!data.className.isEmpty()) {
                data.id = binary->deserializeUIntInline(8);
            }
        }
        return;
    }
    deserializeObjectType(deserializer, "class", data.className);
    if (!data.className.isEmpty()) {
        filteredGroup(deserializer, TypeIndex::of<uint64_t>(), "id", &data.id,
                      [&] { data.id = deserializer.deserializeUIntInline(8); });
    }
}

void writeReferenceGroup(ISerializer& serializer, const char* name, const EntityReferenceData& data) {
    filteredGroup(serializer, TypeIndex::of<EntityReferenceData>(), name, &data,
                  [&] { writeReferenceData(serializer, data); });
}

void writeReferenceGroup(ISerializer& serializer, const char* name, const EntityHolder<const Entity>& entity) {
    if (serializer.propertyFilter != nullptr) {
        // The filter is shown the record.
        writeReferenceGroup(serializer, name, makeReferenceData(entity));
        return;
    }
    // The name stays a view here, which spares building a String for each reference written
    // without a filter.
    const StringView className = entity ? entity->getClassName() : StringView();
    // The bytes written here must match what readReferenceData takes: the class, then an
    // eight-byte id unless the class is empty.
    if (BinarySerializer* binary = asBinarySerializer(serializer)) {
        // Its plain groups write nothing: the class, and the id with a class.
        serializeObjectType(*binary, className, "class");
        if (!className.isEmpty()) {
            binary->serializeUInt(entity->getInstanceNumber(), 8);
        }
        return;
    }
    // The value pointer can be null because a filter, which would look at it, was ruled out above.
    filteredGroup(serializer, TypeIndex::of<EntityReferenceData>(), name, nullptr, [&] {
        serializeObjectType(serializer, className, "class");
        if (!className.isEmpty()) {
            const uint64_t id = entity->getInstanceNumber();
            filteredGroup(serializer, TypeIndex::of<uint64_t>(), "id", &id, [&] { serializer.serializeUInt(id, 8); });
        }
    });
}

void readReferenceGroup(IDeserializer& deserializer, const char* name, EntityReferenceData& data) {
    // The loader reuses one record for many references, and readReferenceData leaves the id alone
    // when the class is empty. Without this reset a null reference would keep the id of the one
    // before it.
    data.className.clear();
    data.id = 0;
    if (deserializer.propertyFilter == nullptr && asBinaryDeserializer(deserializer) != nullptr) {
        // The binary reader's groups read nothing: only the record is left.
        readReferenceData(deserializer, data);
        return;
    }
    filteredGroup(deserializer, TypeIndex::of<EntityReferenceData>(), name, &data,
                  [&] { readReferenceData(deserializer, data); });
}

EntityReferenceData readReferenceGroup(IDeserializer& deserializer, const char* name) {
    EntityReferenceData data;
    readReferenceGroup(deserializer, name, data);
    return data;
}

// Saver

namespace {
// Has static lifetime because enqueueEntity returns a reference to it.
const EntityHolder<const Entity> kNoEntity;
} // namespace

// Looks the source entity up by address and calls the mapping on a miss. A mapping result of null
// is remembered like any other, so the mapping is not asked again for that entity.
const EntityHolder<const Entity>& EntityReferenceSaverImpl::mapEntity(const EntityHolder<const Entity>& entity) {
    if (!entity || !m_mapping) {
        return entity;
    }
    if (const auto found = m_memo.find(entity.get()); found != m_memo.end()) {
        return found->second.second;
    }
    EntityHolder<const Entity> mapped = m_mapping(entity);
    // The returned reference points into the map's node. Later insertions may rehash the map but
    // do not move its elements, so a caller can keep the reference while nested references are
    // mapped.
    return m_memo.emplace(entity.get(), std::make_pair(entity, std::move(mapped))).first->second.second;
}

const EntityHolder<const Entity>& EntityReferenceSaverImpl::enqueueEntity(const EntityHolder<const Entity>& entity) {
    const EntityHolder<const Entity>& mapped = mapEntity(entity);
    // Duplicates are judged by the mapped entity's number: two sources mapped to one entity put it
    // on the list once.
    if (mapped && m_saved.insert(mapped->getInstanceNumber())) {
        if (m_writingList) {
            return kNoEntity;
        }
        m_saveList.push(mapped);
    }
    return mapped;
}

// Without a mapping the source is what gets written, so its own number is checked against the same
// set that enqueueEntity uses. With one, enqueueEntity does the work and its result is dropped, as
// just the list matters here.
void EntityReferenceSaverImpl::enqueueVisited(const EntityHolder<Entity>& entity) {
    if (!m_mapping) {
        // The holder is converted only for an entity new to the list.
        if (entity && m_saved.insert(entity->getInstanceNumber()) && !m_writingList) {
            m_saveList.push(EntityHolder<const Entity>(entity));
        }
        return;
    }
    enqueueEntity(EntityHolder<const Entity>(entity));
}

void EntityReferenceSaverImpl::writeReference(ISerializer& serializer, const EntityHolder<const Entity>& mapped,
                                              int32_t kind) const {
    writeReferenceGroup(serializer, referenceGroupName(kind), mapped);
}

// Loader

EntityReferenceLoaderImpl::EntityReferenceLoaderImpl(EntityFactory factory)
    : m_factory(std::move(factory)), m_dummy(Entity::create<DummyEntity>(Entity::DataFactory())) {}

// The body runs before the members are destroyed, so the entries and the edges between them are
// still there to be walked.
EntityReferenceLoaderImpl::~EntityReferenceLoaderImpl() { releaseUnreachedEntities(); }

int32_t EntityReferenceLoaderImpl::internClassName(StringView className) {
    const std::u16string_view key(className.data(), size_t(className.length()));
    // Shortcut for runs of the same class, which skips the hash lookup. For the names A, A, B, A
    // the results are 0, 0, 1, 0: the second comes from here, the last from the map.
    if (m_lastClass >= 0 && sameObjectType(m_classNames[m_lastClass], className)) {
        return m_lastClass;
    }
    if (const auto found = m_classIndex.find(key); found != m_classIndex.end()) {
        return m_lastClass = found->second;
    }
    m_classNames.push(String(className));
    const String& stored = m_classNames[m_classNames.size() - 1];
    // The key must view the stored copy, not the argument, whose text may belong to a record that
    // the next read overwrites.
    m_classIndex.emplace(std::u16string_view(stored.text(), size_t(stored.length())), m_classNames.size() - 1);
    return m_lastClass = m_classNames.size() - 1;
}

EntityHolder<Entity> EntityReferenceLoaderImpl::resolveReference(const EntityReferenceData& data, int32_t kind) {
    if (const int32_t* found = m_ids.find(data.id)) {
        Entry& entry = m_entries[*found];
        const String& className = m_classNames[entry.classIndex];
        if (!sameObjectType(className, data.className)) {
            throw Exception(String(u"Entity reference error: Expected entity class ")
                            << StringView(data.className).quoted() << u", got " << StringView(className).quoted()
                            << u".");
        }
        // Flags move one way: an id first met weakly inside a record has weakOnly true and root
        // false; a later strong reference from outside all records turns them to false and true,
        // and nothing here turns them back.
        if (kind == EntityReferenceTypeInfo::Strong) {
            entry.weakOnly = false;
            entry.root = entry.root || m_recordDepth == 0;
            if (m_recordsRead && entry.entity && m_pending.contains(entry.entity->getInstanceNumber())) {
                throw Exception(kMissingRecords);
            }
            noteStrongReference(*found);
        }
        // deserializeEntity reads this index right after its call, before nested references
        // overwrite it.
        m_resolved = *found;
        return entry.entity;
    }
    // Once the records are read, an id that none of them filled stands for
    // no entity: a strong reference to it would hand out an empty one.
    if (m_recordsRead && kind == EntityReferenceTypeInfo::Strong) {
        throw Exception(kMissingRecords);
    }
    // The result may be null. The entry is stored all the same, so later references to the id get
    // null without asking the factory again.
    EntityHolder<Entity> entity = m_factory ? m_factory(data.className)
                                            : Entity::makeEntityByClassNameImpl(data.className, EntityClassInfo::root());
    m_entries.push(Entry{internClassName(data.className), entity, kind == EntityReferenceTypeInfo::Weak,
                         kind == EntityReferenceTypeInfo::Strong && m_recordDepth == 0});
    m_ids.insert(data.id, m_entries.size() - 1);
    if (entity) {
        // Two number spaces meet here: m_ids is keyed by the id in the stream, m_pending by the
        // number of the entity just made in memory. Mixing them up would match the wrong entities.
        m_pending.insert(entity->getInstanceNumber());
    }
    m_resolved = m_entries.size() - 1;
    if (kind == EntityReferenceTypeInfo::Strong) {
        noteStrongReference(m_resolved);
    }
    return entity;
}

void EntityReferenceLoaderImpl::noteStrongReference(int32_t target) {
    // At depth 0 resolveReference has already set the root flag. Data read into the dummy is
    // dropped, so a reference in it keeps nothing alive.
    if (m_recordDepth == 0 || m_currentRecord == kIgnoredRecord) {
        return;
    }
    if (m_currentRecord == kNoRecord) {
        // Read with external data: no record known to hold it.
        m_entries[target].root = true;
        return;
    }
    // While the record of entry 0 is read, a strong reference to entry 3 adds (0, 3). Repeated
    // references add repeated edges.
    m_strongEdges.push({m_currentRecord, target});
}

EntityHolder<Entity> EntityReferenceLoaderImpl::deserializeEntity(const EntityReferenceData& data,
                                                                  IDeserializer& deserializer) {
    // Resolved as weak so that a record's mere presence makes its entity neither strongly
    // referenced nor a root.
    EntityHolder<Entity> entity = resolveReference(data, EntityReferenceTypeInfo::Weak);
    // Restores the previous record on leaving, also by an exception. Inline records nest: after
    // entry 4 is read inside entry 0, further references must be charged to entry 0 again.
    struct CurrentRecord {
        int32_t& current;
        const int32_t previous;
        CurrentRecord(int32_t& slot, int32_t record) : current(slot), previous(slot) { current = record; }
        ~CurrentRecord() { current = previous; }
    } record(m_currentRecord, entity ? m_resolved : kIgnoredRecord);
    if (entity) {
        // Done before the data is read, so a reference back to this entity from its own data finds
        // it no longer pending.
        m_pending.erase(entity->getInstanceNumber());
        m_loaded.push(entity);
        readInRecord([&] { deserializeEntityValue(deserializer, *entity); });
        return entity;
    }
    // The data still has to be read to move the stream past it. References in it can create
    // entries, but kIgnoredRecord keeps them from adding edges.
    readInRecord([&] {
        filteredGroup(deserializer, TypeIndex::of<DummyEntity>(), nullptr, m_dummy.get(), [&] {
            SerializationVisitor visitor(deserializer);
            defineSerialization(visitor, *m_dummy);
        });
    });
    return entity;
}

EntityHolder<Entity> EntityReferenceLoaderImpl::readReference(IDeserializer& deserializer, int32_t kind) {
    readReferenceGroup(deserializer, referenceGroupName(kind), m_reference);
    // A null reference returns before the id map is touched, so id 0 gets no entry through it.
    return m_reference.className.isEmpty() ? EntityHolder<Entity>() : resolveReference(m_reference, kind);
}

} // namespace Detail

// EntityReferenceSaver

EntityReferenceSaver::EntityReferenceSaver(EntityMapping mapping)
    : DecoratorWrapperContext<IEntityReferenceSaver>(this),
      m_impl(new Detail::EntityReferenceSaverImpl(std::move(mapping))) {}

EntityReferenceSaver::~EntityReferenceSaver() = default;

void EntityReferenceSaver::serializeEntityReference(ISerializer& serializer, const EntityHolder<const Entity>& entity,
                                                    const EntityReferenceTypeInfo& info) const {
    // Looked up first, so that an unknown kind stops before the save list changes.
    const char* group = Detail::referenceGroupName(info.kind);
    // A weak reference writes the id but does not ask for a record: an entity met just weakly is
    // not put on the save list by this call.
    const EntityHolder<const Entity>& mapped =
        info.kind == EntityReferenceTypeInfo::Strong ? m_impl->enqueueEntity(entity) : m_impl->mapEntity(entity);
    Detail::writeReferenceGroup(serializer, group, mapped);
}

// Call it after the references are written, since writing them is what fills the list.
void EntityReferenceSaver::serializeReferencedEntities(ISerializer& serializer, TaskProgress progress) const {
    m_impl->serializeReferencedEntities(serializer, progress);
}

// EntityReferenceLoader

EntityReferenceLoader::EntityReferenceLoader(EntityFactory factory)
    : DecoratorWrapperContext<IEntityReferenceLoader>(this),
      m_impl(new Detail::EntityReferenceLoaderImpl(std::move(factory))) {}

EntityReferenceLoader::~EntityReferenceLoader() = default;

// The entity returned may still be empty: its data arrives when deserializeReferencedEntities
// reads its record.
EntityHolder<Entity> EntityReferenceLoader::deserializeEntityReference(IDeserializer& deserializer,
                                                                       const EntityReferenceTypeInfo& info) const {
    return m_impl->readReference(deserializer, info.kind);
}

// Comes after the references that lead to the records. From then on a strong reference to an id
// without a filled entity throws.
void EntityReferenceLoader::deserializeReferencedEntities(IDeserializer& deserializer, TaskProgress progress) {
    m_impl->deserializeReferencedEntities(deserializer, progress);
}

// Inline forms

InlineEntityReferenceSaver::InlineEntityReferenceSaver(EntityMapping mapping)
    : DecoratorWrapperContext<IEntityReferenceSaver>(this),
      m_impl(new Detail::EntityReferenceSaverImpl(std::move(mapping))) {}

InlineEntityReferenceSaver::~InlineEntityReferenceSaver() = default;

void InlineEntityReferenceSaver::serializeEntityReference(ISerializer& serializer,
                                                          const EntityHolder<const Entity>& entity,
                                                          const EntityReferenceTypeInfo& info) const {
    const EntityHolder<const Entity>& mapped = m_impl->mapEntity(entity);
    // markInlined must stay last, as calling it uses up the entity's first time. For a weak, a
    // strong and another strong reference to one entity the results are false, true, false.
    const bool inlined = info.kind == EntityReferenceTypeInfo::Strong && mapped && m_impl->markInlined(*mapped);
    // XML needs no flag, because the loader tells the two forms apart by the name of the next
    // element.
    if (asXmlSerializer(serializer) == nullptr) {
        Detail::filteredGroup(serializer, TypeIndex::of<bool>(), "entityData", &inlined,
                              [&] { serializer.serializeBool(inlined); });
    }
    if (!inlined) {
        m_impl->writeReference(serializer, mapped, info.kind);
        return;
    }
    Entity& target = const_cast<Entity&>(*mapped);
    target.saveExternalData(serializer);
    serializer.enterGroup("entity");
    Detail::writeReferenceGroup(serializer, nullptr, mapped);
    // May come back to this method for nested references. The entity is already marked as inlined,
    // so a cycle A to B to A ends with a plain reference to A instead of endless recursion.
    serializeEntityValue(serializer, target);
    serializer.exitGroup("entity", ISerializer::GroupType::Group);
}

InlineEntityReferenceLoader::InlineEntityReferenceLoader(EntityFactory factory)
    : DecoratorWrapperContext<IEntityReferenceLoader>(this),
      m_impl(new Detail::EntityReferenceLoaderImpl(std::move(factory))) {}

InlineEntityReferenceLoader::~InlineEntityReferenceLoader() = default;

EntityHolder<Entity> InlineEntityReferenceLoader::deserializeEntityReference(IDeserializer& deserializer,
                                                                             const EntityReferenceTypeInfo& info) const {
    bool inlined = false;
    if (const auto* xml = asXmlDeserializer(deserializer)) {
        const Optional<String> next = xml->getNextElementName();
        // The whole name is compared, so "entity_reference" counts as a plain reference. With no
        // next element the plain path is taken too.
        inlined = next && *next == String(u"entity");
    } else {
        Detail::filteredGroup(deserializer, TypeIndex::of<bool>(), "entityData", &inlined,
                              [&] { inlined = deserializer.deserializeBool(); });
    }
    if (!inlined) {
        return m_impl->readReference(deserializer, info.kind);
    }
    // A local record, because reading the entity's data can call readReference, which overwrites
    // the loader's shared one, and this one is needed again at the end.
    EntityReferenceData data;
    deserializer.enterGroup("entity");
    try {
        data = Detail::readReferenceGroup(deserializer, nullptr);
        // Null when the factory made no entity; the data has then gone into the dummy and there is
        // nothing to load external data for.
        if (EntityHolder<Entity> entity = m_impl->deserializeEntity(data, deserializer)) {
            m_impl->readInRecord([&] { entity->loadExternalData(deserializer); });
        }
    } catch (...) {
        deserializer.leaveGroup("entity", IDeserializer::GroupType::Group);
        throw;
    }
    deserializer.exitGroup("entity", ISerializer::GroupType::Group);
    // deserializeEntity resolved the id as weak, so it is resolved again with the real kind. For a
    // strong reference this sets the root flag at the top level, or adds an edge from the
    // enclosing record, which is current again by now.
    return data.className.isEmpty() ? EntityHolder<Entity>() : m_impl->resolveReference(data, info.kind);
}

} // namespace Norix
