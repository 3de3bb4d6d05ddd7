/*
 * Mirrors the network's tokens as nodes keyed by token address, each listing the nodes it depends
 * on. Acquire, release and dependency hooks edit that graph and its counters under the debugger's
 * mutex, while push and pop time evaluations through a thread-local stack. A snapshot copies all
 * nodes and then redirects their links to the copies, so later changes to the live graph do not
 * reach it.
 */
#include "NorixLib/model/dataObjects/values/EvaluationNetworkDebugger.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <unordered_set>

#include "NorixLib/thread/Mutex.h"

namespace Norix {

namespace {

using Token = EvaluationNetwork::Token;
using Node = EvaluationNetworkSnapshot::Node;
using Reason = EvaluationNetwork::TokenAcquireReason;

// The id is kept beside the address because the token may be released, or acquired anew, before
// its pop.
struct PushRecord {
    const Token* token;
    uint64_t id;
    int64_t startNs;
};

// One stack per thread, shared by every debugger: pushes are heard without a lock.
thread_local Stack<PushRecord> t_pushes;

int64_t nowNs() {
    // The steady clock is unaffected by changes to the system time, so differences between two
    // readings are usable as durations.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Reads node.reason, so the caller must set it first. Type "Order" with name "total" gives
// "Order:total()" for an evaluation and "Order:total" for a data access.
void describe(Node& node, const EvaluationNetwork::TraceData& trace) {
    const String name = trace.getName();
    const String objectType = trace.getObjectTypeName();
    if (!name.isEmpty()) {
        node.label = objectType.isEmpty() ? name : objectType + u":" + name;
        if (node.reason == Reason::Evaluation) {
            node.label = node.label + u"()";
        }
    } else {
        node.label = objectType;
    }
    node.typeName = trace.getTypeName();
    node.object = trace.getObject();
    // Held weakly, so that a node does not keep the entity alive.
    node.entity = WeakEntityHolder<const Entity>(trace.getEntity());
}

} // namespace

// Every root also has a node, and liveTokens equals both the number of nodes and the sum of the
// two per-reason counters. Additions and drop() must change all of these together.
struct EvaluationNetworkDebugger::State {
    mutable Mutex lock;
    std::unordered_map<const Token*, SharedPtr<Node>> nodes;
    std::unordered_set<const Token*> roots;
    EvaluationNetworkStats stats;

