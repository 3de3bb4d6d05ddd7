#include "NorixLib/model/entities/EntityGraphUtils.h"

#include <algorithm>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>

#include "NorixLib/base/StopException.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/types/EntityReferenceTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"
#include "NorixLib/model/dataObjects/values/ListObject.h"
#include "NorixLib/model/dataObjects/values/ObjectValueHolder.h"
#include "NorixLib/model/dataObjects/values/SimpleValueHolder.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "NorixLib/model/entities/EntityNames.h"
#include "NorixLib/model/entities/EntityPointerSet.h"
#include "NorixLib/model/entities/EntityVisitor.h"

namespace Norix {

namespace {

using Holder = EntityHolder<Entity>;
using EntitySet = std::unordered_set<const Entity*>;
using DataObjects::IValueHolder;
using DataObjects::PropertyDefinition;
using DataObjects::TypeDefinition;

// What the walks need to know of the type of a data object: whether it may
// hold entity references at all, whether it is an object type, and the
// properties that can hold a reference, in layout order, with what the
// plain walk does with each. Computed once per type and walk; the entry
// keeps its type (and so the layout, which never changes once the type
// exists) alive.
class ReferenceTypes {
public:
    enum class Kind : int32_t { Strong, Weak, List, Other };
    struct Property {
        int32_t valueIndex;
        Kind kind;
        const PropertyDefinition* definition;
    };
    struct Type {
        SharedPtr<TypeDefinition> type;
        bool visitable = false;
        bool object = false;
        Stack<Property> properties;
    };

    const Type& of(const SharedPtr<TypeDefinition>& type) {
        return type.get() == m_lastType ? *m_last : lookUp(type);
    }

private:
    const Type& lookUp(const SharedPtr<TypeDefinition>& type) {
        auto found = m_types.find(type.get());
        if (found == m_types.end()) {
            found = m_types.emplace(type.get(), compute(type)).first;
        }
        m_lastType = type.get();
        m_last = &found->second;
        return *m_last;
    }

    static bool isReference(const TypeDefinition& type) {
        return type.getKind() == DataObjects::TypeKind::EntityReference;
    }

    static Type compute(const SharedPtr<TypeDefinition>& type) {
        Type info;
        info.type = type;
        info.visitable = type->getVisitableTypes().has(TypeDefinition::VisitableType::EntityReference);
        info.object = type->getKind() == DataObjects::TypeKind::Object;
        if (!info.visitable || !info.object) {
            return info;
        }
        for (const SharedPtr<PropertyDefinition>& property :
             static_cast<const DataObjects::ObjectDefinition&>(*type).getLayout().getAllProperties()) {
            const TypeDefinition& propertyType = *property->getType();
            if (!propertyType.getVisitableTypes().has(TypeDefinition::VisitableType::EntityReference)) {
                continue;
            }
            Kind kind = Kind::Other;
            if (isReference(propertyType)) {
                kind = static_cast<const DataObjects::EntityReferenceTypeDefinition&>(propertyType).isWeakReference()
                           ? Kind::Weak
                           : Kind::Strong;
            } else if (propertyType.getKind() == DataObjects::TypeKind::List) {
                kind = Kind::List;
            }
            info.properties.push(Property{property->getValueIndex(), kind, property.get()});
        }
        return info;
    }

    std::unordered_map<const TypeDefinition*, Type> m_types;
    const TypeDefinition* m_lastType = nullptr;
    const Type* m_last = nullptr;
};

// Collects the strong references of entities through one visitor, reused
// for every entity of a walk. The sink hears each reference in order:
// `inPlace` for one read where it lives, inside a property holder that
// `keep` was handed first (the holder keeps it alive, and a shared holder
// is never changed in place: writers replace it); `owned` for one the
// visitor made.
class ReferenceCollector {
public:
    ReferenceCollector()
        : m_visitor([this](const Holder& entity) { m_owned(m_sink, entity); }), m_serializer(m_visitor.getSerializer()) {}

    template <class Sink>
    void collect(const Entity& entity, Sink& sink) {
        const GenericObject* data = entity.getData();
        if (data == nullptr) {
            return;
        }
        const DataObjects::ValueObject& value = data->getValueObject();
        if (!value.isValid()) {
            return;
        }
        const ReferenceTypes::Type& type = m_types.of(value.getType());
        if (!type.visitable) {
            return;
        }
        m_sink = &sink;
        m_owned = [](void* to, const Holder& reference) {
            if (reference) {
                static_cast<Sink*>(to)->owned(reference);
            }
        };
        ISerializer& serializer = m_serializer;
        if (type.object && collectPlain(value, type.properties, serializer, sink)) {
            return;
        }
        serializer.enterGroup(nullptr);
        value.serialize(serializer);
        serializer.exitGroup(nullptr, ISerializer::GroupType::Group);
    }

