#pragma once
// An object of the hierarchy. Opening a child by name follows instance
// references: a child whose metadata has isInstance=1 opens as the object
// its ".instanceSource" names, while keeping its own name and full name
// (children reached through it get full names below the instance's).

#include <memory>
#include <string>

#include "znutils/alembic/archive/ErrorHandler.h"
#include "znutils/alembic/archive/Foundation.h"
#include "znutils/alembic/archive/IArchive.h"
#include "znutils/alembic/archive/ObjectHeader.h"

namespace ZnAbc {

namespace detail {
class ObjectReader;
}
class ICompoundProperty;

class IObject {
public:
  IObject() = default;  ///< invalid
  /// Child of parent by name (instances resolved). The policy is the
  /// parent's unless an argument gives one.
  IObject(const IObject &parent, const std::string &name, const Argument &a0 = Argument());
  /// Wraps a reader (the archive's top object, or a child).
  IObject(std::shared_ptr<detail::ObjectReader> reader, ErrorHandler::Policy policy);
  virtual ~IObject() = default;

  bool valid() const { return reader_ != nullptr; }
  explicit operator bool() const { return valid(); }
  const std::string &getErrorText() const { return errorHandler_.getErrorText(); }
  ErrorHandler::Policy getPolicy() const { return errorHandler_.getPolicy(); }

  /// Header of the object read (the target, for an instance).
  const ObjectHeader &getHeader() const;
  /// The object's own name (the instance's, for an instance).
  const std::string &getName() const;
  /// The object's full name as reached (below an instance: the instanced path).
  const std::string &getFullName() const;
  const MetaData &getMetaData() const { return getHeader().getMetaData(); }
  IArchive getArchive() const;
  /// Parent as reached (invalid for the top object).
  IObject getParent() const;

  size_t getNumChildren() const;
  const ObjectHeader &getChildHeader(size_t i) const;
  /// Null when there is no such child.
  const ObjectHeader *getChildHeader(const std::string &name) const;
  IObject getChild(size_t i) const;
  IObject getChild(const std::string &name) const;

  /// The top-level compound property (empty name, the object's metadata).
  ICompoundProperty getProperties() const;
  /// 16-byte hash of all properties of the object; false when the file has
  /// none or the object is merged from several layers.
  bool getPropertiesHash(Digest &out) const;
  bool getChildrenHash(Digest &out) const;

  bool isInstanceRoot() const { return instanceRoot_; }
  bool isInstanceDescendant() const { return instanceDescendant_; }
  /// ".instanceSource" of an instance root, else "".
  const std::string &instanceSourcePath() const { return instanceSource_; }

  const std::shared_ptr<detail::ObjectReader> &getPtr() const { return reader_; }

protected:
  /// Records a failure per the policy (throws under kThrowPolicy).
  void fail(const std::string &message) const { errorHandler_(message); }

private:
  std::shared_ptr<detail::ObjectReader> reader_;
  mutable ErrorHandler errorHandler_;
  std::string name_;      // set when reached through an instance
  std::string fullName_;  // set when reached through an instance
  bool instanceRoot_ = false;
  bool instanceDescendant_ = false;
  std::string instanceSource_;
  std::shared_ptr<const IObject> parent_;  // set when reached through an instance
};

}  // namespace ZnAbc