    uint64_t& liveOf(Reason reason) {
        return reason == Reason::Evaluation ? stats.liveEvaluationTokens : stats.liveDataAccessTokens;
    }
    // Forgets the node of the token: its dependencies go, nodes listing it keep it.
    void drop(std::unordered_map<const Token*, SharedPtr<Node>>::iterator found) {
        // Other nodes may still hold this one; clearing its links keeps it from holding further
        // released nodes in turn.
        found->second->dependencies = {};
        --stats.liveTokens;
        --liveOf(found->second->reason);
        // Both erasures use the iterator, so the one from nodes, which invalidates it, comes last.
        roots.erase(found->first);
        nodes.erase(found);
    }
};

EvaluationNetworkDebugger::EvaluationNetworkDebugger() : m_state(makeAutoPtr<State>()) {}

EvaluationNetworkDebugger::~EvaluationNetworkDebugger() = default;

void EvaluationNetworkDebugger::onTokenAcquired(Token& token, Reason reason) {
    SharedPtr<Node> node = makeSharedPtr<Node>();
    node->token = &token;
    node->id = token.id.load(std::memory_order_acquire);
    node->reason = reason;
    describe(*node, token.trace);
    // The hook runs on the acquiring thread, so this thread's active stack tells whether the token
    // was acquired inside an evaluation.
    const bool root = !EvaluationNetwork::isActive();
    State& s = *m_state;
    Mutex::Guard guard(s.lock);
    // A node left for this address belongs to a token released while the
    // debugger was not installed: it is dead, the new acquisition replaces it.
    if (const auto stale = s.nodes.find(&token); stale != s.nodes.end()) {
        s.drop(stale);
    }
    s.nodes.emplace(&token, std::move(node));
    if (root) {
        s.roots.insert(&token);
    }
    ++s.stats.acquiredTotal;
    ++s.stats.liveTokens;
    ++s.liveOf(reason);
}

void EvaluationNetworkDebugger::onTokenReleased(Token& token, EvaluationNetwork::TokenReleaseReason) {
    State& s = *m_state;
    Mutex::Guard guard(s.lock);
    if (const auto found = s.nodes.find(&token); found != s.nodes.end()) {
        s.drop(found);
    }
}

void EvaluationNetworkDebugger::onDependencyAdded(const Token& dependent, Token& dependency) {
    State& s = *m_state;
    Mutex::Guard guard(s.lock);
    const auto from = s.nodes.find(&dependent);
    const auto to = s.nodes.find(&dependency);
    // Tokens acquired before the debugger was installed have no node; such a link is neither
    // stored nor counted.
    if (from == s.nodes.end() || to == s.nodes.end()) {
        return;
    }
    from->second->dependencies.add(to->second);
    ++s.stats.dependencies;
    // Ids grow with each acquisition: a dependency with id 7 under a dependent with id 5 was
    // acquired during or after the dependent's own acquisition, so it counts as fresh.
    if (to->second->id > from->second->id) {
        ++s.stats.freshDependencies;
    }
}

void EvaluationNetworkDebugger::onTokenPushed(const Token& token) {
    t_pushes.add(PushRecord{&token, token.id.load(std::memory_order_acquire), nowNs()});
}

void EvaluationNetworkDebugger::onTokenPopped(const Token& token) {
    const int64_t now = nowNs();
    // Installed while an evaluation ran on this thread: its pop has no record.
    const Optional<PushRecord> record = t_pushes.isEmpty() ? Optional<PushRecord>() : Optional<PushRecord>(t_pushes.popValue());
    State& s = *m_state;
    Mutex::Guard guard(s.lock);
    ++s.stats.evaluations;
    // A token released during its evaluation now has id 0 or a newer one. The evaluation stays
    // counted, but its time is not credited to another acquisition.
    if (!record || record->id != token.id.load(std::memory_order_acquire)) {
        return;
    }
    if (const auto found = s.nodes.find(&token); found != s.nodes.end()) {
        // Nanoseconds to milliseconds: 2,500,000 becomes 2.5. A later evaluation under the same
        // token overwrites the value.
        found->second->durationMs = float(double(float(now - record->startNs)) * 0.000001);
    }
}

EvaluationNetworkSnapshot EvaluationNetworkDebugger::takeSnapshot() const {
    const State& s = *m_state;
    Mutex::Guard guard(s.lock);
    std::unordered_map<const Node*, SharedPtr<Node>> copies;
    copies.reserve(s.nodes.size());
    for (const auto& [token, node] : s.nodes) {
        // The copied node still links to the original nodes; the loops below replace those links
        // once every copy exists.
        copies.emplace(node.get(), makeSharedPtr<Node>(*node));
    }
    std::unordered_map<const Node*, SharedPtr<Node>> detached;
    for (auto& [original, copy] : copies) {
        for (SharedPtr<Node>& dependency : copy->dependencies) {
            if (const auto live = copies.find(dependency.get()); live != copies.end()) {
                dependency = live->second;
                continue;
            }
            // Reached for a dependency whose token has been released. The first meeting creates
            // its copy and later ones reuse it, so several parents still share one node.
            SharedPtr<Node>& released = detached[dependency.get()];
            if (!released) {
                released = makeSharedPtr<Node>(*dependency);
                released->id = 0;
                released->dependencies = {};
            }
            dependency = released;
        }
    }
    EvaluationNetworkSnapshot snapshot;
    for (const Token* root : s.roots) {
        // Neither lookup can fail, because a root is inserted and dropped together with its node.
        snapshot.roots.add(copies.at(s.nodes.at(root).get()));
    }
    // The root set has no defined order; sorting by id gives the order of acquisition.
    std::sort(snapshot.roots.begin(), snapshot.roots.end(),
              [](const SharedPtr<Node>& x, const SharedPtr<Node>& y) { return x->id < y->id; });
    return snapshot;
}

EvaluationNetworkStats EvaluationNetworkDebugger::getStats() const {
    const State& s = *m_state;
    Mutex::Guard guard(s.lock);
    EvaluationNetworkStats stats = s.stats;
    stats.dependenciesPerEvaluation = NONE;
    // Avoids dividing by zero. With 6 dependencies over 4 evaluations the ratio is 1.5.
    if (stats.evaluations != 0) {
        stats.dependenciesPerEvaluation = float(double(stats.dependencies) / double(stats.evaluations));
    }
    return stats;
}

} // namespace Norix
