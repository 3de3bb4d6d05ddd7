#pragma once
// Error reporting of the reader. Every failure inside the reader is an
// Exception; each public object carries a policy that decides whether the
// exception reaches the caller (kThrowPolicy, the default) or is recorded in
// the object's error text, the object then being invalid (the no-op
// policies). Children inherit the policy of the object they are opened from
// unless an Argument gives another.

#include <stdexcept>
#include <string>

namespace ZnAbc {

class Exception : public std::runtime_error {
public:
  explicit Exception(const std::string &what) : std::runtime_error(what) {}
};

class ErrorHandler {
public:
  enum Policy { kThrowPolicy, kNoisyNoopPolicy, kQuietNoopPolicy };

  ErrorHandler() = default;
  explicit ErrorHandler(Policy policy) : policy_(policy) {}

  Policy getPolicy() const { return policy_; }
  void setPolicy(Policy policy) { policy_ = policy; }
  const std::string &getErrorText() const { return errorText_; }
  void clear() { errorText_.clear(); }

  /// Records or rethrows the message of a failure, according to the policy.
  void operator()(const std::string &message);

private:
  Policy policy_ = kThrowPolicy;
  std::string errorText_;
};

/// How strictly typed properties and schemas compare metadata when opened.
enum SchemaInterpMatching {
  kStrictMatching,       ///< POD, extent and "interpretation" (or schema object title)
  kNoMatching,           ///< POD and extent only
  kSchemaTitleMatching,  ///< objects: "schema" equals the title
};

/// Optional constructor argument: an error policy or a matching mode.
class Argument {
public:
  Argument() = default;
  Argument(ErrorHandler::Policy policy) : hasPolicy_(true), policy_(policy) {}
  Argument(SchemaInterpMatching matching) : hasMatching_(true), matching_(matching) {}

  ErrorHandler::Policy policyOr(ErrorHandler::Policy fallback) const { return hasPolicy_ ? policy_ : fallback; }
  SchemaInterpMatching matchingOr(SchemaInterpMatching fallback) const {
    return hasMatching_ ? matching_ : fallback;
  }

private:
  bool hasPolicy_ = false;
  ErrorHandler::Policy policy_ = ErrorHandler::kThrowPolicy;
  bool hasMatching_ = false;
  SchemaInterpMatching matching_ = kStrictMatching;
};

/// The policy given by either argument, else the fallback.
inline ErrorHandler::Policy GetPolicy(const Argument &a0, const Argument &a1, ErrorHandler::Policy fallback) {
  return a0.policyOr(a1.policyOr(fallback));
}
inline SchemaInterpMatching GetMatching(const Argument &a0, const Argument &a1,
                                        SchemaInterpMatching fallback = kStrictMatching) {
  return a0.matchingOr(a1.matchingOr(fallback));
}

}  // namespace ZnAbc
