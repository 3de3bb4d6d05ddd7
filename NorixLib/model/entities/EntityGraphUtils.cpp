#include "NorixLib/model/entities/EntityGraphUtils.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "NorixLib/base/StopException.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/model/entities/EntityNames.h"
#include "NorixLib/model/entities/InstanceNumberBitSet.h"
#include "NorixLib/model/entities/EntityReferenceCollector.h"
#include "NorixLib/model/entities/EntityVisitor.h"

namespace Norix {

namespace {

using Holder = EntityHolder<Entity>;
using EntitySet = std::unordered_set<const Entity*>;
using DataObjects::IValueHolder;
using Detail::GraphReferences::HolderSink;
using Detail::GraphReferences::ReferenceCollector;

// The entities a node walk has still to walk, the next last, as pointers
// to holders that something the walk keeps holds: a property holder of an
// expanded entity's data (alive while kept, and not changed in place while
// shared, so it keeps its references), the walk's own copies of references
// the visitor made, or its own holder of the root. Nothing walked is
// destroyed before the walk is done with it, whatever the callback changes,
// and no reference count is touched per reference. What one expansion kept
// goes once every entity it added is walked. References already seen when
// an entity is expanded are left out there (the set only grows). The work
// per entity is kept small: the walk is bound by memory, and the less each
// entity takes, the further ahead the processor reaches for the next ones.
class PendingEntities {
public:
    PendingEntities(const Holder& root, ReferenceCollector& collector, const Detail::InstanceNumberBitSet& seen)
        : m_root(root), m_collector(collector), m_seen(seen) {
        m_entries.push(entryOf(&m_root, 0));
    }

    /// The next entity, or null when none is left; the previous one's walk
    /// is over. `stage`: how far its memory was asked for (the collector's
    /// stages).
    const Holder* next(int32_t& stage) {
        while (!m_kept.isEmpty() && m_kept.back().base >= m_entries.size()) {
            release(m_kept.back());
            m_kept.pop();
        }
        if (m_pinned > m_kept.size()) {
            m_pinned = m_kept.size();
        }
        if (m_entries.isEmpty()) {
            return nullptr;
        }
        const uintptr_t entry = m_entries.popValue();
        stage = int32_t(entry & kStageMask);
        return holderOf(entry);
    }

    /// The entities next in line have their memory asked for one stage
    /// further, so that each stage reads only what an earlier turn asked
    /// for; an entity that comes up through a few turns finds its memory
    /// there.
    void prefetchAhead() {
        const int32_t size = m_entries.size();
        for (int32_t ahead = 1; ahead <= kAhead && ahead <= size; ++ahead) {
            uintptr_t& entry = m_entries[size - ahead];
            const int32_t stage = int32_t(entry & kStageMask) + 1;
            if (stage <= ReferenceCollector::kLastStage) {
                entry = (entry & ~kStageMask) | uintptr_t(stage);
                m_collector.prefetch(*holderOf(entry)->get(), stage);
            }
        }
    }

    /// Takes its reference to each holder kept since the last call; called
    /// before every callback, the first thing that could change them.
    void pin() {
        for (; m_pinned < m_kept.size(); ++m_pinned) {
            Kept& kept = m_kept[m_pinned];
            if (kept.unpinned != nullptr) {
                kept.holder = *kept.unpinned;
                kept.unpinned = nullptr;
            }
        }
    }

    /// Adds the references of the entity just taken, the first to be walked
    /// next.
    void expand(const Entity& entity) {
        m_base = m_entries.size();
        const int32_t before = m_kept.size();
        ReferenceCollector::DirectReferences direct;
        const ReferenceCollector::Form form = m_collector.formOf(entity, direct);
        if (form == ReferenceCollector::Form::Direct) {
            pushDirect(direct);
        } else if (form == ReferenceCollector::Form::Other) {
            m_found.resize(0); // clear() would free the room
            m_toKeep = nullptr;
            m_collector.collect(entity, *this);
        }
        dropWalked(before);
        if (form == ReferenceCollector::Form::Other) {
            pushFound();
        }
    }

    // The collector's sink.
    void keep(const SharedPtr<IValueHolder>& holder) { m_toKeep = &holder; }
    void inPlace(const Holder& reference) {
        if (m_seen.contains(reference->getInstanceNumber())) {
            return;
        }
        if (m_toKeep != nullptr) {
            m_kept.push(Kept{m_base, false, nullptr, m_toKeep});
            m_toKeep = nullptr;
        }
        m_found.push(reinterpret_cast<uintptr_t>(&reference));
    }
    void owned(const Holder& reference) {
        if (m_seen.contains(reference->getInstanceNumber())) {
            return;
        }
        m_found.push(uintptr_t(m_newOwned.size()) << 1 | kOwnedBit);
        m_newOwned.push(reference);
    }

private:
    struct Kept {
        int32_t base;
        // Whether this keeps the last of the walk's stacks of owned
        // references (which go in the order they came).
        bool ownsStack;
        SharedPtr<IValueHolder> holder;
        // Where the holder is found until the next callback: the holders of
        // an entity whose references are all left before then (a leaf's
        // references to entities already seen) are never counted.
        const SharedPtr<IValueHolder>* unpinned;
    };
    // An entry is a holder's address with, in the low bits that its
    // alignment leaves free, its stage.
    static_assert(alignof(Holder) >= 8 && ReferenceCollector::kLastStage <= 7);
    static constexpr uintptr_t kStageMask = 7;
    static constexpr int32_t kAhead = 4;
    // A found owned reference is its index among the new ones, marked by
    // this bit, until they have their place.
    static constexpr uintptr_t kOwnedBit = 1;

