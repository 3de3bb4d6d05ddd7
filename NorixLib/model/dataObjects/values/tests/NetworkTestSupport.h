#pragma once
// Test support of the evaluation-network tests: token ownership as computed
// values have it, an evaluation scope, and an observer that writes every
// event as a line, naming tokens by the labels the test gave them.

#include <map>
#include <string>
#include <vector>

#include "NorixLib/model/dataObjects/values/EvaluationNetwork.h"

namespace NorixTest {

struct Network : Norix::EvaluationNetwork {
    using EvaluationNetwork::acquireToken, EvaluationNetwork::releaseToken, EvaluationNetwork::pushActiveToken,
        EvaluationNetwork::popActiveToken;
    using Token = Norix::EvaluationNetwork::Token;
    using Acquire = Norix::EvaluationNetwork::TokenAcquireReason;
    using Release = Norix::EvaluationNetwork::TokenReleaseReason;

    /// Acquires the token and runs `body` as its evaluation.
    template <class Body>
    static void evaluate(Token& token, Body&& body) {
        acquireToken(token, Acquire::Evaluation);
        pushActiveToken(token);
        body();
        popActiveToken(token);
    }
};

class EventLog final : public Norix::EvaluationNetwork::IHooks {
public:
    using Token = Norix::EvaluationNetwork::Token;

    void name(const Token& token, std::string label) { labels[&token] = std::move(label); }

    void onTokenAcquired(Token& token, Network::Acquire reason) override {
        lines.push_back("acquire " + label(token) + (reason == Network::Acquire::Evaluation ? " E" : " D"));
    }
    void onTokenReleased(Token& token, Network::Release reason) override {
        static const char* const names[] = {"Destroyed", "EvaluationFailed", "Invalidated", "DependencyReleased"};
        lines.push_back("release " + label(token) + " " + names[int(reason)]);
    }
    void onDependencyAdded(const Token& dependent, Token& dependency) override {
        lines.push_back("depend " + label(dependent) + " " + label(dependency));
    }
    void onTokenPushed(const Token& token) override { lines.push_back("push " + label(token)); }
    void onTokenPopped(const Token& token) override { lines.push_back("pop " + label(token)); }

    std::vector<std::string> take() { return std::exchange(lines, {}); }

    std::map<const Token*, std::string> labels;
    std::vector<std::string> lines;

private:
    std::string label(const Token& token) const {
        const auto found = labels.find(&token);
        return found != labels.end() ? found->second : "?";
    }
};

/// Installs the observer for the scope; the one before it comes back after.
class HooksScope {
public:
    explicit HooksScope(Norix::SharedPtr<Norix::EvaluationNetwork::IHooks> hooks)
        : m_previous(Norix::EvaluationNetwork::installHooks(std::move(hooks))) {}
    HooksScope(const HooksScope&) = delete;
    HooksScope& operator=(const HooksScope&) = delete;
    ~HooksScope() { Norix::EvaluationNetwork::installHooks(std::move(m_previous)); }

private:
    Norix::SharedPtr<Norix::EvaluationNetwork::IHooks> m_previous;
};

} // namespace NorixTest
