/*
 * Tracks the entities reachable from one root through their references and tells observers and
 * queries what changed. Change callbacks only mark nodes as dirty; synchronize then re-reads the
 * references of the dirty entities, drops what the root no longer reaches, spreads the sub-tracker
 * bits and at last notifies. Lookups, enumerations and use counts therefore answer from the state
 * of the last synchronize, not from the live entities. A sub-tracker shares the Impl of its parent
 * tracker, with its mutex and node table, and sees the part of the graph whose nodes carry its
 * bit. Snapshots are cached per node and shared until a change below them drops them.
 */
#include "NorixLib/model/entities/EntityGraphTracker.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "NorixLib/model/entities/EntityVisitor.h"
#include "NorixLib/thread/Mutex.h"
#include "NorixLib/utility/Profiling.h"

namespace Norix {

namespace {

using Holder = EntityHolder<Entity>;
using IdList = std::vector<uint64_t>;
using EntityList = std::vector<Holder>;
using CountMap = std::unordered_map<uint64_t, int32_t>;
using QueryList = CallbackList<ArrayView<const Holder>, ArrayView<const Holder>>;

constexpr const char* kSourceFile = "NorixLib/model/entities/EntityGraphTracker";

// The sub-trackers one entity joined and left during one synchronize, net
// of each other; the holder keeps a removed entity alive until reported.
struct SubgraphChange {
    Holder entity;
    // No bit is set in both masks: a gain after a loss, or a loss after a gain, cancels out in
    // updateSubgraphNodes.
    uint64_t addedBits = 0;
    uint64_t removedBits = 0;
};
using ChangeMap = std::unordered_map<const Entity*, SubgraphChange>;

} // namespace

// The state shared by a tracker and its sub-trackers, which hold it through the same shared
// pointer, so a sub-tracker still works after the main tracker is gone. The members here expect
// the mutex to be held, except markChanged, which takes it itself.
class EntityGraphTracker::Impl {
public:
    struct NodeData {
        Holder entity;
        // The cached copy made by createSnapshot; empty until one is asked for, and again after
        // this entity or one below it changed.
        Holder snapshot;
        CallbackLifetime changeObserver;
        // Notified when the entity itself was marked as changed; graphObservers also when
        // something it refers to, directly or not, was.
        CallbackList<> entityObservers;
        CallbackList<> graphObservers;
        // Instance number to number of references. The two maps mirror each other: if entity 5
        // refers to 8 twice, node 5 has children {8: 2} and node 8 has parents {5: 2}. Entries
        // that reach zero are erased, so an empty parents map means unreferenced.
        CountMap children;
        CountMap parents;
        // Bits of the sub-trackers rooted at this very node. subgraphBits is derived from it:
        // these bits together with the subgraphBits of all parents.
        uint64_t subgraphRootBits = 0;
        uint64_t subgraphBits = 0;
        // A new node starts dirty, so the synchronize that meets it also reads its references.
        bool dirty = true;
    };
    struct Query {
        EntityClassInfo classInfo;
        std::shared_ptr<QueryList> callbacks;
    };
    using NodeMap = std::unordered_map<uint64_t, NodeData>;

    // The root must not be null, as its number is read here; this also relies on root being
    // declared before rootId and so being initialized first.
    explicit Impl(Holder rootEntity) : root(std::move(rootEntity)), rootId(root->getInstanceNumber()) {}

    // Recursive because callbacks run while it is held, and one of them may call back into the
    // tracker on the same thread.
    mutable RecursiveMutex mutex;
    const Holder root;
    const uint64_t rootId;
    uint64_t usedSubgraphBits = 0;
    NodeMap nodes;
    // Keyed by sub-tracker bit; key 0 holds the queries on the whole graph.
    std::unordered_map<uint64_t, std::vector<Query>> graphQueries;
    bool dirty = true;
    CallbackList<> synchronizationObservers;
    // Set by the tracker's constructor before the first node is made, since the change observers
    // capture it. Being weak, it does not keep the Impl alive from within.
    WeakPtr<Impl> self;