    /// The deepest step of `prefetch`, and how many references of a list
    /// it asks for.
    static constexpr int32_t kPrefetchDepth = 7;
    static constexpr int64_t kPrefetchReferences = 8;

    /// Asks for the memory the collection of the entity reads, `depth`
    /// steps down its chain (1: the entity, 2: its data object, 3: the
    /// object holder, 4: the reference property holders, 5: their values,
    /// 6: the first elements of their lists, 7: the first references' slots
    /// in the seen set and their entities), reading the steps above it, which should have been
    /// asked for at an earlier turn, so that they are there by now. Reads
    /// only what the entity holds at this moment and changes nothing.

    void prefetch(const Entity& entity, int32_t depth, const Detail::EntityPointerSet& seen) {
        prefetchLines(&entity, sizeof(Entity));
        const GenericObject* data = depth >= 2 ? entity.getData() : nullptr;
        if (data == nullptr) {
            return;
        }
        prefetchLines(data, sizeof(DataObjects::ValueObject));
        const DataObjects::ValueObject& value = data->getValueObject();
        const IValueHolder* holder = depth >= 3 ? value.getHolder().get() : nullptr;
        if (holder == nullptr) {
            return;
        }
        prefetchLines(holder, sizeof(DataObjects::ObjectValueHolder));
        if (depth < 4 || typeid(*holder) != typeid(DataObjects::ObjectValueHolder) || !value.isValid()) {
            return;
        }
        const ReferenceTypes::Type& type = m_types.of(value.getType());
        if (!type.object) {
            return;
        }
        const auto* object = static_cast<const DataObjects::ObjectValueHolder*>(holder);
        for (const ReferenceTypes::Property& property : type.properties) {
            if (property.kind == Kind::Weak || property.valueIndex >= object->getPropertyCount()) {
                continue;
            }
            const IValueHolder* propertyHolder = object->getPropertyHolder(property.valueIndex).get();
            if (propertyHolder == nullptr) {
                continue;
            }
            prefetchLines(propertyHolder, sizeof(DataObjects::SimpleValueHolder));
            if (depth < 5 || typeid(*propertyHolder) != typeid(DataObjects::SimpleValueHolder)) {
                continue;
            }
            const void* stored = static_cast<const DataObjects::SimpleValueHolder*>(propertyHolder)->getData();
            prefetchLines(stored, property.kind == Kind::List ? sizeof(DataObjects::ListObject) : sizeof(Holder));
            if (depth < 6) {
                continue;
            }
            if (property.kind == Kind::Strong) {
                if (depth >= 7) {
                    seen.prefetch(static_cast<const Holder*>(stored)->get());
                }
            } else if (property.kind == Kind::List) {
                const auto& list = *static_cast<const DataObjects::ListObject*>(stored);
                const int64_t count = list.getCount() < kPrefetchReferences ? list.getCount() : kPrefetchReferences;
                if (count > 0) {
                    prefetchLines(list.getData(), uint64_t(list.getStride() * count));
                }
                if (depth >= 7 && isStrongElementType(list.getElementType())) {
                    for (int64_t i = 0; i < count; ++i) {
                        const Entity* target = static_cast<const Holder*>(list.getElement(i))->get();
                        seen.prefetch(target);
                        if (target != nullptr) {
                            prefetchLines(target, sizeof(Entity));
                        }
                    }
                }
            }
        }
    }

private:
    using Kind = ReferenceTypes::Kind;

    static void prefetchLines(const void* at, uint64_t bytes) {
        const auto* first = static_cast<const char*>(at);
        __builtin_prefetch(first);
        __builtin_prefetch(first + bytes - 1);
    }

    // The element type of a list is compared with the last strong one met,
    // which is kept so that no other type can take its address.
    bool isStrongElementType(const SharedPtr<TypeDefinition>& type) {
        if (type.get() == m_strongElementType.get()) {
            return type != nullptr;
        }
        if (!type || !isStrongReference(*type)) {
            return false;
        }
        m_strongElementType = type;
        return true;
    }

