#ifndef ZUNOHOST_VERBS_H
#define ZUNOHOST_VERBS_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "HostObject.h"

namespace ZunoHost {

/// The descriptors of one loaded library, registered with a host object for
/// the lifetime of the session and unregistered at its end.
class Session {
public:
  explicit Session(std::vector<PluginDesc *> descs);
  ~Session();
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  const std::vector<PluginDesc *> &descs() const { return descs_; }
  HostInterface &host() { return hostObject_.host(); }
  /// The descriptor of that type name, or null.
  PluginDesc *find(const std::string &typeName) const;

private:
  HostObject hostObject_;
  std::vector<PluginDesc *> descs_;
};

/// Each verb writes its answer to `out` and answers the exit code; errors go
/// to `err`.
int verbCount(Session &s, std::ostream &out);
int verbList(Session &s, std::ostream &out);
int verbDescribe(Session &s, const std::string &type, std::ostream &out, std::ostream &err);
int verbQuery(Session &s, const std::string &type, uint64_t id, std::ostream &out, std::ostream &err);
int verbDump(Session &s, std::ostream &out);

} // namespace ZunoHost

#endif // ZUNOHOST_VERBS_H
