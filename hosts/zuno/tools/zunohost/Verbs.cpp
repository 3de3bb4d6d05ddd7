/*
 * Registers a library's descriptors with a host object for one session and answers questions about
 * them as text or JSON. Declarations come from what a descriptor handed to that host, through
 * rowsOf, and so are there only while it is registered. The session borrows the descriptors, so it
 * has to end before their library is closed.
 */
#include "Verbs.h"

#include <cstdio>

#include "zuno/CoreDiagnostics.h"
#include "zuno/DeclarationJson.h"
#include "zuno/PluginCategory.h"

namespace ZunoHost {

Session::Session(std::vector<PluginDesc *> descs) : descs_(std::move(descs)) {
  for (PluginDesc *d : descs_)
    d->registerWithHost(&hostObject_);
}

Session::~Session() {
  // hostObject_ is still alive here, since members are destroyed after the destructor's body.
  for (PluginDesc *d : descs_)
    d->unregisterFromHost(&hostObject_);
}

PluginDesc *Session::find(const std::string &typeName) const {
  // The first match wins when two descriptors share a type name; one without a name is skipped.
  for (PluginDesc *d : descs_) {
    const char *name = d->getTypeName();
    if (name && typeName == name)
      return d;
  }
  return nullptr;
}

namespace {

std::string hex(uint64_t id) {
  // "0x", at most 16 digits and the terminator need 19 bytes.
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(id));
  return buf;
}

std::string text(const char *t) { return t ? t : "(null)"; }

const std::vector<ZnUtils::DeclarationRecord> &rowsOf(Session &s, PluginDesc *d) {
  // Static, so that the reference returned for a descriptor without a parameter list stays valid
  // after the call.
  static const std::vector<ZnUtils::DeclarationRecord> kNone;
  const ZnUtils::ZunoParameterListDesc *params = s.host().parameters(d);
  return params ? params->declarations() : kNone;
}

PluginDesc *findOrComplain(Session &s, const std::string &type, std::ostream &err) {
  PluginDesc *d = s.find(type);
  if (!d)
    err << "zunohost: the library describes no type named \"" << type << "\"\n";
  return d;
}

} // namespace

int verbCount(Session &s, std::ostream &out) {
  out << s.descs().size() << '\n';
  return 0;
}

int verbList(Session &s, std::ostream &out) {
  size_t index = 0;
  for (PluginDesc *d : s.descs())
    out << index++ << ' ' << text(d->getTypeName()) << ' ' << d->getClassId() << '\n';
  return 0;
}

int verbDescribe(Session &s, const std::string &type, std::ostream &out, std::ostream &err) {
  PluginDesc *d = findOrComplain(s, type, err);
  if (!d)
    return 1;
  out << "type " << text(d->getTypeName()) << '\n';
  out << "classId " << d->getClassId() << '\n';
  out << "info " << text(d->getInfoText()) << '\n';
  for (const PluginCategory::Named &c : PluginCategory::kKnown)
    out << "supports " << hex(c.id) << ' ' << c.name << ' ' << (d->supportsInterface(c.id) ? "yes" : "no") << '\n';
  const auto &rows = rowsOf(s, d);
  out << "declarations " << rows.size() << '\n';
  for (const auto &r : rows)
    out << ZnUtils::declarationToCallText(r) << '\n';
  return 0;
}

int verbQuery(Session &s, const std::string &type, uint64_t id, std::ostream &out, std::ostream &err) {
  PluginDesc *d = findOrComplain(s, type, err);
  if (!d)
    return 1;
  // Lists that already exist are subtracted out. With 5 before and 6 once the instance is made, it
  // has a list; back at 5 after deletion, the last line prints 0, and a higher number means a list
  // outlived its instance.
  int64_t listsBefore = ZnUtils::liveParameterLists();
  Plugin *instance = d->createInstance();
  if (!instance) {
    err << "zunohost: " << type << " made no instance\n";
    return 1;
  }
  bool hasList = ZnUtils::liveParameterLists() > listsBefore;
  out << "instance " << type << (hasList ? " with" : " without") << " a parameter list\n";
  PluginInterface *answer = instance->queryInterface(id);
  out << "query " << hex(id) << ": ";
  if (!answer) {
    out << "null\n";
  } else if (reinterpret_cast<uintptr_t>(answer) == 0xDEAD) {
    out << "marker 0xDEAD\n"; // a "yes" only; never used as an object
  } else {
    out << "interface " << hex(answer->getInterfaceId()) << ' ' << text(answer->getName())
        << (answer->getOwner() == instance ? " owned by the instance" : " owned elsewhere") << '\n';
  }
  // The answer may belong to the instance, so it is not to be used from here on.
  d->deleteInstance(instance);
  out << "deleted; parameter lists alive: " << (ZnUtils::liveParameterLists() - listsBefore) << '\n';
  return 0;
}

// Writes one JSON object per line and descriptor, with the same index as verbList. Categories
// holds only the supported ids, and rows is an empty array for a descriptor that handed over no
// parameters.
int verbDump(Session &s, std::ostream &out) {
  size_t index = 0;
  for (PluginDesc *d : s.descs()) {
    ZnUtils::JsonWriter line;
    line.beginObject().member("index", index++).member("name", d->getTypeName()).member("classId", d->getClassId());
    line.key("categories").beginArray();
    for (const PluginCategory::Named &c : PluginCategory::kKnown)
      if (d->supportsInterface(c.id))
        line.value(c.id);
    line.endArray().key("rows").beginArray();
    for (const auto &r : rowsOf(s, d))
      ZnUtils::writeDeclaration(line, r);
    line.endArray().endObject();
    out << line.str() << '\n';
  }
  return 0;
}

} // namespace ZunoHost