    static bool isStrongReference(const TypeDefinition& type) {
        return type.getKind() == DataObjects::TypeKind::EntityReference &&
               !static_cast<const DataObjects::EntityReferenceTypeDefinition&>(type).isWeakReference();
    }

    // The walk of an object value whose reference-capable properties all
    // hold plain values (no controllers, no nested holders): the references
    // are read from the values in place, and the properties holding
    // references some other way are written through the visitor as the full
    // pass writes them, so the references come in the same order.
    // Properties whose type cannot hold a reference are not looked at, not
    // even their holders: whatever holds their value (a controller too)
    // writes values of that type, which carry no reference. False, having
    // collected nothing, for every other value (the full pass walks it).
    template <class Sink>
    bool collectPlain(const DataObjects::ValueObject& value, const Stack<ReferenceTypes::Property>& properties,
                      ISerializer& serializer, Sink& sink) {
        const IValueHolder* holder = value.getHolder().get();
        if (holder == nullptr || typeid(*holder) != typeid(DataObjects::ObjectValueHolder)) {
            return false;
        }
        const auto* object = static_cast<const DataObjects::ObjectValueHolder*>(holder);
        for (const ReferenceTypes::Property& property : properties) {
            if (DataObjects::Detail::asSimpleHolder(object->getPropertyHolder(property.valueIndex).get()) == nullptr) {
                return false;
            }
        }
        for (const ReferenceTypes::Property& property : properties) {
            if (property.kind == Kind::Weak) {
                continue;
            }
            const SharedPtr<IValueHolder>& propertyHolder = object->getPropertyHolder(property.valueIndex);
            const void* data = static_cast<const DataObjects::SimpleValueHolder&>(*propertyHolder).getData();
            if (property.kind == Kind::Strong) {
                const Holder& reference = *static_cast<const Holder*>(data);
                if (reference) {
                    sink.keep(propertyHolder);
                    sink.inPlace(reference);
                }
                continue;
            }
            if (property.kind == Kind::List) {
                const auto& list = *static_cast<const DataObjects::ListObject*>(data);
                if (isStrongElementType(list.getElementType())) {
                    if (list.getCount() > 0) {
                        sink.keep(propertyHolder);
                    }
                    for (int64_t i = 0; i < list.getCount(); ++i) {
                        const Holder& reference = *static_cast<const Holder*>(list.getElement(i));
                        if (reference) {
                            sink.inPlace(reference);
                        }
                    }
                    continue;
                }
            }
            const char16_t* name = property.definition->getName().text();
            serializer.enterGroup(name);
            property.definition->getType()->serializeValue(data, serializer);
            serializer.exitGroup(name, ISerializer::GroupType::Group);
        }
        return true;
    }

    void* m_sink = nullptr;
    void (*m_owned)(void*, const Holder&) = nullptr;
    ReferenceTypes m_types;
    SharedPtr<TypeDefinition> m_strongElementType;
    EntityVisitor m_visitor;
    ISerializer& m_serializer;
};

// A sink that appends copies of the references to a stack.
class HolderSink {
public:
    explicit HolderSink(Stack<Holder>& out) : m_out(out) {}
    void keep(const SharedPtr<IValueHolder>&) {}
    void inPlace(const Holder& reference) { m_out.push(reference); }
    void owned(const Holder& reference) { m_out.push(reference); }

private:
    Stack<Holder>& m_out;
};

// The entities a node walk has still to walk, the next last, as pointers
// to holders that something the walk keeps holds: a property holder of an
// expanded entity's data (alive while kept, and not changed in place while
// shared, so it keeps its references), a stack of holders the visitor
// made, or the walk's own holder of the root. Nothing walked is destroyed
// before the walk is done with it, whatever the callback changes, and no
// reference count is touched per reference. What one expansion kept goes
// once every entity it added is walked.
class PendingEntities {
public:
    PendingEntities(const Holder& root, ReferenceCollector& collector, const Detail::EntityPointerSet& seen)
        : m_root(root), m_collector(collector), m_seen(seen) {
        m_entries.push(entryOf(&m_root, 0));
    }

    /// The next entity, or null when none is left; the previous one's walk
    /// is over. `depth`: how far down its chain memory was asked for.
    const Holder* next(int32_t& depth) {
        while (!m_kept.isEmpty() && m_kept.back().base >= m_entries.size()) {
            m_kept.pop();
        }
        if (m_entries.isEmpty()) {
            return nullptr;
        }
        const uintptr_t popped = m_entries.popValue();
        depth = int32_t(popped & kDepthMask);
        const Holder* next = holderOf(popped);
        return next;
    }

