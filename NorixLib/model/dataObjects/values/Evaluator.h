#pragma once
// A computed result kept up to date through the evaluation network: the
// update function runs under the evaluator's token, so every value it reads
// is recorded, and the next synchronize runs it again only after one of them
// changed or the evaluator was invalidated. Value views hold one.

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/model/dataObjects/values/EvaluationNetwork.h"

namespace Norix {

template <class T>
class Evaluator;

template <>
class NORIX_API Evaluator<void> : private EvaluationNetwork {
public:
    /// `trace` tells the network's observers what the result belongs to.
    Evaluator(Function<void()> update, const EvaluationNetwork::TraceData& trace);
    Evaluator(const Evaluator&) = delete;
    Evaluator& operator=(const Evaluator&) = delete;

    /// Runs the update when the token is not held; then makes an enclosing
    /// evaluation depend on this one. A throwing update leaves the token
    /// released (EvaluationFailed) and adds no dependency.
    void synchronize();
    /// Forces the next synchronize to run the update.
    void invalidate();
    /// Whether the last update still stands.
    bool isValid() const noexcept { return m_token.id.load(std::memory_order_acquire) != 0; }
    const EvaluationNetwork::Token& getToken() const noexcept { return m_token; }

private:
    Function<void()> m_update;
    EvaluationNetwork::Token m_token;
};

} // namespace Norix
