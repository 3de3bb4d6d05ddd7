#include "NorixLib/model/dataObjects/values/EvaluationNetwork.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "NorixLib/base/Stack.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "NorixLib/thread/Mutex.h"

namespace Norix {

namespace {

struct Entry {
    EvaluationNetwork::Token* token;
    EvaluationNetwork::TokenAcquireReason reason;
    std::unordered_set<uint64_t> dependents;
};

struct Registry {
    Mutex lock;
    uint64_t counter = 0;
    std::unordered_map<uint64_t, Entry> entries;
};

Registry& registry() {
    static Registry* instance = new Registry; // lives to the end of the process, past static destructors
    return *instance;
}

thread_local Stack<const EvaluationNetwork::Token*> t_active;

} // namespace

EvaluationNetwork::TraceData::TraceData(const DataObjects::ValueObject& value, uint64_t code) noexcept
    : m_kind(value.getType() ? Kind::Value : Kind::None),
      m_first(value.getType().get()),
      m_second(&value),
      m_third(code) {}

EvaluationNetwork::Token::~Token() {
    if (id.load(std::memory_order_relaxed) != 0) {
        releaseToken(*this, TokenReleaseReason::Destroyed);
    }
}

void EvaluationNetwork::acquireToken(Token& token, TokenAcquireReason reason) {
    Registry& r = registry();
    Mutex::Guard guard(r.lock);
    const uint64_t id = ++r.counter;
    token.id.store(id, std::memory_order_release);
    r.entries.emplace(id, Entry{&token, reason, {}});
}

void EvaluationNetwork::releaseToken(Token& token, TokenReleaseReason) {
    Registry& r = registry();
    Mutex::Guard guard(r.lock);
    std::vector<uint64_t> pending{token.id.exchange(0)};
    while (!pending.empty()) {
        const uint64_t id = pending.back();
        pending.pop_back();
        const auto found = id != 0 ? r.entries.find(id) : r.entries.end();
        if (found == r.entries.end()) {
            continue;
        }
        found->second.token->id.store(0, std::memory_order_release);
        pending.insert(pending.end(), found->second.dependents.begin(), found->second.dependents.end());
        r.entries.erase(found);
    }
}

void EvaluationNetwork::pushActiveToken(const Token& token) { t_active.add(&token); }

void EvaluationNetwork::popActiveToken(const Token& token) {
    if (!t_active.isEmpty() && t_active.back() == &token) {
        t_active.pop();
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
    if (activeId == 0 || id == 0) {
        return;
    }
    const auto found = r.entries.find(id);
    if (found == r.entries.end()) {
        return;
    }
    std::unordered_set<uint64_t>& dependents = found->second.dependents;
    if (float(dependents.size() + 1) > float(dependents.bucket_count()) * dependents.max_load_factor()) {
        std::erase_if(dependents, [&](uint64_t dependent) { return !r.entries.contains(dependent); });
    }
    dependents.insert(activeId);
}

const EvaluationNetwork::Token* EvaluationNetwork::getActiveToken() noexcept {
    return t_active.isEmpty() ? nullptr : t_active.back();
}

bool EvaluationNetwork::isActive() noexcept { return !t_active.isEmpty(); }

} // namespace Norix
