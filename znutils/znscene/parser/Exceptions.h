#pragma once
// Exceptions of the scene language. They never leave the parser's entry points
// or a property's evaluation: those turn them into a 0 result and a ParseInfo.

#include "znutils/core/CharString.h"

namespace ZnUtils {

class Exception {
public:
  explicit Exception(CharString message) : message_(std::move(message)) {}
  virtual ~Exception() = default;
  const CharString &getMessage() const { return message_; }

private:
  CharString message_;
};

/// A source cannot be opened or read, or a directive is malformed.
class InvalidSourceFile : public Exception {
  using Exception::Exception;
};
/// The token stream does not follow the grammar.
class InvalidSyntaxException : public Exception {
  using Exception::Exception;
};
/// A property reference names no object or no property.
class BadRefException : public Exception {
  using Exception::Exception;
};
/// An evaluation error (operand kinds, indices, coded lists, nesting).
class InvalidOpException : public Exception {
  using Exception::Exception;
};
/// An expression without elements was indexed.
class NotIndexableException : public Exception {
  using Exception::Exception;
};

} // namespace ZnUtils