    static uintptr_t entryOf(const Holder* holder, int32_t stage) {
        return reinterpret_cast<uintptr_t>(holder) | uintptr_t(stage);
    }
    static const Holder* holderOf(uintptr_t entry) { return reinterpret_cast<const Holder*>(entry & ~kStageMask); }

    void release(const Kept& kept) {
        if (kept.ownsStack) {
            m_ownedStacks.pop();
        }
    }

    // What kept only this entity goes now that its references are read;
    // what this expansion kept takes its place.
    void dropWalked(int32_t before) {
        int32_t done = before;
        while (done > 0 && m_kept[done - 1].base >= m_base) {
            --done;
        }
        if (done == before) {
            return;
        }
        // What goes may be all that keeps this entity, and with it the
        // holders just found.
        pin();
        for (int32_t i = before; i-- > done;) {
            release(m_kept[i]);
        }
        for (int32_t from = before; from < m_kept.size(); ++from) {
            m_kept[done + from - before] = std::move(m_kept[from]);
        }
        m_kept.resize(m_kept.size() - (before - done));
        m_pinned = m_kept.size();
    }

    // The references of plain values, read where they lie, last first so
    // that the first is on top.
    void pushDirect(const ReferenceCollector::DirectReferences& direct) {
        using Kind = Detail::GraphReferences::ReferenceTypes::Kind;
        for (const Detail::GraphReferences::ReferenceTypes::Property& property : *direct.strongLastFirst) {
            const SharedPtr<IValueHolder>& holder = direct.object->getPropertyHolder(property.valueIndex);
            const void* data = static_cast<const DataObjects::SimpleValueHolder&>(*holder).getData();
            const int32_t pushed = m_entries.size();
            if (property.kind == Kind::Strong) {
                pushUnseen(*static_cast<const Holder*>(data));
            } else {
                const auto& list = *static_cast<const DataObjects::ListObject*>(data);
                for (int64_t i = list.getCount(); i-- > 0;) {
                    pushUnseen(*static_cast<const Holder*>(list.getElement(i)));
                }
            }
            if (m_entries.size() > pushed) {
                m_kept.push(Kept{m_base, false, nullptr, &holder});
            }
        }
    }
    void pushUnseen(const Holder& reference) {
        if (reference && !m_seen.contains(reference->getInstanceNumber())) {
            // Its entity was just read: its memory is there.
            m_entries.push(entryOf(&reference, 1));
        }
    }

    // What the collector found, in its order, the first on top.
    void pushFound() {
        const Holder* owned = nullptr;
        if (!m_newOwned.isEmpty()) {
            // A stack's elements stay where they are when the stack moves.
            m_ownedStacks.push(std::move(m_newOwned));
            m_newOwned = Stack<Holder>();
            m_kept.push(Kept{m_base, true, nullptr, nullptr});
            owned = m_ownedStacks.back().data();
        }
        for (int32_t i = m_found.size(); i-- > 0;) {
            const uintptr_t found = m_found[i];
            m_entries.push(entryOf((found & kOwnedBit) != 0 ? owned + (found >> 1)
                                                            : reinterpret_cast<const Holder*>(found),
                                   1));
        }
    }

    const Holder m_root;
    ReferenceCollector& m_collector;
    const Detail::InstanceNumberBitSet& m_seen;
    Stack<uintptr_t> m_entries;
    Stack<Kept> m_kept;
    int32_t m_pinned = 0; // the kept before this are pinned
    int32_t m_base = 0;
    Stack<Stack<Holder>> m_ownedStacks;
    // What the collector finds for one expansion.
    const SharedPtr<IValueHolder>* m_toKeep = nullptr; // kept with its first reference
    Stack<uintptr_t> m_found;
    Stack<Holder> m_newOwned;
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
    Detail::throwStopException("NorixLib/model/entities/EntityGraphUtils", __LINE__);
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
    // serves, with the same order.
    Detail::InstanceNumberBitSet seen;
    ReferenceCollector collector;
    PendingEntities pending(root, collector, seen);
    int32_t stage = 0;
    while (const Holder* current = pending.next(stage)) {
        // Kept alive, and not changed, by what the walk keeps.
        const Entity& entity = **current;
        if (!seen.insert(entity.getInstanceNumber())) {
            continue;
        }
        // An entity that comes with its memory not all asked for (the first
        // reference of the one before, mostly) has the next stage asked for
        // before the work of its turn.
        if (stage < ReferenceCollector::kLastStage) {
            collector.prefetch(entity, stage + 1);
        }
        pending.prefetchAhead();
        pending.pin();
        const Step step = stepOf(callback(*current));
        if (step == Step::End) {
            return;
        }
        if (step == Step::Leave) {
            continue;
        }
        pending.expand(entity);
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

struct DataObjectReferenceReader::Impl {
    struct Sink {
        const Function<void(const Holder&)>& found;
        void keep(const SharedPtr<DataObjects::IValueHolder>&) {}
        void inPlace(const Holder& reference) { found(reference); }
        void owned(const Holder& reference) { found(reference); }
    };
    GraphReferences::ReferenceCollector collector;
};

DataObjectReferenceReader::DataObjectReferenceReader() : m_impl(new Impl()) {}

DataObjectReferenceReader::~DataObjectReferenceReader() { delete m_impl; }

void DataObjectReferenceReader::read(const Entity& entity, const Function<void(const Holder&)>& found) {
    Impl::Sink sink{found};
    m_impl->collector.collect(entity, sink);
}

} // namespace Detail
} // namespace Norix