    /// The entities next in line have their memory asked for one step
    /// further down their chain, so that each step reads only what an
    /// earlier turn asked for; an entity that comes up through a few turns
    /// finds its whole chain there. Called once per entity shown (an entity
    /// left at once, already seen, takes too little time for a step).
    void prefetchAhead() {
        const int32_t size = m_entries.size();
        for (int32_t ahead = 1; ahead <= kAhead && ahead <= size; ++ahead) {
            uintptr_t& entry = m_entries[size - ahead];
            const int32_t depth = int32_t(entry & kDepthMask) + 1;
            if (depth <= ReferenceCollector::kPrefetchDepth) {
                entry = (entry & ~kDepthMask) | uintptr_t(depth);
                m_collector.prefetch(*holderOf(entry)->get(), depth, m_seen);
            }
        }
    }

    /// Adds the references of the entity just taken, the first to be walked
    /// next. When `dropSeen`, references already seen are left out (a
    /// lookup that should find its memory there), and what holds only such
    /// references is not kept.
    void expand(const Entity& entity, bool dropSeen) {
        m_dropSeen = dropSeen;
        m_base = m_entries.size();
        const int32_t before = m_kept.size();
        m_found.resize(0); // clear() would free the room
        m_toKeep = nullptr;
        m_collector.collect(entity, *this);
        // What kept only this entity goes now that its references are read;
        // what this expansion kept takes its place.
        int32_t done = before;
        while (done > 0 && m_kept[done - 1].base >= m_base) {
            --done;
        }
        if (done < before) {
            for (int32_t from = before; from < m_kept.size(); ++from) {
                m_kept[done + from - before] = std::move(m_kept[from]);
            }
            m_kept.resize(m_kept.size() - (before - done));
        }
        if (!m_ownedReferences.isEmpty()) {
            m_kept.push(Kept{m_base, nullptr, std::move(m_ownedReferences)});
            m_ownedReferences = Stack<Holder>();
            const Holder* owned = m_kept.back().owned.data();
            for (uintptr_t& found : m_found) {
                if ((found & kOwnedBit) != 0) {
                    found = entryOf(owned + (found >> 3), 0);
                }
            }
        }
        for (int32_t i = m_found.size(); i-- > 0;) {
            m_entries.push(m_found[i]);
        }
    }

    // The collector's sink.
    void keep(const SharedPtr<IValueHolder>& holder) { m_toKeep = &holder; }
    void inPlace(const Holder& reference) {
        if (m_dropSeen && m_seen.contains(reference.get())) {
            return;
        }
        if (m_toKeep != nullptr) {
            m_kept.push(Kept{m_base, *m_toKeep, {}});
            m_toKeep = nullptr;
        }
        // The entity and its slot in the seen set are asked for now; the
        // chain below the entity only from the next turn on, when the
        // entity is there.
        m_collector.prefetch(*reference, 1, m_seen);
        m_seen.prefetch(reference.get());
        m_found.push(entryOf(&reference, 0));
    }
    void owned(const Holder& reference) {
        if (m_dropSeen && m_seen.contains(reference.get())) {
            return;
        }
        // By index until the stack stops growing (in place: addresses,
        // whose low bits are clear).
        m_found.push(uintptr_t(m_ownedReferences.size()) << 3 | kOwnedBit);
        m_ownedReferences.push(reference);
    }

private:
    struct Kept {
        int32_t base;
        SharedPtr<IValueHolder> holder;
        Stack<Holder> owned;
    };

    // An entry is the holder's address with, in the low bits that its
    // alignment leaves free, how far down its chain memory was asked for.
    static_assert(alignof(Holder) >= 8);
    static constexpr uintptr_t kDepthMask = 7;
    static constexpr uintptr_t kOwnedBit = 1; // in a found reference: an index into the owned ones
    static constexpr int32_t kAhead = 4;

    static uintptr_t entryOf(const Holder* holder, int32_t depth) {
        return reinterpret_cast<uintptr_t>(holder) | uintptr_t(depth);
    }
    static const Holder* holderOf(uintptr_t entry) { return reinterpret_cast<const Holder*>(entry & ~kDepthMask); }

