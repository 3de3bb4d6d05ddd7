#pragma once
// String-to-string metadata of archives, objects and properties, in the
// serialized form "key1=value1;key2=value2". A missing key reads as "".

#include <map>
#include <string>

namespace ZnAbc {

class MetaData {
public:
  MetaData() = default;

  /// Parses a serialized string: values may contain '='; a segment without
  /// '=' ends parsing; the first occurrence of a key wins.
  static MetaData parse(const std::string &serialized);

  std::string get(const std::string &key) const;
  bool has(const std::string &key) const { return map_.count(key) != 0; }
  /// Sets a key; an empty value removes it (empty and absent are the same).
  void set(const std::string &key, const std::string &value);
  size_t size() const { return map_.size(); }
  bool empty() const { return map_.empty(); }
  /// Keys in byte order, empty values omitted, no trailing ';'.
  std::string serialize() const;

  using const_iterator = std::map<std::string, std::string>::const_iterator;
  const_iterator begin() const { return map_.begin(); }
  const_iterator end() const { return map_.end(); }
  bool operator==(const MetaData &) const = default;

private:
  std::map<std::string, std::string> map_;
};

}  // namespace ZnAbc
