/*
 * Converts between the "key=value;key=value" text and a map sorted by key. Text that is parsed and
 * serialized again can differ: keys come out sorted, while duplicates, empty values and whatever
 * follows a segment without '=' are gone.
 */
#include "znutils/alembic/archive/MetaData.h"

namespace ZnAbc {

MetaData MetaData::parse(const std::string &s) {
  MetaData md;
  size_t pos = 0;
  for (;;) {
    size_t semi = s.find(';', pos);
    size_t eq = s.find('=', pos);
    // npos is the largest size_t, so a last segment without ';' passes the first test; "a=1;b"
    // yields only a.
    if (eq > semi || eq == std::string::npos) return md;  // a segment without '=' ends parsing
    std::string key = s.substr(pos, eq - pos);
    std::string value = s.substr(eq + 1, semi == std::string::npos ? std::string::npos : semi - eq - 1);
    md.map_.emplace(std::move(key), std::move(value));  // first occurrence wins
    if (semi == std::string::npos) return md;
    pos = semi + 1;
  }
}

std::string MetaData::get(const std::string &key) const {
  auto it = map_.find(key);
  return it == map_.end() ? std::string() : it->second;
}

void MetaData::set(const std::string &key, const std::string &value) {
  if (value.empty()) map_.erase(key);
  else map_[key] = value;
}

std::string MetaData::serialize() const {
  std::string out;
  for (const auto &[k, v] : map_) {
    if (v.empty()) continue;
    if (!out.empty()) out += ';';
    out += k + "=" + v;
  }
  return out;
}

}  // namespace ZnAbc