    const Holder m_root;
    ReferenceCollector& m_collector;
    const Detail::EntityPointerSet& m_seen;
    Stack<uintptr_t> m_entries;
    Stack<Kept> m_kept;
    int32_t m_base = 0;
    bool m_dropSeen = false;
    const SharedPtr<IValueHolder>* m_toKeep = nullptr; // kept with its first reference
    Stack<uintptr_t> m_found;
    Stack<Holder> m_ownedReferences;
};

enum class Step { Expand, Leave, End };

// The depth-first walk shared by the walks: levels of entities still to be
// walked (last element next), the current path, and per entity a step that
// fills the children to expand with. `left` hears every entity whose walk
// is complete.
template <class StepFunction, class LeftFunction>
void walkGraph(const Holder& root, StepFunction&& step, LeftFunction&& left) {
    if (!root) {
        return;
    }
    Stack<Stack<Holder>> levels;
    levels.push(Stack<Holder>{root});
    EntityPath path;
    Stack<Holder> children;
    for (;;) {
        while (levels.back().isEmpty()) {
            levels.pop();
            if (levels.isEmpty()) {
                return;
            }
            left(levels.back().back());
            levels.back().pop();
        }
        const int32_t depth = levels.size();
        while (path.size() >= depth) {
            path.pop();
        }
        path.push(levels.back().back());
        children.clear();
        switch (step(path, children)) {
        case Step::Expand:
            if (!children.isEmpty()) {
                std::reverse(children.begin(), children.end());
                levels.push(std::move(children));
                children = Stack<Holder>();
                break;
            }
            [[fallthrough]];
        case Step::Leave:
            left(levels.back().back());
            levels.back().pop();
            break;
        case Step::End:
            return;
        }
    }
}

// The walk's answer to a callback result.
Step stepOf(VisitEntityGraphAction action) {
    switch (action) {
    case VisitEntityGraphAction::Continue:
        return Step::Expand;
    case VisitEntityGraphAction::SkipChildren:
        return Step::Leave;
    case VisitEntityGraphAction::Stop:
        return Step::End;
    }
    NORIX_STOP();
}

// The index of the current (last) entity among the earlier path entries,
// or -1.
int32_t earlierIndex(const EntityPath& path) {
    const Entity* current = path.back().get();
    for (int32_t i = 0; i + 1 < path.size(); ++i) {
        if (path[i].get() == current) {
            return i;
        }
    }
    return -1;
}

// Entities on the current path, kept beside it so that a repeat is found
// without scanning the path.
class PathSet {
public:
    // Called with the path after the current entity was pushed: true when
    // the current entity was already on the path.
    bool enter(const EntityPath& path) {
        while (m_depth >= path.size()) {
            m_on.erase(m_entries.back());
            m_entries.pop();
            --m_depth;
        }
        const Entity* current = path.back().get();
        if (m_on.count(current) != 0) {
            return true;
        }
        m_on.insert(current);
        m_entries.push(current);
        ++m_depth;
        return false;
    }

private:
    EntitySet m_on;
    Stack<const Entity*> m_entries;
    int32_t m_depth = 0;
};

[[noreturn]] void throwCycle(const EntityPath& path, int32_t first) {
    const int32_t depth = path.size();
    Stack<String, HybridAllocator<String, 7>> names;
    for (int32_t j = first; j < depth;) {
        if (j < first + 3 || j >= depth - 3) {
            names.push(getEntityInstanceUiName(EntityHolder<const Entity>(path[j])));
            ++j;
        } else {
            names.push(String(u"..."));
            j = depth - 3;
        }
    }
    String message(u"Entity graph cycle encountered: ");
    for (int32_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            message << u" -> ";
        }
        message << names[i];
    }
    throw Exception(message);
}

} // namespace

Stack<Holder> getDirectEntityReferences(const Holder& entity) {
    Stack<Holder> references;
    HolderSink sink(references);
    ReferenceCollector().collect(*entity, sink);
    return references;
}

