// zunohost: loads a renderer plug-in library the way the renderer core does
// (getLibDesc, version check, enumeration, registration with the host) and
// prints what it describes.

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "PluginLibrary.h"
#include "Verbs.h"

namespace {

constexpr const char *kUsage =
    "usage: zunohost LIB count\n"
    "       zunohost LIB list\n"
    "       zunohost LIB describe TYPE\n"
    "       zunohost LIB query TYPE ID\n"
    "       zunohost LIB dump\n";

bool parseId(const std::string &s, uint64_t &id) {
  if (s.empty() || s[0] == '-' || s[0] == '+')
    return false;
  errno = 0;
  char *end = nullptr;
  unsigned long long v = std::strtoull(s.c_str(), &end, 0);
  if (errno != 0 || *end != '\0')
    return false;
  id = v;
  return true;
}

int usage() {
  std::cerr << kUsage;
  return 2;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 3)
    return usage();
  std::string verb = argv[2];
  size_t wanted = verb == "describe" ? 4 : verb == "query" ? 5 : 3;
  if ((verb != "count" && verb != "list" && verb != "describe" && verb != "query" && verb != "dump") ||
      static_cast<size_t>(argc) != wanted)
    return usage();
  uint64_t id = 0;
  if (verb == "query" && !parseId(argv[4], id)) {
    std::cerr << "zunohost: \"" << argv[4] << "\" is not an interface id (decimal or 0x hexadecimal)\n";
    return 2;
  }

  ZunoHost::PluginLibrary lib;
  std::string error;
  if (!lib.open(argv[1], error)) {
    std::cerr << "zunohost: " << error << '\n';
    return 1;
  }
  int rc = 0;
  try {
    ZunoHost::Session session(lib.descriptors());
    if (verb == "count")
      rc = ZunoHost::verbCount(session, std::cout);
    else if (verb == "list")
      rc = ZunoHost::verbList(session, std::cout);
    else if (verb == "describe")
      rc = ZunoHost::verbDescribe(session, argv[3], std::cout, std::cerr);
    else if (verb == "query")
      rc = ZunoHost::verbQuery(session, argv[3], id, std::cout, std::cerr);
    else
      rc = ZunoHost::verbDump(session, std::cout);
  } catch (const std::exception &e) {
    std::cerr << "zunohost: the library failed: " << e.what() << '\n';
    rc = 1;
  }
  std::cout.flush();
  return rc;
}