    NodeData* find(const Entity* entity) {
        if (entity == nullptr) {
            return nullptr;
        }
        const auto found = nodes.find(entity->getInstanceNumber());
        return found != nodes.end() ? &found->second : nullptr;
    }
    NodeData* find(const Holder& entity) { return find(entity.get()); }

    NodeData& ensureNodeData(const Holder& entity, IdList& work, EntityList& added) {
        const uint64_t id = entity->getInstanceNumber();
        // The lookup creates the node if needed, and an empty entity tells a new node from a known
        // one. A known one is returned untouched and enters neither list.
        NodeData& node = nodes[id];
        if (!node.entity) {
            node.entity = entity;
            work.push_back(id);
            added.push_back(entity);
            node.changeObserver = entity->addObserver(
                [weak = self, id] {
                    if (const SharedPtr<Impl> impl = weak.lock()) {
                        impl->markChanged(id);
                    }
                },
                Entity::Observe::AllChanges);
        }
        return node;
    }

    // Does no graph work, so many changes in a row cost one re-read in the next synchronize. The
    // ancestors are not touched here; their snapshots are dropped only by synchronize. Numbers
    // that are not tracked are ignored.
    void markChanged(uint64_t id) {
        Mutex::Guard guard(mutex);
        if (const auto found = nodes.find(id); found != nodes.end()) {
            found->second.snapshot = {};
            found->second.dirty = true;
            dirty = true;
        }
    }

    // Re-reads one entity's strong references; edges whose count changed
    // put both ends on the recompute list. True when an edge went away.
    bool updateNodeChildren(uint64_t id, IdList& work, IdList& recompute, EntityList& added) {
        // This reference stays valid while ensureNodeData inserts further nodes, as an
        // unordered_map never moves its elements.
        NodeData& node = nodes.at(id);
        const DataObjects::ValueObject* value = node.entity->getDataValue();
        if (value == nullptr) {
            return false;
        }
        CountMap fresh;
        EntityVisitor visitor([&](const Holder& reference) {
            if (!reference) {
                return;
            }
            ensureNodeData(reference, work, added);
            // Counts repeated references to one entity, but lists it for recomputing only at the
            // first.
            if (fresh[reference->getInstanceNumber()]++ == 0) {
                recompute.push_back(reference->getInstanceNumber());
            }
        });
        ISerializer& serializer = visitor.getSerializer();
        serializer.enterGroup(nullptr);
        value->serialize(serializer);
        serializer.exitGroup(nullptr, ISerializer::GroupType::Group);

        // Turns the new counts into differences. With old children {7: 2, 9: 1} and references now
        // read as {7: 1, 8: 1}, fresh becomes {7: -1, 8: 1, 9: -1}: 7 keeps one reference, 8 is a
        // new edge and 9 loses its last.
        for (const auto& [child, count] : node.children) {
            fresh[child] -= count;
        }
        bool removedEdge = false;
        for (const auto& [childId, difference] : fresh) {
            if (difference == 0) {
                continue;
            }
            removedEdge |= difference < 0;
            // Both ends are updated by the same difference, which keeps the children and parents
            // maps mirrored. The child is sure to have a node: it was either just taken in or
            // already an old child, and nothing is erased before all nodes are read.
            NodeData& child = nodes.at(childId);
            if ((node.children[childId] += difference) == 0) {
                node.children.erase(childId);
                recompute.push_back(childId);
            }
            if ((child.parents[id] += difference) == 0) {
                child.parents.erase(id);
                recompute.push_back(id);
            }
        }
        return removedEdge;
    }

    // Forgets a node found unreferenced: an entity taken in by this very
    // synchronize is not reported, any other is listed as removed.
    void eraseNode(NodeMap::iterator at, EntityList& added, EntityList& removed, ChangeMap& changes) {
        NodeData& node = at->second;
        // An entity that was taken in and dropped within one synchronize cancels out, so queries
        // hear of neither step.
        if (const auto inAdded = std::find_if(added.begin(), added.end(),
                                                    [&](const Holder& e) { return e.get() == node.entity.get(); }); inAdded != added.end()) {
            added.erase(inAdded);
        } else {
            if (node.subgraphBits != 0) {
                // Replaces what was noted so far: the entity leaves every sub-tracker it was in.
                changes[node.entity.get()] = SubgraphChange{node.entity, 0, node.subgraphBits};
            }
            removed.push_back(node.entity);
        }
        // Must come last, as node refers into the erased element. The node's observer lists go
        // with it, so an entity that comes back later starts without observers.
        nodes.erase(at);
    }

