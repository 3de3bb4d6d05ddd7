/*
 * Keeps parameter values by name; setParameter takes only names that the description declares.
 */
#include "zuno/ZunoParameterList.h"

#include "zuno/ZunoParameterListDesc.h"

namespace ZnUtils {

int ZunoParameterList::setParameter(const ZunoPluginParameter *value) {
  if (!value || !desc_.declares(value->name().c_str()))
    return 0;
  // A second value under the same name replaces the first.
  values_.insert_or_assign(value->name(), *value);
  return 1;
}

ZunoPluginParameter *ZunoParameterList::getParam(const char *name) {
  if (!name)
    return nullptr;
  auto it = values_.find(std::string_view(name));
  return it == values_.end() ? nullptr : &it->second;
}

} // namespace ZnUtils
