#ifndef ZUNO_ZUNO_PARAMETER_LIST_DESC_H
#define ZUNO_ZUNO_PARAMETER_LIST_DESC_H

#include <cstdint>
#include <vector>

#include "zuno/DeclarationRecord.h"
#include "zuno/Export.h"
#include "zuno/ValueTypes.h"

class PluginDesc;

namespace ZnUtils {

class ZunoParameterList;
class ZunoPluginHostInterface;

/// The parameter-list description that every plug-in descriptor embeds. The
/// stand-in records each declaration call verbatim, in call order; texts are
/// copied (null stays distinct from the empty text), defaults passed by
/// reference are copied during the call. Every declaring operation answers
/// the number of declarations made so far; it throws when the core refuses
/// it (see `failDeclarationsNamed`).
class ZUNO_API ZunoParameterListDesc {
public:
  ZunoParameterListDesc();
  ~ZunoParameterListDesc();
  ZunoParameterListDesc(const ZunoParameterListDesc &) = delete;
  ZunoParameterListDesc &operator=(const ZunoParameterListDesc &) = delete;

  int addParamBool(const char *name, bool def, int count, const char *desc, const char *guides);
  int addParamInt(const char *name, int def, int count, const char *desc, const char *guides);
  int addParamFloat(const char *name, float def, int count, const char *desc, const char *guides);
  int addParamDouble(const char *name, double def, int count, const char *desc, const char *guides);
  int addParamString(const char *name, const char *def, int count, const char *desc, const char *guides);
  int addParamColor(const char *name, const Color &def, int count, const char *desc, const char *guides);
  int addParamAColor(const char *name, const AColor &def, int count, const char *desc, const char *guides);
  int addParamVector(const char *name, const Vector &def, int count, const char *desc, const char *guides);
  int addParamMatrix(const char *name, const Matrix &def, int count, const char *desc, const char *guides);
  int addParamTransform(const char *name, int flag, const Transform &def, int count, const char *desc,
                        const char *guides);
  int addParamPlugin(const char *name, uint64_t acceptedId, int count, const char *desc, const char *guides);
  int addParamTexture(const char *name, const AColor &def, int count, const char *desc, const char *guides);
  int addParamTexture(const char *name, int count, const char *desc, const char *guides);
  int addParamTextureFloat(const char *name, float def, int count, const char *desc, const char *guides);
  int addParamTextureFloat(const char *name, int count, const char *desc, const char *guides);
  int addParamTextureInt(const char *name, int def, int count, const char *desc, const char *guides);
  int addParamTextureInt(const char *name, int count, const char *desc, const char *guides);
  int addParamTextureVector(const char *name, const Vector &def, int count, const char *desc, const char *guides);
  int addParamTextureMatrix(const char *name, const Matrix &def, int count, const char *desc, const char *guides);
  int addParamTextureTransform(const char *name, const Transform &def, int count, const char *desc,
                               const char *guides);
  int addOutputParamTexture(const char *name, const char *desc, const char *guides);
  int addOutputParamTextureFloat(const char *name, const char *desc, const char *guides);
  int addOutputParamTextureInt(const char *name, const char *desc, const char *guides);
  int addOutputParamTextureVector(const char *name, const char *desc, const char *guides);
  int addOutputParamTextureTransform(const char *name, const char *desc, const char *guides);
  /// A parameter of a `ZunoParameterType` number (12 is the generic list).
  int addParam(const char *name, int type, int count, const char *desc, const char *guides);
  int setParamAliases(const char *name, const char *alias);

  /// Hands the declarations to the host interface that has just registered
  /// `desc`; answers the number of declarations.
  int registerParameters(ZunoPluginHostInterface *host, PluginDesc *desc);

  /// A new value list of this description; throws when the core cannot make
  /// one. It stays valid until handed back with `deleteParameterList`.
  ZunoParameterList *newParameterList();
  void deleteParameterList(ZunoParameterList *list);

  /// The declaration calls made so far, in order.
  const std::vector<DeclarationRecord> &declarations() const;
  /// True when some declaration (not an alias) has this name.
  bool declares(const char *name) const;

private:
  struct Impl;
  Impl *impl_;
};

} // namespace ZnUtils

#endif // ZUNO_ZUNO_PARAMETER_LIST_DESC_H
