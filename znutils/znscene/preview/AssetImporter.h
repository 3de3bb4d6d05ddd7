#pragma once
// The asset importer: walks the objects of a freshly parsed scene once,
// builds one asset record per "ZunoSceneAsset" plug-in (and per "Node" and
// "MtlSingleBRDF" object), registers the records in the description and
// prints a summary of the problems it met. Nothing it finds stops a read.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "znutils/core/CharString.h"
#include "znutils/znscene/parser/Parser.h"

namespace ZnUtils {
class ProgressCallback;
}

namespace ZnUtils::Znscene::Preview {
class ZnsceneDesc;
}

namespace ZnUtils::Znscene::Assets {

/// Kinds: 0 one asset for all plug-ins, 1 and 2 one per plug-in, 3 a Node,
/// 4 an MtlSingleBRDF.
struct SceneAsset {
  CharString name;
  std::vector<Object *> plugins;
  int32_t kind = 0;
  /// Each definition: "assetDefinitionKey" and name=value entries, in order
  /// (the first value of a name is kept).
  std::vector<std::vector<std::pair<std::string, std::string>>> definitions;
  /// "plugin.parameter" -> the property it designates (first one kept).
  std::unordered_map<std::string, Property *> params;
};

/// Returns the number of issues found.
int importAssets(Preview::ZnsceneDesc &desc, Parser *parser, ProgressCallback *log);

} // namespace ZnUtils::Znscene::Assets