    // Drops every node without parents (the root aside), and what only they
    // referred to.
    void removeOrphans(IdList& recompute, EntityList& added, EntityList& removed, ChangeMap& changes) {
        IdList orphans;
        for (const auto& [id, node] : nodes) {
            if (node.parents.empty() && id != rootId) {
                orphans.push_back(id);
            }
        }
        while (!orphans.empty()) {
            const uint64_t id = orphans.back();
            orphans.pop_back();
            const auto at = nodes.find(id);
            for (const auto& [childId, count] : at->second.children) {
                if (childId == id) {
                    continue;
                }
                NodeData& child = nodes.at(childId);
                // Found without a check, because each child entry has its mirrored parent entry
                // with the same count; subtracting it brings the entry to zero.
                const auto parent = child.parents.find(id);
                if ((parent->second -= count) == 0) {
                    child.parents.erase(parent);
                    // The root stays even without parents. A child that keeps another parent may
                    // still have lost sub-tracker bits, so it is recomputed.
                    if (childId == rootId || !child.parents.empty()) {
                        recompute.push_back(childId);
                    } else {
                        orphans.push_back(childId);
                    }
                }
            }
            eraseNode(at, added, removed, changes);
        }
    }

    // Entities that only refer to one another (a cycle cut off from the
    // root) still have parents; they are dropped like orphans.
    void removeUnreachable(IdList& recompute, EntityList& added, EntityList& removed, ChangeMap& changes) {
        std::unordered_set<uint64_t> reached{rootId};
        IdList pending{rootId};
        while (!pending.empty()) {
            const uint64_t id = pending.back();
            pending.pop_back();
            for (const auto& [childId, count] : nodes.at(id).children) {
                if (reached.insert(childId).second) {
                    pending.push_back(childId);
                }
            }
        }
        if (reached.size() == nodes.size()) {
            return;
        }
        // The numbers are collected first, since erasing while iterating the table would
        // invalidate the iterator.
        IdList cut;
        for (const auto& [id, node] : nodes) {
            if (reached.count(id) == 0) {
                cut.push_back(id);
            }
        }
        // Only edges that lead back into the kept part need undoing; edges among the cut nodes
        // vanish with both their ends.
        for (const uint64_t id : cut) {
            for (const auto& [childId, count] : nodes.at(id).children) {
                if (reached.count(childId) != 0) {
                    nodes.at(childId).parents.erase(id);
                    recompute.push_back(childId);
                }
            }
        }
        for (const uint64_t id : cut) {
            eraseNode(nodes.find(id), added, removed, changes);
        }
    }

    void synchronize() {
        Detail::TraceElapsedTime trace(kSourceFile, "Norix::EntityGraphTracker::Impl::synchronize", nullptr, 1000);
        if (!dirty) {
            return;
        }
        // Cleared before the work, so that a change reported by a callback below sets it again.
        dirty = false;
        IdList work;
        for (const auto& [id, node] : nodes) {
            if (node.dirty) {
                work.push_back(id);
            }
        }
        if (work.empty()) {
            return;
        }
        IdList recompute = work;
        // Copied before the list grows: entity observers hear of the entities that were dirty at
        // the start, not of those found on the way or of ancestors.
        const IdList changed = work;
        EntityList added;
        EntityList removed;
        ChangeMap changes;

        bool removedEdge = false;
        // By index, as reading one entity may append newly met entities, which are then read in
        // the same loop.
        for (size_t i = 0; i < work.size(); ++i) {
            removedEdge |= updateNodeChildren(work[i], work, recompute, added);
        }
        // Passes the change up to all ancestors. In a chain 1 to 2 to 3 where 3 changed, the list
        // grows from 3 to 3, 2, 1, and the snapshots of 2 and 1 go because they contain the old
        // copy of 3. This has to precede the removals, or the list could name erased nodes.
        for (size_t i = 0; i < work.size(); ++i) {
            for (const auto& [parentId, count] : nodes.at(work[i]).parents) {
                NodeData& parent = nodes.at(parentId);
                if (!parent.dirty) {
                    parent.snapshot = {};
                    parent.dirty = true;
                    work.push_back(parentId);
                }
            }
        }
        removeOrphans(recompute, added, removed, changes);
        // Only a lost edge can cut a cycle off, so the walk over the whole graph is spared
        // otherwise.
        if (removedEdge) {
            removeUnreachable(recompute, added, removed, changes);
        }
        // Runs after the removals, so bits of dropped parents no longer count.
        updateSubgraphNodes(recompute, &changes);
        try {
            notifyGraphQueries(added, removed, changes);
            notifyObservers(changed);
            synchronizationObservers.notify();
        } catch (...) {
            // What was not delivered is delivered by the next synchronize.
            dirty = true;
            throw;
        }
    }

