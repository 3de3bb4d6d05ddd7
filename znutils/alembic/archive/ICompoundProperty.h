#pragma once
// A compound property: a named container of properties. An object's
// top-level compound has an empty name and the object's metadata.

#include <memory>
#include <string>

#include "znutils/alembic/archive/ErrorHandler.h"
#include "znutils/alembic/archive/PropertyHeader.h"

namespace ZnAbc {

namespace detail {
class CompoundReader;
}
class IObject;

class ICompoundProperty {
public:
  ICompoundProperty() = default;  ///< invalid
  /// Sub-compound of parent by name; the parent's policy unless an argument gives one.
  ICompoundProperty(const ICompoundProperty &parent, const std::string &name, const Argument &a0 = Argument());
  ICompoundProperty(std::shared_ptr<detail::CompoundReader> reader, ErrorHandler::Policy policy);
  virtual ~ICompoundProperty() = default;

  bool valid() const { return reader_ != nullptr; }
  explicit operator bool() const { return valid(); }
  const std::string &getErrorText() const { return errorHandler_.getErrorText(); }
  ErrorHandler::Policy getPolicy() const { return errorHandler_.getPolicy(); }

  const PropertyHeader &getHeader() const;
  const std::string &getName() const { return getHeader().getName(); }
  const MetaData &getMetaData() const { return getHeader().getMetaData(); }

  /// Number of sub-properties (0 when invalid).
  size_t getNumProperties() const;
  /// Header of sub-property i; throws (or an empty header in quiet mode) when out of range.
  const PropertyHeader &getPropertyHeader(size_t i) const;
  /// Null when there is no sub-property of that name or the compound is invalid.
  const PropertyHeader *getPropertyHeader(const std::string &name) const;

  ICompoundProperty getParent() const;
  IObject getObject() const;

  const std::shared_ptr<detail::CompoundReader> &getPtr() const { return reader_; }

protected:
  void fail(const std::string &message) const { errorHandler_(message); }
  /// Becomes an invalid compound, recording the message per the policy.
  void reset(const std::string &message);

private:
  std::shared_ptr<detail::CompoundReader> reader_;
  mutable ErrorHandler errorHandler_;
};

}  // namespace ZnAbc
