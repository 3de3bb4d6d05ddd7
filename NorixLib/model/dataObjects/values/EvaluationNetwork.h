#pragma once
// Which cached results were computed from which data. Every tracked thing
// holds a Token; while an owner computes, its token is the calling thread's
// active token and every token consulted meanwhile is recorded as one it
// depends on. Releasing a token releases, transitively, every token that
// depends on it, so their owners compute again on next use.
//
// One process-wide registry behind a plain mutex; the observer (IHooks) sits
// behind its own reader/writer lock, which may be taken while the registry
// lock is held, never the reverse. Hooks run under the registry lock, one at
// a time: a hook must not call back into the network (isActive and
// getActiveToken excepted). A hook that throws is logged and ignored; the
// network's state is the same as with no hook.
//
// Token owners (the token itself, the value objects' dependency records and
// computed values such as Evaluator) reach the acquire, release, push and pop
// operations: the value objects by friendship, everything else by deriving
// from this class.

#include <atomic>
#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Object.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/string/String.h"
#include "NorixLib/utility/TypeIndex.h"

namespace Norix {

class Entity;
template <class T>
class EntityHolder;

namespace DataObjects {
class ValueObject;
class EvaluationNode;
} // namespace DataObjects

class NORIX_API EvaluationNetwork {
public:
    enum class TokenAcquireReason : int32_t { Evaluation = 0, DataAccess = 1 };
    enum class TokenReleaseReason : int32_t { Destroyed = 0, EvaluationFailed = 1, Invalidated = 2,
                                              DependencyReleased = 3 };

    /// What a token stands for. A value trace: the value's type definition,
    /// the value and the encoded property path. An object trace: the object's
    /// type, a name and the object itself.
    class NORIX_API TraceData {
    public:
        enum class Kind : int32_t { None = 0, Object = 1, Value = 2 };
        TraceData() noexcept = default;
        /// A value trace; an empty one for a value without type.
        TraceData(const DataObjects::ValueObject& value, uint64_t code) noexcept;
        /// An object trace; `name` is zero-terminated ASCII that outlives the trace.
        TraceData(TypeIndex type, const char* name, const Polymorphic* object) noexcept;

        Kind getKind() const noexcept { return m_kind; }
        /// The property path as text (empty when it no longer decodes), or the object's name.
        String getName() const;
        /// The value's type name; an entity's class name or an object's dynamic type name.
        String getObjectTypeName() const;
        /// The type of the path's last property (the value's for the empty
        /// path), or the readable name of the object trace's type.
        String getTypeName() const;
        /// The value object, or the object.
        const void* getObject() const noexcept;
        /// The entity owning the value, or the object when it is an entity;
        /// empty when there is none or it is being destroyed.
        EntityHolder<const Entity> getEntity() const;

    private:
        Kind m_kind = Kind::None;
        const void* m_first = nullptr;
        const void* m_second = nullptr;
        uint64_t m_third = 0;
    };

    /// Held while its id is not 0. Identified by its address: a held token
    /// is never copied or moved. Destroying a held token releases it.
    struct NORIX_API Token {
        Token() noexcept = default;
        explicit Token(const TraceData& data) noexcept : trace(data) {}
        Token(const Token&) = delete;
        Token& operator=(const Token&) = delete;
        ~Token();

        std::atomic<uint64_t> id{0};
        TraceData trace;
    };

    /// The observer of every acquisition, release, dependency and evaluation.
    class NORIX_API IHooks : public Polymorphic {
    public:
        // The network's names, for the observers' own declarations.
        using Token = EvaluationNetwork::Token;
        using TokenAcquireReason = EvaluationNetwork::TokenAcquireReason;
        using TokenReleaseReason = EvaluationNetwork::TokenReleaseReason;

        virtual void onTokenAcquired(Token& token, TokenAcquireReason reason) = 0;
        virtual void onTokenReleased(Token& token, TokenReleaseReason reason) = 0;
        virtual void onDependencyAdded(const Token& dependent, Token& dependency) = 0;
        virtual void onTokenPushed(const Token& token) = 0;
        virtual void onTokenPopped(const Token& token) = 0;
    };

    /// Makes the thread's active evaluation depend on the token.
    static void addAsDependency(Token& token);
    /// The thread's active token; null when none. Takes no lock.
    static const Token* getActiveToken() noexcept;
    /// Whether an evaluation runs on this thread. Takes no lock.
    static bool isActive() noexcept;
    /// Releases every held token with Invalidated; the active stacks stay.
    static void invalidateAll();
    /// Installs the observer (empty: none) and returns the previous one.
    static SharedPtr<IHooks> installHooks(SharedPtr<IHooks> hooks);

protected:
    /// Gives a token that is not held a new id.
    static void acquireToken(Token& token, TokenAcquireReason reason);
    /// Sets the id to 0 and releases, transitively, every token that depends
    /// on it, except the thread's running evaluation and what depends on it
    /// only through that. Nothing for a token that is not held.
    static void releaseToken(Token& token, TokenReleaseReason reason);
    /// The owner's evaluation runs between these two on the calling thread;
    /// pops match pushes in reverse order.
    static void pushActiveToken(const Token& token);
    static void popActiveToken(const Token& token);

private:
    friend struct Token;
    friend class DataObjects::EvaluationNode;
};

} // namespace Norix