    // Recomputes the bits from the given nodes downwards, continuing below a node only when its
    // bits changed. A null changes pointer means that nobody is told.
    void updateSubgraphNodes(const IdList& start, ChangeMap* changes) {
        Detail::TraceElapsedTime trace(kSourceFile, "Norix::EntityGraphTracker::Impl::updateSubgraphNodes", nullptr,
                                       1000);
        if (usedSubgraphBits == 0) {
            return;
        }
        std::deque<uint64_t> queue;
        std::unordered_set<uint64_t> queued;
        for (const uint64_t id : start) {
            if (queued.insert(id).second) {
                queue.push_back(id);
            }
        }
        while (!queue.empty()) {
            const uint64_t id = queue.front();
            queue.pop_front();
            // Lets the node be queued again if a parent changes later.
            queued.erase(id);
            const auto at = nodes.find(id);
            // The start list may name nodes that were erased meanwhile.
            if (at == nodes.end()) {
                continue;
            }
            NodeData& node = at->second;
            uint64_t bits = node.subgraphRootBits;
            for (const auto& [parentId, count] : node.parents) {
                bits |= nodes.at(parentId).subgraphBits;
            }
            if (bits == node.subgraphBits) {
                continue;
            }
            // If the bits go from 011 to 110, 100 is gained and 001 is lost.
            const uint64_t gained = bits & ~node.subgraphBits;
            const uint64_t lost = node.subgraphBits & ~bits;
            node.subgraphBits = bits;
            if (changes != nullptr) {
                SubgraphChange& change = (*changes)[node.entity.get()];
                change.entity = node.entity;
                const uint64_t wasAdded = change.addedBits;
                const uint64_t wasRemoved = change.removedBits;
                // Nets this step against earlier ones. A bit gained first and lost later leaves
                // both masks clear; a bit lost first and regained does too.
                change.addedBits = (wasAdded & ~lost) | (gained & ~wasRemoved);
                change.removedBits = (wasRemoved & ~gained) | (lost & ~wasAdded);
            }
            for (const auto& [childId, count] : node.children) {
                if (queued.insert(childId).second) {
                    queue.push_back(childId);
                }
            }
        }
    }

    void notifyGraphQueries(const EntityList& added, const EntityList& removed, const ChangeMap& changes) {
        if (graphQueries.empty()) {
            return;
        }
        // Callbacks may register queries: work on a copy of the table.
        std::vector<std::pair<uint64_t, Query>> queries;
        for (const auto& [bit, list] : graphQueries) {
            for (const Query& query : list) {
                if (query.callbacks->size() > 0) {
                    // The copy shares the callback list, so the list lives on even if a callback
                    // ends the sub-tracker it belongs to.
                    queries.emplace_back(bit, query);
                }
            }
        }
        for (const auto& [bit, query] : queries) {
            EntityList joined;
            EntityList left;
            if (bit == 0) {
                for (const Holder& entity : added) {
                    if (query.classInfo.isBaseClassOf(entity.get())) {
                        joined.push_back(entity);
                    }
                }
                for (const Holder& entity : removed) {
                    if (query.classInfo.isBaseClassOf(entity.get())) {
                        left.push_back(entity);
                    }
                }
            } else {
                for (const auto& [entity, change] : changes) {
                    if (!query.classInfo.isBaseClassOf(entity)) {
                        continue;
                    }
                    if ((change.addedBits & bit) != 0) {
                        joined.push_back(change.entity);
                    }
                    if ((change.removedBits & bit) != 0) {
                        left.push_back(change.entity);
                    }
                }
            }
            if (!joined.empty() || !left.empty()) {
                query.callbacks->notify(ArrayView<const Holder>(joined), ArrayView<const Holder>(left));
            }
        }
    }

