/*
 * Keeps the open tasks of one operation as a chain of nodes, from the innermost, state.current,
 * through parent pointers to a root held inside the shared ProgressState. A TaskProgress handle
 * owns its node; ending it credits the parent and steps current back. The worker writes and the
 * handler reads under one spin lock. Since a node points to its parent and its state, sub-tasks
 * must end before their parent, and all tasks before the handler goes.
 */
#include "NorixLib/utility/TaskProgress.h"

#include <atomic>
#include <immintrin.h>
#include <utility>

#include "NorixLib/base/Object.h"

namespace Norix {

namespace Detail {

struct ProgressNode : Norix::Object {
    ProgressState* state = nullptr;
    String name;
    int64_t size = 0;
    int64_t done = 0;
    ProgressNode* parent = nullptr;
    // Units of the parent's size that this task stands for.
    int64_t weight = 0;
};

struct ProgressState : Norix::Object {
    // 1 while held. Guards current and the size and done of the nodes.
    std::atomic<int32_t> lock{0};
    ProgressNode* current = nullptr;
    std::atomic<bool> cancelled{false};
    ProgressNode root;
};

} // namespace Detail

namespace {

using Detail::ProgressNode;
using Detail::ProgressState;

class SpinGuard {
public:
    explicit SpinGuard(ProgressState& state) : m_state(state) {
        while (m_state.lock.exchange(1, std::memory_order_acquire) == 1) {
            _mm_pause();
        }
    }
    ~SpinGuard() { m_state.lock.store(0, std::memory_order_release); }
    SpinGuard(const SpinGuard&) = delete;
    SpinGuard& operator=(const SpinGuard&) = delete;

private:
    ProgressState& m_state;
};

void throwIfCancelledLocked(const ProgressState& state) {
    if (state.cancelled.load(std::memory_order_relaxed)) {
        throw CancelException();
    }
}

// carry is the share of an open sub-task, in this node's units. Without a size there is no
// fraction; overshoot is clamped to 1.
Optional<float> fraction(const ProgressNode& node, float carry) {
    if (node.size <= 0) {
        return NONE;
    }
    float f = (float(node.done) + carry) / float(node.size);
    return f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
}

/// Ends a node under the lock: the parent gets its whole weight.
void endNode(ProgressNode* node) {
    ProgressState& state = *node->state;
    {
        SpinGuard guard(state);
        state.current = node->parent;
        if (node->parent != nullptr) {
            node->parent->done += node->weight;
        }
    }
    // The root is a member of the state and is freed with it.
    if (node != &state.root) {
        delete node;
    }
}

ProgressNode* makeNode(ProgressState& state, String name, ProgressNode* parent, int64_t weight) {
    ProgressNode* node = new ProgressNode();
    node->state = &state;
    node->name = std::move(name);
    node->parent = parent;
    node->weight = weight;
    return node;
}

} // namespace

CancelException::CancelException() : Exception(u"Task cancelled.") {}
CancelException::~CancelException() = default;

TaskProgress::TaskProgress(TaskProgress&& other) noexcept : m_node(std::exchange(other.m_node, nullptr)) {}
TaskProgress& TaskProgress::operator=(TaskProgress&& other) noexcept {
    if (this != &other) {
        if (m_node != nullptr) {
            endNode(m_node);
        }
        m_node = std::exchange(other.m_node, nullptr);
    }
    return *this;
}
// Does not test for cancellation, so it can run while a CancelException unwinds the worker.
TaskProgress::~TaskProgress() {
    if (m_node != nullptr) {
        endNode(m_node);
    }
}

void TaskProgress::setTaskSize(int64_t size) {
    if (m_node == nullptr) {
        return;
    }
    SpinGuard guard(*m_node->state);
    throwIfCancelledLocked(*m_node->state);
    m_node->size = size;
}

void TaskProgress::advance(int64_t amount) {
    if (m_node == nullptr) {
        return;
    }
    SpinGuard guard(*m_node->state);
    throwIfCancelledLocked(*m_node->state);
    m_node->done += amount;
}

void TaskProgress::update(int64_t done) {
    if (m_node == nullptr) {
        return;
    }
    SpinGuard guard(*m_node->state);
    throwIfCancelledLocked(*m_node->state);
    // Replaces the whole count, including what ended sub-tasks have credited.
    m_node->done = done;
}

TaskProgress TaskProgress::makeSubTask(StringView name, int64_t amount) {
    if (m_node == nullptr) {
        return TaskProgress();
    }
    ProgressState& state = *m_node->state;
    // Allocated before taking the lock, which keeps the time others spin short; on cancellation
    // the node has to be freed again.
    ProgressNode* node = makeNode(state, String(name), m_node, amount);
    SpinGuard guard(state);
    if (state.cancelled.load(std::memory_order_relaxed)) {
        delete node;
        throw CancelException();
    }
    state.current = node;
    return TaskProgress(node);
}

TaskProgress TaskProgress::makeSubTask(int64_t amount) {
    if (m_node == nullptr) {
        return TaskProgress();
    }
    return makeSubTask(m_node->name, amount);
}

void TaskProgress::finish() {
    if (m_node == nullptr) {
        return;
    }
    {
        // A throw here leaves m_node set, so the destructor still ends the task. The guard must
        // close before endNode(), which takes the same lock and would otherwise spin for ever.
        SpinGuard guard(*m_node->state);
        throwIfCancelledLocked(*m_node->state);
        m_node->done = m_node->size;
    }
    endNode(std::exchange(m_node, nullptr));
}

void TaskProgress::throwIfCancelled() const {
    // Reads the flag without the lock, so polling it in an inner loop is cheap.
    if (m_node != nullptr && m_node->state->cancelled.load(std::memory_order_relaxed)) {
        throw CancelException();
    }
}

// The state lives on the heap, so the pointers held by the nodes stay valid when the handler is
// moved.
ProgressHandler::ProgressHandler(StringView name) : m_state(new ProgressState()) {
    m_state->root.state = m_state;
    m_state->root.name = String(name);
    m_state->current = &m_state->root;
}

ProgressHandler::ProgressHandler(ProgressHandler&& other) noexcept : m_state(std::exchange(other.m_state, nullptr)) {}
ProgressHandler& ProgressHandler::operator=(ProgressHandler&& other) noexcept {
    if (this != &other) {
        delete m_state;
        m_state = std::exchange(other.m_state, nullptr);
    }
    return *this;
}
ProgressHandler::~ProgressHandler() { delete m_state; }

TaskProgress ProgressHandler::makeTask() {
    ProgressNode* node = makeNode(*m_state, m_state->root.name, &m_state->root, 1);
    SpinGuard guard(*m_state);
    if (m_state->cancelled.load(std::memory_order_relaxed)) {
        delete node;
        throw CancelException();
    }
    // One task of weight 1 fills the root, so a new task starts overall progress again from 0.
    m_state->root.size = 1;
    m_state->root.done = 0;
    m_state->current = node;
    return TaskProgress(node);
}

void ProgressHandler::cancel() {
    SpinGuard guard(*m_state);
    m_state->cancelled.store(true, std::memory_order_relaxed);
}

bool ProgressHandler::isCancelled() const {
    SpinGuard guard(*m_state);
    return m_state->cancelled.load(std::memory_order_relaxed);
}

ProgressHandler::Progress ProgressHandler::getProgress() const {
    SpinGuard guard(*m_state);
    Progress out;
    Optional<float> value;
    float carry = 0.0f;
    for (const ProgressNode* node = m_state->current; node != nullptr; node = node->parent) {
        // A root with nothing done is skipped, so the overall value stays that of the top-level
        // task, including none while its size is unset.
        if (node->parent != nullptr || node->done > 0) {
            value = fraction(*node, carry);
        }
        if (node == m_state->current) {
            out.name = node->name;
            out.taskProgress = value;
        }
        // Example: a sub-task of weight 2 is at 4 of 8, so it carries 2 * 0.5 = 1; a parent at 4
        // of 10 then shows (4 + 1) / 10 = 0.5.
        carry = float(node->weight) * (value ? *value : 0.0f);
    }
    out.overallProgress = value;
    return out;
}

Stack<ProgressHandler::DetailedProgress> ProgressHandler::getDetailedProgress() const {
    SpinGuard guard(*m_state);
    Stack<DetailedProgress> reversed;
    float carry = 0.0f;
    // carry flows from child to parent, so records are collected innermost first and turned round
    // below; the root is left out.
    for (const ProgressNode* node = m_state->current; node != nullptr && node->parent != nullptr;
         node = node->parent) {
        const Optional<float> f = fraction(*node, carry);
        reversed.add(DetailedProgress{node->name, node->size, node->done, f});
        carry = float(node->weight) * (f ? *f : 0.0f);
    }
    Stack<DetailedProgress> out;
    out.reserve(reversed.size());
    for (int32_t i = reversed.size() - 1; i >= 0; --i) {
        out.add(std::move(reversed[i]));
    }
    return out;
}

} // namespace Norix
