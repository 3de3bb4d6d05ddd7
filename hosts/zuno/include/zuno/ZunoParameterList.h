#ifndef ZUNO_ZUNO_PARAMETER_LIST_H
#define ZUNO_ZUNO_PARAMETER_LIST_H

#include <cstdint>
#include <map>
#include <string>
#include <variant>

#include "zuno/Export.h"

namespace ZnUtils {

class ZunoParameterListDesc;

/// One parameter value handed to or taken from an instance.
class ZUNO_API ZunoPluginParameter {
public:
  using Value = std::variant<std::monostate, bool, int32_t, float, double, std::string>;

  ZunoPluginParameter(std::string name, Value value) : name_(std::move(name)), value_(std::move(value)) {}

  const std::string &name() const { return name_; }
  const Value &value() const { return value_; }

private:
  std::string name_;
  Value value_;
};

/// The parameter values of one instance. Made and released only by the
/// description it belongs to (`ZunoParameterListDesc::newParameterList`,
/// `deleteParameterList`), which must outlive it.
class ZUNO_API ZunoParameterList {
public:
  explicit ZunoParameterList(const ZunoParameterListDesc &desc) : desc_(desc) {}
  ZunoParameterList(const ZunoParameterList &) = delete;
  ZunoParameterList &operator=(const ZunoParameterList &) = delete;

  /// Stores a copy of the value; 1 when the description declares the name,
  /// 0 (nothing stored) otherwise or for null.
  int setParameter(const ZunoPluginParameter *value);

  /// The stored value of that name, or null.
  ZunoPluginParameter *getParam(const char *name);

private:
  const ZunoParameterListDesc &desc_;
  std::map<std::string, ZunoPluginParameter, std::less<>> values_;
};

} // namespace ZnUtils

#endif // ZUNO_ZUNO_PARAMETER_LIST_H
