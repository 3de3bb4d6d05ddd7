/*
 * Binds a scalar or array property to a shared reader and answers queries through it. open sets
 * reader_ only after the parent, name and kind checks pass, so a non-null reader_ is what the
 * other methods take as valid. Header and count queries fall back to defaults without a reader,
 * while sample, key and dimension reads throw internally and pass the message to errorHandler_,
 * which applies the policy.
 */
#include "znutils/alembic/archive/ISimpleProperty.h"

#include "znutils/alembic/archive/Traits.h"
#include "znutils/alembic/archive/detail/Readers.h"

namespace ZnAbc {
namespace {

// A function-local static, so getHeader can return a reference that stays valid when there is no
// reader.
const PropertyHeader &emptyHeader() {
  static const PropertyHeader h;
  return h;
}

}  // namespace

bool detail::matchesDataType(const PropertyHeader &header, const DataType &type, const char *interp,
                             SchemaInterpMatching matching) {
  // The data type has to agree in every matching mode; the interpretation counts only in strict
  // mode.
  if (header.getDataType() != type) return false;
  return matching != kStrictMatching || header.getMetaData().get("interpretation") == interp;
}

void ISimpleProperty::open(const ICompoundProperty &parent, const std::string &name, PropertyType kind,
                           ErrorHandler::Policy policy) {
  // Replaced before the checks so that their failures are reported under the requested policy.
  errorHandler_ = ErrorHandler(policy);
  try {
    if (!parent.valid()) throw Exception("cannot open property \"" + name + "\" of an invalid compound");
    const PropertyHeader *h = parent.getPropertyHeader(name);
    if (!h) throw Exception("compound \"" + parent.getName() + "\" has no property \"" + name + "\"");
    if (h->getPropertyType() != kind)
      throw Exception("property \"" + name + "\" is not " + (kind == kScalarProperty ? "a scalar" : "an array") +
                      " property");
    reader_ = parent.getPtr()->simple(name);
  } catch (const Exception &e) {
    // Cleared before the handler runs, so the property is already invalid if the handler throws,
    // and a failed reopen does not keep the earlier reader.
    reader_.reset();
    errorHandler_(e.what());
  }
}

void ISimpleProperty::reset(const std::string &message) {
  reader_.reset();
  errorHandler_(message);
}

const PropertyHeader &ISimpleProperty::getHeader() const { return reader_ ? reader_->header() : emptyHeader(); }

size_t ISimpleProperty::getNumSamples() const { return reader_ ? reader_->record().numSamples : 0; }

// A firstChanged of 0 means that no sample differs from the first; an invalid property counts as
// constant too.
bool ISimpleProperty::isConstant() const { return !reader_ || reader_->record().firstChanged == 0; }

TimeSamplingPtr ISimpleProperty::getTimeSampling() const {
  if (reader_) return reader_->header().getTimeSampling();
  return std::make_shared<TimeSampling>();
}

ICompoundProperty ISimpleProperty::getParent() const {
  return reader_ ? ICompoundProperty(reader_->parent(), getPolicy()) : ICompoundProperty();
}

// Dereferences reader_ unchecked, so callers test it first. With 10 samples, a requested index of
// 25 is clamped to 9.
index_t ISimpleProperty::resolve(const ISampleSelector &ss) const {
  return ss.getIndex(reader_->header().getTimeSampling(), static_cast<index_t>(reader_->record().numSamples));
}

ArraySamplePtr ISimpleProperty::getSample(const ISampleSelector &ss) const {
  try {
    if (!reader_) throw Exception("sample requested from an invalid property");
    return reader_->sample(resolve(ss));
  } catch (const Exception &e) {
    errorHandler_(e.what());
  } catch (const std::bad_alloc &) {
    // Running out of memory is reported like a failed read, so in quiet mode the caller gets null.
    errorHandler_("out of memory reading property \"" + getName() + "\"");
  }
  return nullptr;
}

bool ISimpleProperty::getKey(Digest &out, const ISampleSelector &ss) const {
  try {
    if (!reader_) throw Exception("key requested from an invalid property");
    // Written only on success; when key or resolve throws, the caller's digest keeps its old
    // value.
    out = reader_->key(resolve(ss));
    return true;
  } catch (const Exception &e) {
    errorHandler_(e.what());
  }
  return false;
}

IScalarProperty::IScalarProperty(const ICompoundProperty &parent, const std::string &name, const Argument &a0) {
  open(parent, name, kScalarProperty, a0.policyOr(parent.getPolicy()));
}

IArrayProperty::IArrayProperty(const ICompoundProperty &parent, const std::string &name, const Argument &a0) {
  open(parent, name, kArrayProperty, a0.policyOr(parent.getPolicy()));
}

bool IArrayProperty::isScalarLike() const { return reader_ && reader_->record().scalarLike; }

bool IArrayProperty::getDimensions(Dimensions &out, const ISampleSelector &ss) const {
  try {
    if (!reader_) throw Exception("dimensions requested from an invalid property");
    out = reader_->dimensions(resolve(ss));
    return true;
  } catch (const Exception &e) {
    errorHandler_(e.what());
  }
  return false;
}

}  // namespace ZnAbc
