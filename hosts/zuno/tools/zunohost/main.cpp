// zunohost: loads a renderer plug-in library the way the renderer core does
// (getLibDesc, version check, enumeration, registration with the host) and
// prints what it describes.

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "PluginLibrary.h"
#include "ToolOptions.h"
#include "Verbs.h"

namespace {

constexpr const char *kUsage =
    "usage: zunohost LIB count\n"
    "       zunohost LIB list\n"
    "       zunohost LIB describe TYPE\n"
    "       zunohost LIB query TYPE ID\n"
    "       zunohost LIB dump\n"
    "       zunohost --help | --version\n"
    "\n"
    "Loads the plug-in library LIB as the renderer core does and prints:\n"
    "  count              the number of plug-in types it describes\n"
    "  list               index, type name and class id of each\n"
    "  describe TYPE      class id, info, categories and declarations of TYPE\n"
    "  query TYPE ID      what an instance of TYPE answers to the interface id ID\n"
    "                     (decimal or 0x hexadecimal)\n"
    "  dump               one JSON line per type\n"
    "Options (before LIB):\n"
    "  -h, --help         this text\n"
    "      --version      name, version and build\n"
    "Exit 0 on success, 1 when the library or the type fails, 2 for usage errors.\n";

// The operand count is exact, not a minimum: main() compares it with the number given, so describe
// with 3 takes LIB, the verb and one TYPE, and the later uses of args[2] and args[3] need no check
// of their own.
struct Verb {
  const char *name;
  size_t operands; // LIB and the verb included
};
constexpr Verb kVerbs[] = {{"count", 2}, {"list", 2}, {"describe", 3}, {"query", 4}, {"dump", 2}};

// Base 0 lets the prefix pick the base, so 16, 0x10 and 020 all give 16. A leading sign is refused
// because strtoull() accepts one and would wrap -1 to 18446744073709551615.
bool parseId(const std::string &s, uint64_t &id) {
  if (s.empty() || s[0] == '-' || s[0] == '+')
    return false;
  // strtoull() sets errno on overflow but does not clear it on success, so an older value would
  // make a good number fail below. 18446744073709551616 is one too large and leaves ERANGE.
  errno = 0;
  char *end = nullptr;
  unsigned long long v = std::strtoull(s.c_str(), &end, 0);
  // end stops at the first character that is not part of the number, so 12x is refused instead of
  // being read as 12.
  if (errno != 0 || *end != '\0')
    return false;
  id = v;
  return true;
}

} // namespace

int main(int argc, char **argv) {
  ZunoTools::CommandLine line("zunohost", kUsage, {});
  // Options come before LIB: an interface id such as -5 is an operand.
  if (!line.parse(argc, argv, true))
    return line.exitCode();
  const std::vector<std::string> &args = line.operands();
  if (args.size() < 2)
    return line.fail(args.empty() ? "missing LIB and verb" : "missing verb");
  const std::string &verb = args[1];
  const Verb *known = nullptr;
  for (const Verb &v : kVerbs)
    if (verb == v.name)
      known = &v;
  if (!known)
    return line.fail("unknown verb '" + verb + "'");
  if (args.size() != known->operands)
    return line.fail(args.size() < known->operands ? "verb '" + verb + "' needs more operands"
                                                    : "too many operands for '" + verb + "'");
  // The id is parsed before the library is loaded, so a malformed number ends as a usage error
  // whatever LIB is.
  uint64_t id = 0;
  if (verb == "query" && !parseId(args[3], id))
    return line.fail("argument ID: malformed number '" + args[3] +
                     "' (expected an interface id, decimal or 0x hexadecimal, 0-18446744073709551615)");

  // Declared outside the try block so that it outlives the session built on its descriptors; an
  // exception also destroys the session before the handler runs.
  ZunoHost::PluginLibrary lib;
  std::string error;
  if (!lib.open(args[0], error)) {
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
      rc = ZunoHost::verbDescribe(session, args[2], std::cout, std::cerr);
    else if (verb == "query")
      rc = ZunoHost::verbQuery(session, args[2], id, std::cout, std::cerr);
    else
      rc = ZunoHost::verbDump(session, std::cout);
  } catch (const std::exception &e) {
    std::cerr << "zunohost: the library failed: " << e.what() << '\n';
    rc = 1;
  }
  std::cout.flush();
  return rc;
}
