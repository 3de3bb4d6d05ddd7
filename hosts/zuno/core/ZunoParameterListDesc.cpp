/*
 * Records each declaration in call order. The declaring methods turn their default into a
 * DeclaredValue and pass through record(), which either refuses the name by throwing or copies the
 * arguments into impl_->records. declarations() and declares() then read that vector, and
 * parameter lists made here use declares() to decide which values to accept. The shared CoreState
 * counts live descriptions and lists and can make declarations or list creation fail.
 */
#include "zuno/ZunoParameterListDesc.h"

#include <new>
#include <stdexcept>
#include <utility>

#include "CoreState.h"
#include "zuno/ZunoParameterList.h"
#include "zuno/ZunoPluginInterface.h"

namespace ZnUtils {

struct ZunoParameterListDesc::Impl {
  // Alias records are included, and repeated names are kept as separate records.
  std::vector<DeclarationRecord> records;
};

namespace {

std::optional<std::string> copyText(const char *text) {
  // Null stays distinct from an empty string, and a std::string must not be built from null.
  if (!text)
    return std::nullopt;
  return std::string(text);
}

DeclaredValue floats(std::initializer_list<float> values) {
  DeclaredValue v;
  v.kind = DeclaredValue::Kind::Floats;
  v.floats.assign(values);
  return v;
}

DeclaredValue ofColor(const Color &c) { return floats({c.r, c.g, c.b}); }
DeclaredValue ofAColor(const AColor &c) { return floats({c.color.r, c.color.g, c.color.b, c.alpha}); }
DeclaredValue ofVector(const Vector &v) { return floats({v.x, v.y, v.z}); }
DeclaredValue ofMatrix(const Matrix &m) {
  return floats({m.v0.x, m.v0.y, m.v0.z, m.v1.x, m.v1.y, m.v1.z, m.v2.x, m.v2.y, m.v2.z});
}
DeclaredValue ofTransform(const Transform &t) {
  DeclaredValue v = ofMatrix(t.m);
  // The offset takes indexes 9 to 11, after the nine matrix values: identity axes with offset (1,
  // 2, 3) give 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3.
  v.floats.insert(v.floats.end(), {t.offs.x, t.offs.y, t.offs.z});
  return v;
}

// kind must match the member that is set, since the JSON writer picks the member to print by kind
// alone. The builders below keep the same rule.
DeclaredValue ofBool(bool b) {
  DeclaredValue v;
  v.kind = DeclaredValue::Kind::Bool;
  v.b = b;
  return v;
}
DeclaredValue ofInt(int32_t i) {
  DeclaredValue v;
  v.kind = DeclaredValue::Kind::Int;
  v.i = i;
  return v;
}
DeclaredValue ofFloat(float f) {
  DeclaredValue v;
  v.kind = DeclaredValue::Kind::Float;
  v.f = f;
  return v;
}
DeclaredValue ofDouble(double d) {
  DeclaredValue v;
  v.kind = DeclaredValue::Kind::Double;
  v.d = d;
  return v;
}
// Even a null text has kind Text, so a null string default prints as null instead of being left
// out like an absent default.
DeclaredValue ofText(const char *text) {
  DeclaredValue v;
  v.kind = DeclaredValue::Kind::Text;
  v.text = copyText(text);
  return v;
}
DeclaredValue ofId(uint64_t id) {
  DeclaredValue v;
  v.kind = DeclaredValue::Kind::InterfaceId;
  v.id = id;
  return v;
}

// Marks calls without a count argument; a count of 0 would be recorded and printed as a real
// argument.
constexpr std::optional<int32_t> kNoCount;

} // namespace

ZunoParameterListDesc::ZunoParameterListDesc() : impl_(new Impl) { ++coreState().liveDescs; }

ZunoParameterListDesc::~ZunoParameterListDesc() {
  CoreState &state = coreState();
  // The hook runs before the records are freed and the count drops, so it can still read
  // declarations() and sees this description counted as live.
  if (state.destroyedHook)
    state.destroyedHook(this, state.destroyedContext);
  --state.liveDescs;
  delete impl_;
}

// Every declaring operation ends here: refuse when told to, else record.
static int record(std::vector<DeclarationRecord> &records, const char *call, const char *name,
                  std::optional<int32_t> count, std::optional<int32_t> flag, DeclaredValue def,
                  const char *desc, const char *guides) {
  // A null name is recorded as an empty one, unlike desc and guides, where null is preserved.
  std::string paramName = name ? name : "";
  const std::string &refused = coreState().refusedName;
  // An empty refusedName switches the refusal off, so an unnamed parameter is never refused.
  // Throwing before push_back leaves the records unchanged.
  if (!refused.empty() && refused == paramName)
    throw std::runtime_error("the core refuses the declaration of \"" + paramName + "\"");
  records.push_back(DeclarationRecord{call, std::move(paramName), count, flag, std::move(def), copyText(desc),
                                      copyText(guides)});
  // The new record's position counted from 1: the fourth declaration returns 4, whatever its kind.
  return static_cast<int>(records.size());
}

// Takes name, desc and guides from the calling method's parameters, so a method using it must have
// all three under these names.
#define ZN_RECORD(call, count, flag, def) record(impl_->records, call, name, count, flag, def, desc, guides)

int ZunoParameterListDesc::addParamBool(const char *name, bool def, int count, const char *desc, const char *guides) {
  return ZN_RECORD("addParamBool", count, std::nullopt, ofBool(def));
}
int ZunoParameterListDesc::addParamInt(const char *name, int def, int count, const char *desc, const char *guides) {
  return ZN_RECORD("addParamInt", count, std::nullopt, ofInt(def));
}
int ZunoParameterListDesc::addParamFloat(const char *name, float def, int count, const char *desc,
                                         const char *guides) {
  return ZN_RECORD("addParamFloat", count, std::nullopt, ofFloat(def));
}
int ZunoParameterListDesc::addParamDouble(const char *name, double def, int count, const char *desc,
                                          const char *guides) {
  return ZN_RECORD("addParamDouble", count, std::nullopt, ofDouble(def));
}
int ZunoParameterListDesc::addParamString(const char *name, const char *def, int count, const char *desc,
                                          const char *guides) {
  return ZN_RECORD("addParamString", count, std::nullopt, ofText(def));
}
int ZunoParameterListDesc::addParamColor(const char *name, const Color &def, int count, const char *desc,
                                         const char *guides) {
  return ZN_RECORD("addParamColor", count, std::nullopt, ofColor(def));
}
int ZunoParameterListDesc::addParamAColor(const char *name, const AColor &def, int count, const char *desc,
                                          const char *guides) {
  return ZN_RECORD("addParamAColor", count, std::nullopt, ofAColor(def));
}
int ZunoParameterListDesc::addParamVector(const char *name, const Vector &def, int count, const char *desc,
                                          const char *guides) {
  return ZN_RECORD("addParamVector", count, std::nullopt, ofVector(def));
}
int ZunoParameterListDesc::addParamMatrix(const char *name, const Matrix &def, int count, const char *desc,
                                          const char *guides) {
  return ZN_RECORD("addParamMatrix", count, std::nullopt, ofMatrix(def));
}
int ZunoParameterListDesc::addParamTransform(const char *name, int flag, const Transform &def, int count,
                                             const char *desc, const char *guides) {
  return ZN_RECORD("addParamTransform", count, flag, ofTransform(def));
}
int ZunoParameterListDesc::addParamPlugin(const char *name, uint64_t acceptedId, int count, const char *desc,
                                          const char *guides) {
  return ZN_RECORD("addParamPlugin", count, std::nullopt, ofId(acceptedId));
}
int ZunoParameterListDesc::addParamTexture(const char *name, const AColor &def, int count, const char *desc,
                                           const char *guides) {
  return ZN_RECORD("addParamTexture", count, std::nullopt, ofAColor(def));
}
int ZunoParameterListDesc::addParamTexture(const char *name, int count, const char *desc, const char *guides) {
  // An untouched DeclaredValue stands for no default, which tells this overload's record from that
  // of the one above.
  return ZN_RECORD("addParamTexture", count, std::nullopt, DeclaredValue{});
}
int ZunoParameterListDesc::addParamTextureFloat(const char *name, float def, int count, const char *desc,
                                                const char *guides) {
  return ZN_RECORD("addParamTextureFloat", count, std::nullopt, ofFloat(def));
}
int ZunoParameterListDesc::addParamTextureFloat(const char *name, int count, const char *desc, const char *guides) {
  return ZN_RECORD("addParamTextureFloat", count, std::nullopt, DeclaredValue{});
}
int ZunoParameterListDesc::addParamTextureInt(const char *name, int def, int count, const char *desc,
                                              const char *guides) {
  return ZN_RECORD("addParamTextureInt", count, std::nullopt, ofInt(def));
}
int ZunoParameterListDesc::addParamTextureInt(const char *name, int count, const char *desc, const char *guides) {
  return ZN_RECORD("addParamTextureInt", count, std::nullopt, DeclaredValue{});
}
int ZunoParameterListDesc::addParamTextureVector(const char *name, const Vector &def, int count, const char *desc,
                                                 const char *guides) {
  return ZN_RECORD("addParamTextureVector", count, std::nullopt, ofVector(def));
}
int ZunoParameterListDesc::addParamTextureMatrix(const char *name, const Matrix &def, int count, const char *desc,
                                                 const char *guides) {
  return ZN_RECORD("addParamTextureMatrix", count, std::nullopt, ofMatrix(def));
}
int ZunoParameterListDesc::addParamTextureTransform(const char *name, const Transform &def, int count,
                                                    const char *desc, const char *guides) {
  return ZN_RECORD("addParamTextureTransform", count, std::nullopt, ofTransform(def));
}
int ZunoParameterListDesc::addOutputParamTexture(const char *name, const char *desc, const char *guides) {
  return ZN_RECORD("addOutputParamTexture", kNoCount, std::nullopt, DeclaredValue{});
}
int ZunoParameterListDesc::addOutputParamTextureFloat(const char *name, const char *desc, const char *guides) {
  return ZN_RECORD("addOutputParamTextureFloat", kNoCount, std::nullopt, DeclaredValue{});
}
int ZunoParameterListDesc::addOutputParamTextureInt(const char *name, const char *desc, const char *guides) {
  return ZN_RECORD("addOutputParamTextureInt", kNoCount, std::nullopt, DeclaredValue{});
}
int ZunoParameterListDesc::addOutputParamTextureVector(const char *name, const char *desc, const char *guides) {
  return ZN_RECORD("addOutputParamTextureVector", kNoCount, std::nullopt, DeclaredValue{});
}
int ZunoParameterListDesc::addOutputParamTextureTransform(const char *name, const char *desc, const char *guides) {
  return ZN_RECORD("addOutputParamTextureTransform", kNoCount, std::nullopt, DeclaredValue{});
}
int ZunoParameterListDesc::addParam(const char *name, int type, int count, const char *desc, const char *guides) {
  // type is stored in the flag slot: a call with type 3 and count 1 prints 3 before 1.
  return ZN_RECORD("addParam", count, type, DeclaredValue{});
}

#undef ZN_RECORD

int ZunoParameterListDesc::setParamAliases(const char *name, const char *alias) {
  // The alias travels in the default slot. With no desc or guides parameters to pick up, this
  // calls record() directly rather than through the macro.
  return record(impl_->records, "setParamAliases", name, kNoCount, std::nullopt, ofText(alias), nullptr, nullptr);
}

// Hands this object to the host and returns the total number of records, including alias records
// and those made earlier. With a null host it only reports the current total.
int ZunoParameterListDesc::registerParameters(ZunoPluginHostInterface *host, PluginDesc *desc) {
  if (host)
    host->acceptParameters(desc, *this);
  return static_cast<int>(impl_->records.size());
}

ZunoParameterList *ZunoParameterListDesc::newParameterList() {
  // Thrown before anything is allocated or counted.
  if (coreState().refuseLists)
    throw std::bad_alloc();
  auto *list = new ZunoParameterList(*this);
  // Counted only once construction has succeeded, so a throwing constructor does not raise the
  // count.
  ++coreState().liveLists;
  return list;
}

void ZunoParameterListDesc::deleteParameterList(ZunoParameterList *list) {
  // Null returns before the counter changes; each list from newParameterList must come back here
  // once to keep the count true.
  if (!list)
    return;
  delete list;
  --coreState().liveLists;
}

// The reference lasts as long as this description, but adding a declaration may reallocate the
// vector and invalidate references to single records.
const std::vector<DeclarationRecord> &ZunoParameterListDesc::declarations() const { return impl_->records; }

bool ZunoParameterListDesc::declares(const char *name) const {
  if (!name)
    return false;
  // Alias records are skipped: setParamAliases("a", "b") alone makes neither name declared. Since
  // null names are stored as "", declares("") is true after such a declaration.
  for (const DeclarationRecord &r : impl_->records)
    if (r.call != "setParamAliases" && r.name == name)
      return true;
  return false;
}

} // namespace ZnUtils