    void notifyObservers(const IdList& changed) {
        for (const uint64_t id : changed) {
            // Looked up again each time, as a callback may have synchronized and removed the node.
            if (const auto at = nodes.find(id); at != nodes.end()) {
                at->second.entityObservers.notify();
            }
        }
        IdList marked;
        for (const auto& [id, node] : nodes) {
            if (node.dirty) {
                marked.push_back(id);
            }
        }
        for (const uint64_t id : marked) {
            // The flag is tested again because a nested synchronize may already have notified this
            // node, and cleared before the call so that a change made by an observer marks it
            // anew.
            if (const auto at = nodes.find(id); at != nodes.end() && at->second.dirty) {
                at->second.dirty = false;
                at->second.graphObservers.notify();
            }
        }
    }

    uint64_t addSubgraphRoot(const Holder& entity) {
        NodeData* node = find(entity);
        if (node == nullptr) {
            throw Exception(u"The root of a sub-tracker must be inside the tracked entity graph.");
        }
        // Must be ruled out first: with all bits used there is no free one to pick.
        if (usedSubgraphBits == ~uint64_t(0)) {
            throw Exception(u"No more than 64 sub-trackers can track one entity graph.");
        }
        // Picks the lowest free bit. With 0101 in use, adding one gives 0110, and masking with the
        // complement leaves 0010.
        const uint64_t bit = ~usedSubgraphBits & (usedSubgraphBits + 1);
        usedSubgraphBits |= bit;
        node->subgraphRootBits |= bit;
        // No changes are collected, as the new sub-tracker cannot have queries yet.
        updateSubgraphNodes(IdList{entity->getInstanceNumber()}, nullptr);
        return bit;
    }

    // The bit is free for the next sub-tracker afterwards, so it has to vanish from every node,
    // and its queries with it; otherwise the next owner would inherit them.
    void removeSubgraphRoot(uint64_t bit) {
        usedSubgraphBits &= ~bit;
        for (auto& [id, node] : nodes) {
            node.subgraphRootBits &= ~bit;
            node.subgraphBits &= ~bit;
        }
        graphQueries.erase(bit);
    }

