/*
 * Navigates the object tree through shared readers and makes instances look like ordinary
 * subtrees. Opening a child by name is the central path: it finds the header, opens the reader
 * and, for an instance, swaps in the reader of the source object. From there down, name, full name
 * and parent are kept in the IObject itself, because the reader knows only the source's place in
 * the tree. Failures while opening travel as exceptions to the constructor, which hands them to
 * the error policy.
 */
#include "znutils/alembic/archive/IObject.h"

#include "znutils/alembic/archive/ICompoundProperty.h"
#include "znutils/alembic/archive/TypedProperties.h"
#include "znutils/alembic/archive/detail/Readers.h"

namespace ZnAbc {
namespace {

constexpr int kMaxInstanceHops = 64;

const ObjectHeader &emptyObjectHeader() {
  // Static, because callers receive a reference that must outlive the call.
  static const ObjectHeader h;
  return h;
}

bool isInstanceHeader(const ObjectHeader &h) { return h.getMetaData().get("isInstance") == "1"; }

std::string readInstanceSource(const std::shared_ptr<detail::ObjectReader> &object) {
  // Throws whatever the object's own policy is, so that the opening constructor can catch the
  // failure.
  ICompoundProperty props(object->properties(), ErrorHandler::kThrowPolicy);
  IStringProperty src(props, ".instanceSource", ErrorHandler::kThrowPolicy);
  return src.getValue();
}

/// The object a path names, following instances inside the path.
std::shared_ptr<detail::ObjectReader> resolvePath(const std::shared_ptr<detail::ArchiveReader> &archive,
                                                  const std::string &path, int hops) {
  if (path.empty()) throw Exception("instance with an empty source path");
  // The first call passes 1, so 64 nested resolutions are allowed and the 65th throws instead of
  // recursing without end.
  if (hops > kMaxInstanceHops) throw Exception("instance \"" + path + "\" is part of a cycle of instances");
  std::shared_ptr<detail::ObjectReader> current = archive->top();
  // A leading slash is optional; "/" alone names the top object.
  size_t pos = path[0] == '/' ? 1 : 0;
  while (pos < path.size()) {
    size_t slash = path.find('/', pos);
    std::string part = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    pos = slash == std::string::npos ? path.size() : slash + 1;
    // Skips the empty parts that doubled slashes produce.
    if (part.empty()) continue;
    const ObjectHeader *h = current->childHeader(part);
    if (!h) throw Exception("instance source \"" + path + "\" not found");
    std::shared_ptr<detail::ObjectReader> child = current->child(part);
    // An instance in mid-path is replaced by its source so that the next part is looked up there;
    // the last part is returned as it is.
    if (pos < path.size() && isInstanceHeader(*h)) child = resolvePath(archive, readInstanceSource(child), hops + 1);
    current = std::move(child);
  }
  return current;
}

}  // namespace

IObject::IObject(std::shared_ptr<detail::ObjectReader> reader, ErrorHandler::Policy policy)
    : reader_(std::move(reader)), errorHandler_(policy) {}

IObject::IObject(const IObject &parent, const std::string &name, const Argument &a0)
    : errorHandler_(a0.policyOr(parent.getPolicy())) {
  try {
    if (!parent.valid()) throw Exception("cannot open child \"" + name + "\" of an invalid object");
    const ObjectHeader *h = parent.reader_->childHeader(name);
    if (!h) throw Exception("object \"" + parent.getFullName() + "\" has no child named \"" + name + "\"");
    std::shared_ptr<detail::ObjectReader> child = parent.reader_->child(name);
    // Everything below an instance inherits the flag, since its reader also belongs to the source.
    bool through = parent.instanceDescendant_;
    if (isInstanceHeader(*h)) {
      instanceSource_ = readInstanceSource(child);
      child = resolvePath(child->archive(), instanceSource_, 1);
      instanceRoot_ = true;
      through = true;
    }
    reader_ = std::move(child);
    // If "/scene/inst" points to "/lib/tree", its child "leaf" gets the full name
    // "/scene/inst/leaf", while the header still comes from the source.
    if (through) {
      instanceDescendant_ = true;
      name_ = name;
      const std::string &pf = parent.getFullName();
      fullName_ = pf == "/" ? "/" + name : pf + "/" + name;
      // Keeps the parent as reached; the reader's own parent would lead into the source's part of
      // the tree.
      parent_ = std::make_shared<const IObject>(parent);
    }
  } catch (const Exception &e) {
    // Cleared first, so the object is already invalid if the handler returns instead of throwing.
    reader_.reset();
    errorHandler_(e.what());
  }
}

// An invalid object gets an empty header, so names and metadata can be queried without a null
// check.
const ObjectHeader &IObject::getHeader() const { return reader_ ? reader_->header() : emptyObjectHeader(); }

const std::string &IObject::getName() const { return instanceDescendant_ ? name_ : getHeader().getName(); }

const std::string &IObject::getFullName() const {
  return instanceDescendant_ ? fullName_ : getHeader().getFullName();
}

IArchive IObject::getArchive() const {
  IArchive a;
  if (reader_) {
    a.reader_ = reader_->archive();
    a.name_ = reader_->archive()->file().name();
    a.errorHandler_.setPolicy(getPolicy());
  }
  return a;
}

IObject IObject::getParent() const {
  if (parent_) return *parent_;
  if (!reader_ || !reader_->parent()) return IObject();
  return IObject(reader_->parent(), getPolicy());
}

size_t IObject::getNumChildren() const { return reader_ ? reader_->numChildren() : 0; }

const ObjectHeader &IObject::getChildHeader(size_t i) const {
  try {
    if (!reader_) throw Exception("child header requested from an invalid object");
    return reader_->childHeader(i);
  } catch (const Exception &e) {
    errorHandler_(e.what());
  }
  // Reached only when the policy does not throw.
  return emptyObjectHeader();
}

const ObjectHeader *IObject::getChildHeader(const std::string &name) const {
  return reader_ ? reader_->childHeader(name) : nullptr;
}

IObject IObject::getChild(size_t i) const {
  const ObjectHeader &h = getChildHeader(i);
  // An empty name marks the header returned on failure. Valid children are opened by name, which
  // also resolves instances.
  if (h.getName().empty()) return IObject();
  return IObject(*this, h.getName());
}

IObject IObject::getChild(const std::string &name) const { return IObject(*this, name); }

ICompoundProperty IObject::getProperties() const {
  try {
    if (!reader_) throw Exception("properties requested from an invalid object");
    return ICompoundProperty(reader_->properties(), getPolicy());
  } catch (const Exception &e) {
    errorHandler_(e.what());
  }
  return ICompoundProperty();
}

// Hashes come from the reader, so an instance reports those of its source.
bool IObject::getPropertiesHash(Digest &out) const { return reader_ && reader_->propertiesHash(out); }

bool IObject::getChildrenHash(Digest &out) const { return reader_ && reader_->childrenHash(out); }

}  // namespace ZnAbc
