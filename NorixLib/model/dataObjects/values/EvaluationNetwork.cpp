/*
 * Keeps a process-wide table from token ids to their tokens and, for each, the ids of the tokens
 * computed from it. A thread-local stack names the evaluation running on each thread, and a
 * dependency is recorded from the consulted token to the top of that stack. A release walks those
 * recorded ids outwards and sets each token's id to 0, which is how its owner learns that the
 * result is stale. Table changes happen under the registry lock, and the observer is called under
 * that same lock through a wrapper that swallows exceptions.
 */
#include "NorixLib/model/dataObjects/values/EvaluationNetwork.h"

#include <exception>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "NorixLib/base/Stack.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Log.h"
#include "NorixLib/thread/Mutex.h"
#include "NorixLib/thread/ReaderWriterLock.h"

namespace Norix {

namespace {

using Token = EvaluationNetwork::Token;
using Hooks = SharedPtr<EvaluationNetwork::IHooks>;

// Dependents are kept as ids, not pointers. Ids are never handed out twice, so one left over from
// a released token simply finds no entry.
struct Entry {
    Token* token;
    EvaluationNetwork::TokenAcquireReason reason;
    std::unordered_set<uint64_t> dependents;
};

struct Registry {
    Mutex lock;
    // Incremented before use, so the first id is 1 and 0 stays free to mean "not held".
    uint64_t counter = 0;
    std::unordered_map<uint64_t, Entry> entries;

    ReaderWriterLock hooksLock;
    Hooks hooks;
    // Mirrors whether `hooks` is set, so that push and pop without an
    // observer take no lock at all.
    std::atomic<bool> hooked{false};