    // Copies are made once per tracked entity and kept until it changes;
    // the references of each new copy are turned to snapshots in turn, on
    // a work list rather than the call stack.
    Holder createSnapshot(const Holder& entity) {
        EntityList pending;
        const auto snapshotOf = [&](const Holder& source) -> Holder {
            NodeData* node = find(source);
            // An entity outside the graph is not copied; the snapshot refers to the entity itself.
            if (node == nullptr) {
                return source;
            }
            if (!node->snapshot) {
                // The copy is stored before its own references are handled, so a cycle meets the
                // stored copy and ends. Unchanged parts keep their copies: if 1 refers to 2 and 3
                // and only 2 changed, a new snapshot of 1 reuses that of 3.
                node->snapshot = EntityGraphTracker::copyEntity(*source);
                pending.push_back(node->snapshot);
            }
            return node->snapshot;
        };
        const Holder result = snapshotOf(entity);
        EntityMutator mutator([&](Holder& reference) {
            if (reference) {
                reference = snapshotOf(reference);
            }
        });
        while (!pending.empty()) {
            const Holder copy = std::move(pending.back());
            pending.pop_back();
            SerializationVisitor writing(mutator.getSerializer());
            defineSerialization(writing, *copy);
            // When the mutator offers a deserializer, the same definition runs over the copy a
            // second time, now reading.
            if (IDeserializer* playback = mutator.getDeserializer()) {
                SerializationVisitor reading(*playback);
                defineSerialization(reading, *copy);
            }
        }
        return result;
    }
};

namespace {

Holder requireEntity(Holder entity) {
    if (!entity) {
        throw Exception(u"The entity of a tracker must not be null.");
    }
    return entity;
}

} // namespace

// The null check runs before the Impl is built, whose constructor already uses the entity.
EntityGraphTracker::EntityGraphTracker(Holder root) : m_impl(makeSharedPtr<Impl>(requireEntity(std::move(root)))) {
    m_impl->self = m_impl;
    Mutex::Guard guard(m_impl->mutex);
    IdList work;
    EntityList added;
    // The local lists are dropped: the new node is dirty by default, and that is how synchronize
    // finds it and reads the graph below.
    m_impl->ensureNodeData(m_impl->root, work, added);
    m_impl->synchronize();
}

// Does not synchronize: the entity must already be in the graph as last synchronized, or
// addSubgraphRoot throws.
EntityGraphTracker::EntityGraphTracker(Holder subgraphRoot, EntityGraphTracker& tracker) : m_impl(tracker.m_impl) {
    const Holder entity = requireEntity(std::move(subgraphRoot));
    Mutex::Guard guard(m_impl->mutex);
    m_subgraphBit = m_impl->addSubgraphRoot(entity);
}

EntityGraphTracker::~EntityGraphTracker() {
    // Bit 0 marks the main tracker, which has no bit to give back.
    if (m_subgraphBit != 0) {
        Mutex::Guard guard(m_impl->mutex);
        m_impl->removeSubgraphRoot(m_subgraphBit);
    }
}

void EntityGraphTracker::synchronize() {
    Mutex::Guard guard(m_impl->mutex);
    m_impl->synchronize();
}

bool EntityGraphTracker::isSynchronized() const {
    Mutex::Guard guard(m_impl->mutex);
    return !m_impl->dirty;
}

void EntityGraphTracker::invalidate(const Holder& entity) const {
    if (entity) {
        m_impl->markChanged(entity->getInstanceNumber());
    }
}

namespace {

// Bit 0 accepts every node, so the main tracker and the sub-trackers share one code path.
bool inScope(uint64_t subgraphBit, uint64_t nodeBits) {
    return subgraphBit == 0 || (nodeBits & subgraphBit) != 0;
}

} // namespace

bool EntityGraphTracker::isInsideGraph(const Holder& entity) const {
    Mutex::Guard guard(m_impl->mutex);
    const Impl::NodeData* node = m_impl->find(entity);
    return node != nullptr && inScope(m_subgraphBit, node->subgraphBits);
}

EntityGraphTracker::Holder EntityGraphTracker::getEntityById(uint64_t instanceNumber) const {
    Mutex::Guard guard(m_impl->mutex);
    const auto at = m_impl->nodes.find(instanceNumber);
    if (at == m_impl->nodes.end() || !inScope(m_subgraphBit, at->second.subgraphBits)) {
        return {};
    }
    return at->second.entity;
}

int32_t EntityGraphTracker::getEntityUseCount(const Holder& entity) const {
    Mutex::Guard guard(m_impl->mutex);
    const Impl::NodeData* node = m_impl->find(entity);
    if (node == nullptr) {
        return 0;
    }
    if (m_subgraphBit == 0) {
        // Counts the referring entities, not the references: parents {5: 2, 6: 1} give 2.
        return int32_t(node->parents.size());
    }
    if (!inScope(m_subgraphBit, node->subgraphBits)) {
        return 0;
    }
    int32_t count = 0;
    for (const auto& [parentId, references] : node->parents) {
        // A parent outside the sub-tracker does not count, so the root of a sub-tracker can have a
        // use count of 0 while others refer to it.
        count += inScope(m_subgraphBit, m_impl->nodes.at(parentId).subgraphBits) ? 1 : 0;
    }
    return count;
}

EntityGraphTracker::Holder EntityGraphTracker::getGraphRoot() const {
    Mutex::Guard guard(m_impl->mutex);
    if (m_subgraphBit == 0) {
        return m_impl->root;
    }
    for (const auto& [id, node] : m_impl->nodes) {
        if ((node.subgraphRootBits & m_subgraphBit) != 0) {
            return node.entity;
        }
    }
    // Reached when the sub-tracker's root has left the graph.
    return {};
}

void EntityGraphTracker::enumerateEntityChildren(const Holder& entity, const EnumerateFunction& function) const {
    Mutex::Guard guard(m_impl->mutex);
    const Impl::NodeData* node = m_impl->find(entity);
    if (node == nullptr || !inScope(m_subgraphBit, node->subgraphBits)) {
        return;
    }
    // Collected first, since the function may call synchronize and so change the map. The children
    // need no scope test: they take over the bits of their parent.
    EntityList children;
    for (const auto& [childId, count] : node->children) {
        children.push_back(m_impl->nodes.at(childId).entity);
    }
    for (const Holder& child : children) {
        if (!function(child)) {
            return;
        }
    }
}

void EntityGraphTracker::enumerateEntityParents(const Holder& entity, const EnumerateFunction& function) const {
    Mutex::Guard guard(m_impl->mutex);
    const Impl::NodeData* node = m_impl->find(entity);
    if (node == nullptr || !inScope(m_subgraphBit, node->subgraphBits)) {
        return;
    }
    EntityList parents;
    for (const auto& [parentId, count] : node->parents) {
        const Impl::NodeData& parent = m_impl->nodes.at(parentId);
        // Unlike children, parents can lie outside the sub-tracker, namely above its root or
        // beside it.
        if (inScope(m_subgraphBit, parent.subgraphBits)) {
            parents.push_back(parent.entity);
        }
    }
    for (const Holder& parent : parents) {
        if (!function(parent)) {
            return;
        }
    }
}

CallbackLifetime EntityGraphTracker::addEntityObserver(const Holder& entity, Function<void()> observer) {
    Mutex::Guard guard(m_impl->mutex);
    Impl::NodeData* node = m_impl->find(entity);
    if (node == nullptr || !inScope(m_subgraphBit, node->subgraphBits)) {
        // An entity outside the scope gets an empty lifetime, and the observer is not kept.
        return {};
    }
    return node->entityObservers.add(std::move(observer));
}

CallbackLifetime EntityGraphTracker::addGraphObserver(const Holder& entity, Function<void()> observer) {
    Mutex::Guard guard(m_impl->mutex);
    Impl::NodeData* node = m_impl->find(entity);
    if (node == nullptr || !inScope(m_subgraphBit, node->subgraphBits)) {
        return {};
    }
    return node->graphObservers.add(std::move(observer));
}

CallbackLifetime EntityGraphTracker::addGraphQuery(const EntityClassInfo& classInfo, QueryFunction function) const {
    Mutex::Guard guard(m_impl->mutex);
    EntityList members;
    for (const auto& [id, node] : m_impl->nodes) {
        if (inScope(m_subgraphBit, node.subgraphBits) && classInfo.isBaseClassOf(node.entity.get())) {
            members.push_back(node.entity);
        }
    }
    // The function first gets the present members as joined, even if there are none, so later
    // calls need to carry only differences. If it throws, nothing is registered.
    function(ArrayView<const Holder>(members), ArrayView<const Holder>());
    std::vector<Impl::Query>& list = m_impl->graphQueries[m_subgraphBit];
    // Queries for the same class and scope share one entry, so their entities are filtered once
    // per synchronize.
    auto query = std::find_if(list.begin(), list.end(), [&](const Impl::Query& q) { return q.classInfo == classInfo; });
    if (query == list.end()) {
        list.push_back(Impl::Query{classInfo, std::make_shared<QueryList>()});
        query = list.end() - 1;
    }
    return query->callbacks->add(std::move(function));
}

CallbackLifetime EntityGraphTracker::addSynchronizationObserver(Function<void()> observer) {
    Mutex::Guard guard(m_impl->mutex);
    return m_impl->synchronizationObservers.add(std::move(observer));
}

EntityGraphTracker::Holder EntityGraphTracker::createSnapshotImpl(const Holder& entity) const {
    if (!entity) {
        return {};
    }
    Mutex::Guard guard(m_impl->mutex);
    return m_impl->createSnapshot(entity);
}

// Copies this one entity; createSnapshot redirects the references of the copy afterwards.
EntityGraphTracker::Holder EntityGraphTracker::copyEntity(const Entity& entity) {
    Holder copy = entity.makeNewInstance();
    copy->copyStateFrom(entity);
    return copy;
}

} // namespace Norix