void visitEntityGraphNodes(const Holder& root, const Function<VisitEntityGraphAction(const Holder&)>& callback) {
    if (!root) {
        return;
    }
    // The levels of the shared walk laid end to end: the node walk needs no
    // path, so one stack of entities still to be walked (the next last)
    // serves, with the same order. References already seen when an entity
    // is expanded are not dropped there: the set only grows, so they are
    // left when their turn comes, with the same callbacks, and each
    // reference is looked up once.
    Detail::EntityPointerSet seen;
    ReferenceCollector collector;
    PendingEntities pending(root, collector, seen);
    int32_t depth = 0;
    while (const Holder* current = pending.next(depth)) {
        if (!seen.insert(current->get())) {
            continue;
        }
        // An entity that comes without its chain asked for (the first
        // reference of the one before, mostly) has it asked for step by
        // step between the other work of its turn.
        const Entity& entity = **current;
        if (depth < 2) {
            collector.prefetch(entity, 2, seen);
        }
        pending.prefetchAhead();
        if (depth < 3) {
            collector.prefetch(entity, 3, seen);
        }
        const Step step = stepOf(callback(*current));
        if (step == Step::End) {
            return;
        }
        if (step == Step::Leave) {
            continue;
        }
        pending.expand(**current, depth == ReferenceCollector::kPrefetchDepth);
    }
}

void visitEntityGraphPaths(const Holder& root, const Function<VisitEntityGraphAction(const EntityPath&)>& callback) {
    ReferenceCollector collector;
    PathSet onPath;
    walkGraph(
        root,
        [&](const EntityPath& path, Stack<Holder>& children) {
            if (onPath.enter(path)) {
                throw Exception(u"Entity graph cycle encountered!");
            }
            const Step step = stepOf(callback(path));
            if (step == Step::Expand) {
                HolderSink sink(children);
                collector.collect(*path.back(), sink);
            }
            return step;
        },
        [](const Holder&) {});
}

void detectEntityGraphCycles(const Holder& root) {
    ReferenceCollector collector;
    PathSet onPath;
    // An entity whose references were walked completely closes no cycle
    // with the path that meets it again: one through it would have been
    // found while it was walked. Skipping it keeps the walk linear and the
    // first cycle found (the report) the same.
    EntitySet finished;
    walkGraph(
        root,
        [&](const EntityPath& path, Stack<Holder>& children) {
            if (onPath.enter(path)) {
                throwCycle(path, earlierIndex(path));
            }
            if (finished.count(path.back().get()) != 0) {
                return Step::Leave;
            }
            HolderSink sink(children);
            collector.collect(*path.back(), sink);
            return Step::Expand;
        },
        [&](const Holder& entity) { finished.insert(entity.get()); });
}

Stack<Holder> getAllEntityReferences(ArrayView<const Holder> roots) {
    EntitySet seen;
    Stack<Holder> all;
    for (const Holder& root : roots) {
        visitEntityGraphNodes(root, [&](const Holder& entity) {
            if (!seen.insert(entity.get()).second) {
                return VisitEntityGraphAction::SkipChildren;
            }
            all.push(entity);
            return VisitEntityGraphAction::Continue;
        });
    }
    return all;
}

bool canAddChildrenWithoutCycles(const Holder& parent, const Holder& child) {
    if (!parent || !child) {
        return true;
    }
    bool hit = false;
    visitEntityGraphNodes(child, [&](const Holder& entity) {
        if (entity.get() == parent.get()) {
            hit = true;
            return VisitEntityGraphAction::Stop;
        }
        return VisitEntityGraphAction::Continue;
    });
    return !hit;
}

namespace Detail {

// Entity grants copyStateFrom to this one caller.
class EntityGraphCopier {
public:
    Holder copyOf(const Holder& source) {
        if (!source) {
            return {};
        }
        if (const auto found = m_copies.find(source.get()); found != m_copies.end()) {
            return found->second;
        }
        Holder copy = source->makeNewInstance();
        copy->copyStateFrom(*source);
        m_copies.emplace(source.get(), copy);
        m_pending.push(copy);
        return copy;
    }

    Holder run(const Holder& root) {
        const Holder result = copyOf(root);
        EntityMutator mutator([this](Holder& reference) { reference = copyOf(reference); });
        while (!m_pending.isEmpty()) {
            const Holder copy = m_pending.popValue();
            SerializationVisitor writing(mutator.getSerializer());
            defineSerialization(writing, *copy);
            if (IDeserializer* playback = mutator.getDeserializer()) {
                SerializationVisitor reading(*playback);
                defineSerialization(reading, *copy);
            }
        }
        return result;
    }

private:
    std::unordered_map<const Entity*, Holder> m_copies;
    Stack<Holder> m_pending;
};

Holder duplicateEntityGraphImpl(const Holder& root) {
    return EntityGraphCopier().run(root);
}

} // namespace Detail
} // namespace Norix
