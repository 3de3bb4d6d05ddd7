#include "znutils/alembic/archive/ICompoundProperty.h"

#include "znutils/alembic/archive/IObject.h"
#include "znutils/alembic/archive/detail/Readers.h"

namespace ZnAbc {
namespace {

const PropertyHeader &emptyHeader() {
  static const PropertyHeader h;
  return h;
}

}  // namespace

ICompoundProperty::ICompoundProperty(std::shared_ptr<detail::CompoundReader> reader, ErrorHandler::Policy policy)
    : reader_(std::move(reader)), errorHandler_(policy) {}

ICompoundProperty::ICompoundProperty(const ICompoundProperty &parent, const std::string &name, const Argument &a0)
    : errorHandler_(a0.policyOr(parent.getPolicy())) {
  try {
    if (!parent.valid()) throw Exception("cannot open compound \"" + name + "\" of an invalid compound");
    reader_ = parent.getPtr()->compound(name);
  } catch (const Exception &e) {
    reader_.reset();
    errorHandler_(e.what());
  }
}

void ICompoundProperty::reset(const std::string &message) {
  reader_.reset();
  errorHandler_(message);
}

const PropertyHeader &ICompoundProperty::getHeader() const { return reader_ ? reader_->header() : emptyHeader(); }

size_t ICompoundProperty::getNumProperties() const { return reader_ ? reader_->numProperties() : 0; }

const PropertyHeader &ICompoundProperty::getPropertyHeader(size_t i) const {
  try {
    if (!reader_) throw Exception("property header requested from an invalid compound");
    return reader_->record(i).header;
  } catch (const Exception &e) {
    errorHandler_(e.what());
  }
  return emptyHeader();
}

const PropertyHeader *ICompoundProperty::getPropertyHeader(const std::string &name) const {
  if (!reader_) return nullptr;
  const detail::PropertyRecord *r = reader_->record(name);
  return r ? &r->header : nullptr;
}

ICompoundProperty ICompoundProperty::getParent() const {
  return reader_ && reader_->parent() ? ICompoundProperty(reader_->parent(), getPolicy()) : ICompoundProperty();
}

IObject ICompoundProperty::getObject() const {
  return reader_ ? IObject(reader_->object(), getPolicy()) : IObject();
}

}  // namespace ZnAbc