    // Returns a counted copy, so an observer replaced during a call lives until that call ends.
    // The read guard ends here too, which lets callers take the registry lock afterwards without
    // reversing the lock order.
    Hooks copyHooks() {
        if (!hooked.load(std::memory_order_acquire)) {
            return {};
        }
        ReaderWriterLock::ReadGuard guard(hooksLock);
        return hooks;
    }
};

Registry& registry() {
    static Registry* instance = new Registry; // lives to the end of the process, past static destructors
    return *instance;
}

// Holds addresses, so a token must outlive the evaluation it was pushed for. Nested evaluations
// stack up, and only the innermost collects dependencies.
thread_local Stack<const Token*> t_active;

// A hook that throws must not leave the registry half-updated: the failure
// is logged and the network goes on as if no hook had been called.
template <class Call>
void callHook(const Hooks& hooks, const char* operation, Call&& call) noexcept {
    try {
        call(*hooks);
    } catch (const std::exception& exception) {
        // Logging can throw as well, and an exception leaving this noexcept function would end the
        // process.
        try {
            DebugLogger(String::fromAscii(__FILE__), __LINE__, String::fromAscii(operation),
                        String(u"EvaluationNetwork"))
                << "An evaluation network hook threw:" << exceptionToString(exception);
        } catch (...) {
        }
    } catch (...) {
        try {
            DebugLogger(String::fromAscii(__FILE__), __LINE__, String::fromAscii(operation),
                        String(u"EvaluationNetwork"))
                << "An evaluation network hook threw an unknown exception.";
        } catch (...) {
        }
    }
}

} // namespace

EvaluationNetwork::Token::~Token() {
    // Only a shortcut past the lock: releaseToken reads the id again under it, and ignores the
    // token if another thread released it in between.
    if (id.load(std::memory_order_relaxed) != 0) {
        releaseToken(*this, TokenReleaseReason::Destroyed);
    }
}

void EvaluationNetwork::acquireToken(Token& token, TokenAcquireReason reason) {
    Registry& r = registry();
    Mutex::Guard guard(r.lock);
    const uint64_t id = ++r.counter;
    // Stored before the hook runs, so the observer already sees the new id.
    token.id.store(id, std::memory_order_release);
    r.entries.emplace(id, Entry{&token, reason, {}});
    if (const Hooks hooks = r.copyHooks()) {
        callHook(hooks, "onTokenAcquired", [&](IHooks& h) { h.onTokenAcquired(token, reason); });
    }
}

void EvaluationNetwork::releaseToken(Token& token, TokenReleaseReason reason) {
    Registry& r = registry();
    Mutex::Guard guard(r.lock);
    const Token* active = getActiveToken();
    const uint64_t activeId = active != nullptr ? active->id.load(std::memory_order_acquire) : 0;
    const Hooks hooks = r.copyHooks();
    // Worklist instead of recursion. If 2 depends on 1 and 3 on 2, releasing 1 handles 1, then 2,
    // then 3. An id reached twice, even through a cycle, has no entry the second time and is
    // skipped.
    Stack<uint64_t> pending{token.id.load(std::memory_order_acquire)};
    while (!pending.isEmpty()) {
        const uint64_t id = pending.popValue();
        if (id == 0 || id == activeId) {
            continue; // the running evaluation is not released by a change it makes
        }
        const auto found = r.entries.find(id);
        if (found == r.entries.end()) {
            continue;
        }
        Token& released = *found->second.token;
        if (hooks) {
            const TokenReleaseReason told = &released == &token ? reason : TokenReleaseReason::DependencyReleased;
            callHook(hooks, "onTokenReleased", [&](IHooks& h) { h.onTokenReleased(released, told); });
        }
        // This is the last access to the token; the steps below use only the entry, so an owner
        // that sees 0 may go on to destroy it.
        released.id.store(0, std::memory_order_release);
        for (const uint64_t dependent : found->second.dependents) {
            pending.add(dependent);
        }
        // Must follow the loop, which still reads the dependents stored in this entry.
        r.entries.erase(found);
    }
}

void EvaluationNetwork::pushActiveToken(const Token& token) {
    Registry& r = registry();
    if (const Hooks hooks = r.copyHooks()) {
        Mutex::Guard guard(r.lock);
        callHook(hooks, "onTokenPushed", [&](IHooks& h) { h.onTokenPushed(token); });
    }
    t_active.add(&token);
}

void EvaluationNetwork::popActiveToken(const Token& token) {
    // Removes the top entry without comparing it with the token, so the result is right only when
    // pops mirror pushes.
    if (!t_active.isEmpty()) {
        t_active.pop();
    }
    Registry& r = registry();
    if (const Hooks hooks = r.copyHooks()) {
        Mutex::Guard guard(r.lock);
        callHook(hooks, "onTokenPopped", [&](IHooks& h) { h.onTokenPopped(token); });
    }
}

void EvaluationNetwork::addAsDependency(Token& token) {
    const Token* active = getActiveToken();
    if (active == nullptr) {
        return;
    }
    Registry& r = registry();
    Mutex::Guard guard(r.lock);
    const uint64_t activeId = active->id.load(std::memory_order_acquire);
    const uint64_t id = token.id.load(std::memory_order_acquire);
    // Either token may have been released by another thread before the lock was taken; there is
    // then nothing to link.
    if (activeId == 0 || id == 0) {
        return;
    }
    const auto found = r.entries.find(id);
    if (found == r.entries.end()) {
        return;
    }
    std::unordered_set<uint64_t>& dependents = found->second.dependents;
    // Released ids are pruned only when the set would otherwise grow.
    if (float(dependents.size() + 1) > float(dependents.bucket_count()) * dependents.max_load_factor()) {
        // With 8 buckets and a load factor of 1, this runs before a ninth id would go in.
        std::erase_if(dependents, [&](uint64_t dependent) { return !r.entries.contains(dependent); });
    }
    // A repeated dependency leaves the set unchanged, yet the hook below still hears of it each
    // time.
    dependents.insert(activeId);
    if (const Hooks hooks = r.copyHooks()) {
        callHook(hooks, "onDependencyAdded", [&](IHooks& h) { h.onDependencyAdded(*active, token); });
    }
}

void EvaluationNetwork::invalidateAll() {
    Registry& r = registry();
    Mutex::Guard guard(r.lock);
    const Hooks hooks = r.copyHooks();
    for (auto& item : r.entries) {
        auto& token = *item.second.token;
        if (hooks) {
            callHook(hooks, "onTokenReleased",
                     [&](IHooks& h) { h.onTokenReleased(token, TokenReleaseReason::Invalidated); });
        }
        // The running evaluation is not spared here, unlike in releaseToken. Dependents need no
        // walk because the loop visits every entry.
        token.id.store(0, std::memory_order_release);
    }
    r.entries.clear();
}

SharedPtr<EvaluationNetwork::IHooks> EvaluationNetwork::installHooks(SharedPtr<IHooks> hooks) {
    Registry& r = registry();
    ReaderWriterLock::WriteGuard guard(r.hooksLock);
    std::swap(r.hooks, hooks);
    // Set under the write lock, so two concurrent installs cannot leave the flag at odds with the
    // pointer.
    r.hooked.store(r.hooks != nullptr, std::memory_order_release);
    return hooks;
}

const EvaluationNetwork::Token* EvaluationNetwork::getActiveToken() noexcept {
    return t_active.isEmpty() ? nullptr : t_active.back();
}

bool EvaluationNetwork::isActive() noexcept { return !t_active.isEmpty(); }

} // namespace Norix
