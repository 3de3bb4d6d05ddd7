#pragma once
// Properties of one object by name. An object's property names are unique
// (a second definition merges into the first), so one entry per name. The
// keys borrow the properties' own name texts, which stay put while the
// property belongs to the object.

#include <string_view>
#include <unordered_map>

namespace ZnUtils {

class PropertyAST;

class PropertyNameIndex {
public:
  PropertyAST *find(std::string_view name) const {
    auto found = byName_.find(name);
    return found == byName_.end() ? nullptr : found->second;
  }
  void add(std::string_view name, PropertyAST *property) { byName_.emplace(name, property); }

private:
  std::unordered_map<std::string_view, PropertyAST *> byName_;
};

} // namespace ZnUtils
