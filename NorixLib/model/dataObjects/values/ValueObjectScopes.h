#pragma once
// Inside the value objects: the dependency records of one value, its
// observer lists and the read and write scopes every access runs in.
// Included by the value object's own sources only.

#include <exception>
#include <unordered_map>

#include "NorixLib/model/dataObjects/values/EvaluationNetwork.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"

namespace Norix::DataObjects {

using Network = EvaluationNetwork;

// The dependency records of one value: one token per property path read
// during an evaluation, keyed by the path's numeric form.
class EvaluationNode {
public:
    struct Record {
        Record(const Network::TraceData& trace, uint64_t pathModulus) : token(trace), modulus(pathModulus) {}
        Network::Token token;
        uint64_t modulus;
    };

    EvaluationNode(const ValueObject& owner, const Network::Token* ownToken) : m_owner(owner), m_ownToken(ownToken) {}

    void recordDependency(ValueObject::Path path) {
        const Network::Token* active = Network::getActiveToken();
        if (active == nullptr || active == m_ownToken) {
            return;
        }
        const Key key = keyOf(path);
        Record& record =
            m_dependencies.try_emplace(key.code, Network::TraceData(m_owner, key.code), key.modulus).first->second;
        if (record.token.id.load(std::memory_order_relaxed) == 0) {
            Network::acquireToken(record.token, Network::TokenAcquireReason::DataAccess);
        }
        Network::addAsDependency(record.token);
    }

    // Releases the records of the changed path, of its prefixes and of the
    // paths below it.
    void notifyChanged(ValueObject::Path path) {
        const Key changed = keyOf(path);
        for (auto& [code, record] : m_dependencies) {
            const bool related = code == changed.code % record.modulus || changed.code == code % changed.modulus;
            if (related && record.token.id.load(std::memory_order_relaxed) != 0) {
                Network::releaseToken(record.token, Network::TokenReleaseReason::Invalidated);
            }
        }
    }

    void dropDependencies() { m_dependencies.clear(); }

private:
    struct Key {
        uint64_t code;
        uint64_t modulus;
    };
    // A path whose radix product does not fit in 64 bits has no numeric
    // form: it is kept under the whole value's key, which every change
    // releases and which no other path can mistake for its own.
    Key keyOf(ValueObject::Path path) const {
        if (path.size() == 0 || !m_owner.getType()) {
            return {0, 1};
        }
        uint64_t radix = 0;
        const uint64_t code = PropertyPath::encode(*m_owner.getType(), path, radix);
        return radix == 0 ? Key{0, 1} : Key{code, radix};
    }

    const ValueObject& m_owner;
    const Network::Token* m_ownToken;
    std::unordered_map<uint64_t, Record> m_dependencies;
};

class ObserverLists {
public:
    CallbackList<> simple;
    CallbackList<const ValueObject&, const SharedPtr<IValueHolder>&, const SharedPtr<IValueHolder>&> values;
};

namespace ValueObjectInternals {

inline const ControllerContext& contextOr(const ControllerContext* context) {
    return context != nullptr ? *context : ValueObject::getDefaultControllerContext();
}

inline AutoPtr<EvaluationNode> nodeForConstruction(const ValueObject& owner) {
    const Network::Token* active = Network::getActiveToken();
    return active != nullptr ? AutoPtr<EvaluationNode>(new EvaluationNode(owner, active)) : AutoPtr<EvaluationNode>();
}

} // namespace ValueObjectInternals

template <class Body>
void ValueObject::runReader(uint8_t flags, Path path, const ControllerContext* context, Body&& body) const {
    if (Network::isActive()) {
        ensureNode();
    }
    ValueGetterContext top(nullptr, m_type, const_cast<SharedPtr<IValueHolder>&>(m_holder), path, ValueObjectInternals::contextOr(context),
                           flags, m_node.get());
    body(top);
    if (top.hasFlag(ContextFlag::Read) && m_node) {
        m_node->recordDependency(path);
    }
    top.clearFlag(ContextFlag::Read);
}

inline bool ValueObject::hasValueObservers() const { return m_observers && m_observers->values.size() > 0; }

template <class Body>
void ValueObject::runWriter(bool copyFirst, Path path, const ControllerContext* context, Body&& body) {
    if (!m_holder) {
        throwIncompatibleTypes(ValueObject(), nullptr);
    }
    ObserverLists* observers =
        m_observers && (m_observers->simple.size() > 0 || m_observers->values.size() > 0) ? m_observers.get() : nullptr;
    ValueSetterContext top(nullptr, m_type, m_holder, path, ValueObjectInternals::contextOr(context), nullptr, m_node.get());
    top.observers = observers;
    if (observers != nullptr && observers->values.size() > 0) {
        top.previousHolder = m_holder;
    }
    if (copyFirst) {
        top.makeHolderUnique();
    }
    body(top);
    if (top.hasFlag(ContextFlag::Changed)) {
        if (m_node) {
            m_node->notifyChanged(path);
        }
        if (observers != nullptr) {
            try {
                fireObservers(top.previousHolder, m_holder);
            } catch (...) {
                // The write is undone; whatever read the new value meanwhile
                // (an observer, for one) is told so again.
                m_holder = top.savedHolder;
                if (m_node) {
                    m_node->notifyChanged(path);
                }
                throw;
            }
        }
        top.savedHolder = m_holder;
    } else if (m_holder != top.savedHolder) {
        m_holder = top.savedHolder;
    }
    top.clearFlag(ContextFlag::Read);
    top.clearFlag(ContextFlag::Changed);
}

} // namespace Norix::DataObjects
