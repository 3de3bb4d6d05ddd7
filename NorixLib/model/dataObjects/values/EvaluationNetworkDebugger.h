#pragma once
// The library's own observer of the evaluation network: a copy of the live
// token graph (which token depends on which), the duration of each
// evaluation, and counts of acquisitions, evaluations and dependencies. The
// host makes it, installs it with EvaluationNetwork::installHooks and later
// installs another observer or none; the debugger never installs itself.
//
// The network calls the hooks one at a time under its registry lock; the
// debugger's own mutex is taken inside them (registry lock first). takeSnapshot
// and getStats take only the debugger's mutex and may run on any thread.
//
// Installed while an evaluation runs, the debugger hears pops without a
// push record: they count as evaluations without a duration. A token
// acquired again at an address that still has a node (released while the
// debugger was not installed) replaces that node.

#include <cstdint>

#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/model/dataObjects/values/EvaluationNetwork.h"
#include "NorixLib/model/EntityHolder.h"
#include "NorixLib/string/String.h"

namespace Norix {

/// A self-contained copy of the token graph: nodes reached from several
/// parents are one shared node.
struct EvaluationNetworkSnapshot {
    struct Node {
        /// Identifies the token; never read through once it is released.
        const EvaluationNetwork::Token* token = nullptr;
        /// The id at acquisition; 0 for a dependency released before the snapshot.
        uint64_t id = 0;
        EvaluationNetwork::TokenAcquireReason reason = EvaluationNetwork::TokenAcquireReason::Evaluation;
        /// The last completed evaluation under the token, in milliseconds.
        Optional<float> durationMs;
        /// "ObjectType:name", with "()" for an evaluation; the object type alone without a name.
        String label;
        String typeName;
        const void* object = nullptr;
        WeakEntityHolder<const Entity> entity;
        /// What this token was recorded as depending on, in recording order, repeats kept.
        Stack<SharedPtr<Node>> dependencies;
    };

    /// The tokens acquired while no evaluation ran on their thread, by ascending id.
    Stack<SharedPtr<Node>> roots;
};

struct EvaluationNetworkStats {
    uint64_t acquiredTotal = 0;
    uint64_t liveTokens = 0;
    uint64_t liveEvaluationTokens = 0;
    uint64_t liveDataAccessTokens = 0;
    /// Evaluations completed (pops heard).
    uint64_t evaluations = 0;
    /// Dependencies recorded between two live tokens.
    uint64_t dependencies = 0;
    /// Of those, the ones whose dependency was acquired after its dependent.
    uint64_t freshDependencies = 0;
    /// dependencies / evaluations; empty while there was no evaluation.
    Optional<float> dependenciesPerEvaluation;
};

class NORIX_API EvaluationNetworkDebugger : public EvaluationNetwork::IHooks {
public:
    EvaluationNetworkDebugger();
    ~EvaluationNetworkDebugger() override;

    EvaluationNetworkSnapshot takeSnapshot() const;
    EvaluationNetworkStats getStats() const;

    void onTokenAcquired(EvaluationNetwork::Token& token, EvaluationNetwork::TokenAcquireReason reason) override;
    void onTokenReleased(EvaluationNetwork::Token& token, EvaluationNetwork::TokenReleaseReason reason) override;
    void onDependencyAdded(const EvaluationNetwork::Token& dependent, EvaluationNetwork::Token& dependency) override;
    void onTokenPushed(const EvaluationNetwork::Token& token) override;
    void onTokenPopped(const EvaluationNetwork::Token& token) override;

private:
    struct State;
    AutoPtr<State> m_state;
};

} // namespace Norix
