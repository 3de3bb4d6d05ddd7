/*
 * Runs the update with this evaluator's token active and treats a nonzero token id as the sign
 * that the result stands; releasing the token is what makes it stale.
 */
#include "NorixLib/model/dataObjects/values/Evaluator.h"

#include <utility>

namespace Norix {

Evaluator<void>::Evaluator(Function<void()> update, const EvaluationNetwork::TraceData& trace)
    : m_update(std::move(update)), m_token(trace) {}

void Evaluator<void>::synchronize() {
    if (m_token.id.load(std::memory_order_acquire) == 0) {
        acquireToken(m_token, TokenAcquireReason::Evaluation);
        pushActiveToken(m_token);
        try {
            m_update();
        } catch (...) {
            popActiveToken(m_token);
            releaseToken(m_token, TokenReleaseReason::EvaluationFailed);
            throw;
        }
        popActiveToken(m_token);
    }
    // Reached for a standing result too, so an enclosing evaluation records the dependency even
    // when no update ran.
    addAsDependency(m_token);
}

void Evaluator<void>::invalidate() {
    if (m_token.id.load(std::memory_order_acquire) != 0) {
        releaseToken(m_token, TokenReleaseReason::Invalidated);
    }
}

} // namespace Norix
