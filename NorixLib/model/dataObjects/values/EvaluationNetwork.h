#pragma once
// Which cached results were computed from which data. Every tracked thing
// holds a Token; while an owner computes, its token is the calling thread's
// active token and every token consulted meanwhile is recorded as one it
// depends on. Releasing a token releases, transitively, every token that
// depends on it, so their owners compute again on next use.
//
// This is the least the value objects need: tokens, the per-thread active
// stack, dependencies and transitive release. The debugger hooks and
// invalidateAll come with the entity model.

#include <atomic>
#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Object.h"

namespace Norix {

namespace DataObjects {
class ValueObject;
}

class NORIX_API EvaluationNetwork {
public:
    enum class TokenAcquireReason : int32_t { Evaluation = 0, DataAccess = 1 };
    enum class TokenReleaseReason : int32_t { Destroyed = 0, EvaluationFailed = 1, Invalidated = 2,
                                              DependencyReleased = 3 };

    /// What a token stands for: for a value, its type definition, the value
    /// and the encoded property path.
    class NORIX_API TraceData {
    public:
        enum class Kind : int32_t { None = 0, Object = 1, Value = 2 };
        TraceData() noexcept = default;
        TraceData(const DataObjects::ValueObject& value, uint64_t code) noexcept;
        Kind getKind() const noexcept { return m_kind; }
        const void* getObject() const noexcept { return m_second; }
        uint64_t getCode() const noexcept { return m_third; }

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

    /// Gives a token that is not held a new id.
    static void acquireToken(Token& token, TokenAcquireReason reason);
    /// Sets the id to 0 and releases, transitively, every token that depends
    /// on it. Nothing for a token that is not held.
    static void releaseToken(Token& token, TokenReleaseReason reason);
    /// The owner's evaluation runs between these two on the calling thread.
    static void pushActiveToken(const Token& token);
    static void popActiveToken(const Token& token);
    /// Makes the thread's active evaluation depend on the token.
    static void addAsDependency(Token& token);
    /// The thread's active token; null when none.
    static const Token* getActiveToken() noexcept;
    static bool isActive() noexcept;
};

} // namespace Norix
