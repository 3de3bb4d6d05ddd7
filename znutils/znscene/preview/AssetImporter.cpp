/*
 * Walks the objects of a parsed scene and turns the asset-related ones into SceneAsset records
 * owned by the description. importAssets drives the walk through a callback, which hands each
 * object to the importer; plain objects become a record directly, while a ZunoSceneAsset is read
 * property by property and may yield several. Its definitions are checked, stored in the record
 * being built, and then resolved to the properties they refer to. Problems are collected on the
 * way as numbered issues, and the summary is printed after the walk, so it covers the whole scene.
 */
#include "znutils/znscene/preview/AssetImporter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

#include "znutils/core/ErrorCode.h"
#include "znutils/core/ProgressCallback.h"
#include "znutils/znscene/preview/ZnsceneDesc.h"

namespace ZnUtils::Znscene::Assets {

namespace {

const char *const kParseAsset = "ZnUtils::Znscene::Assets::EnumZnsceneAssetImporter::parseZunoSceneAsset";
const char *const kParseDefinition =
    "ZnUtils::Znscene::Assets::EnumZnsceneAssetImporter::parseAssetDefinitionProperty";
const char *const kStoreParam = "ZnUtils::Znscene::Assets::EnumZnsceneAssetImporter::storeTargetParamProperty";

// A null text matches no word, so objects without a type or name can be compared directly.
bool is(const char *text, const char *word) { return text && std::strcmp(text, word) == 0; }
const char *text(const CharString &s) { return s.c_str() ? s.c_str() : ""; }

std::string trim(const char *s) {
  std::string t = s ? s : "";
  const char *ws = " \t\n\r";
  const size_t a = t.find_first_not_of(ws);
  // A text of blanks alone has no first character to keep, and substr would throw for npos.
  // Otherwise both ends are inclusive: " key " has a = 1 and a last index of 3, giving 3
  // characters.
  if (a == std::string::npos)
    return std::string();
  return t.substr(a, t.find_last_not_of(ws) - a + 1);
}

int debugPrintFlag() {
  // Read from the environment once, at the first call; later changes have no effect. %i also takes
  // hex and octal, so 0x10 means 16. An unset or unreadable variable gives 0.
  static int flag = [] {
    const char *v = std::getenv("ZNSCENE_ASSET_IMPORT_DEBUG_PRINT");
    int n = 0;
    return v && std::sscanf(v, "%i", &n) == 1 ? n : 0;
  }();
  return flag;
}

// Serves a single walk: issues_ grows over all objects, while current_ points at the record being
// filled and is set during readDefinitions alone.
class Importer {
public:
  Importer(Preview::ZnsceneDesc &desc, Parser *parser, ProgressCallback *log)
      : desc_(desc), parser_(parser), log_(log) {}

  void process(Object *o) {
    const char *type = o->getType();
    if (is(type, "ZunoSceneAsset"))
      parseZunoSceneAsset(o);
    else if (is(type, "MtlSingleBRDF"))
      registerPluginAsset(o, 4);
    else if (is(type, "Node"))
      registerPluginAsset(o, 3);
  }

  int printErrorSummary() {
    const int n = static_cast<int>(issues_.size());
    if (n == 0)
      return 0;
    // The flag copies the summary to standard output whether or not there is a log.
    const bool print = debugPrintFlag() != 0;
    if (log_)
      log_->info("Asset importer error summary (%i issues) :", n);
    if (print)
      std::printf("Asset importer error summary (%i issues) :\n", n);
    for (int i = 0; i < n; ++i) {
      // The code decides the severity: 101 and 102 are errors, 1 to 6 are warnings. Both count in
      // the result.
      const char *severity = issues_[size_t(i)].getCode(0) > 100 ? "Error" : "Warning";
      const char *message = issues_[size_t(i)].head()->message;
      if (log_)
        log_->info("   %i (%s) : %s", i, severity, message);
      if (print)
        std::printf("   %i (%s) : %s\n", i, severity, message);
    }
    return n;
  }

private:
  template <class... A> void issue(const char *context, int code, const char *format, A... args) {
    issues_.push_back(ErrorCode(context, code, format, args...));
  }

  // Reads a property at time 0, with the debug messages of a missing or
  // failing one; false leaves v unknown.
  bool read(Object *o, const char *name, Value &v) {
    Property *p = o->findProperty(name);
    if (!p) {
      if (log_)
        log_->debug("Property '%s' from object %s could not be found", name, o->getName());
      return false;
    }
    if (!p->getValue(v, 0.0, 0)) {
      if (log_)
        log_->debug("Evaluation failed on property '%s' from object %s", name, o->getName());
      return false;
    }
    return true;
  }
  // A missing property, a failed evaluation and an empty string all come back as an empty string,
  // so the caller needs one test.
  CharString readString(Object *o, const char *name) {
    Value v;
    return read(o, name, v) ? v.getString() : CharString();
  }

  void registerPluginAsset(Object *o, int kind) {
    auto asset = std::make_unique<SceneAsset>();
    asset->name = CharString(o->getName());
    Value v;
    // The name in the scene is optional: when it is absent, fails or is an empty list, the
    // object's own name stays, and no debug message is written as read would do.
    if (o->getPropertyValue("scene_name", v, 0.0) && v.stringList().count > 0)
      asset->name = v.stringList()[0];
    asset->plugins.push_back(o);
    asset->kind = kind;
    desc_.registerAsset(std::move(asset));
  }

  // Reads the plug-in list, name and type of one asset object. An asset without a name is an error
  // and gives no record; a missing plug-in list is accepted and leaves the list empty.
  void parseZunoSceneAsset(Object *o) {
    Value listValue;
    PtrArray<Value> plugins;
    if (read(o, "asset_plugins", listValue))
      plugins = listValue.valueList();
    CharString name = readString(o, "asset_name");
    if (!*text(name)) {
      issue(kParseAsset, 102, "Missing asset name on object %s", o->getName());
      return;
    }
    Value typeValue;
    const double number = read(o, "asset_type", typeValue) ? typeValue.number() : 0.0;
    const double f = std::floor(number);
    // Maps the type to 0..5 before the cast, because converting a double outside the int range is
    // undefined. 2.7 gives 2, 0.9 and negative numbers give 0, 1e300 gives 5. The negated
    // comparison also sends NaN to 0.
    const int t = !(f >= 1.0) ? 0 : f > 5.0 ? 5 : static_cast<int>(f);
    // Types from 3 up are passed over without an issue. They are unrelated to the record kinds 3
    // and 4, which come from registerPluginAsset.
    if (t >= 3)
      return;
    // One record for all plug-ins; list entries that are not objects are left out.
    if (t == 0) {
      auto asset = std::make_unique<SceneAsset>();
      asset->name = name;
      for (const Value &e : plugins)
        if (e.object())
          asset->plugins.push_back(e.object());
      readDefinitions(o, std::move(asset));
      return;
    }
    // One record per plug-in: asset Tree with leaf and bark gives Tree/leaf and Tree/bark. The
    // definitions are read again for each, so a faulty one is reported once per plug-in.
    for (const Value &e : plugins) {
      Object *plugin = e.object();
      if (!plugin)
        continue;
      auto asset = std::make_unique<SceneAsset>();
      asset->name = name;
      asset->name += "/";
      asset->name += plugin->getName();
      asset->plugins.push_back(plugin);
      asset->kind = t;
      readDefinitions(o, std::move(asset));
    }
  }

  // Lends the record to the parsing methods through current_ and clears it before ownership moves
  // to the description. The record is registered even when its definitions have problems.
  void readDefinitions(Object *o, std::unique_ptr<SceneAsset> asset) {
    current_ = asset.get();
    parseAssetDefinitionProperty(o);
    current_ = nullptr;
    desc_.registerAsset(std::move(asset));
  }

  // Expects a LIST of pairs, each a STRING key and a LISTSTRING of name=value entries. A wrong
  // outer type ends the reading; a wrong pair is reported and skipped, and the others are still
  // read.
  void parseAssetDefinitionProperty(Object *o) {
    Property *p = o->findProperty("asset_param_definition");
    if (!p) {
      issue(kParseDefinition, 1, "Plugin object %s has no %s parameter", o->getName(), "asset_param_definition");
      return;
    }
    Value v;
    if (!p->getValue(v, 0.0, 0))
      return;
    // snprintf cuts long names to fit, which shortens the messages and nothing else.
    char context[512];
    std::snprintf(context, sizeof context, "param %s defined in %s plugin object", p->getName(), o->getName());
    if (v.getType() != Value::LIST) {
      issue(kParseDefinition, 101, "Incorrect/invalid syntax : %s - level 0 - LIST expected, found %s", context,
            v.getTypeName());
      return;
    }
    std::set<std::string> keys;
    PtrArray<Value> list = v.valueList();
    for (int32_t i = 0; i < list.count; ++i) {
      const Value &e = list[i];
      if (e.getType() != Value::LIST) {
        issue(kParseDefinition, 101, "Incorrect/invalid syntax : %s - level 1, index %i - LIST expected, found %s",
              context, i, e.getTypeName());
        continue;
      }
      PtrArray<Value> pair = e.valueList();
      // Stands in for an element the pair does not have, so a short pair is reported as "found
      // UNKNOWN" instead of being indexed past its end.
      const Value none;
      const Value &first = pair.count > 0 ? pair[0] : none;
      if (first.getType() != Value::STRING) {
        issue(kParseDefinition, 101,
              "Incorrect/invalid syntax : %s - level 1, index %i, element 0 - STRING expected, found %s", context, i,
              first.getTypeName());
        continue;
      }
      const std::string key = trim(text(first.getString()));
      if (key.empty()) {
        issue(kParseDefinition, 2, "Asset definition key empty : %s - level 1, index %i, element 0", context, i);
        continue;
      }
      // Keys are compared after trimming, and a key counts as used before its strings are checked:
      // a later pair with the same key is a duplicate even if this one turns out to be invalid.
      if (!keys.insert(key).second) {
        issue(kParseDefinition, 3, "Asset definition key duplicate found : %s - key '%s'", context, key.c_str());
        continue;
      }
      const Value &second = pair.count > 1 ? pair[1] : none;
      if (second.getType() != Value::LISTSTRING) {
        issue(kParseDefinition, 101, "Incorrect/invalid syntax : %s - key '%s'- LISTSTRING expected, found %s",
              context, key.c_str(), second.getTypeName());
        continue;
      }
      PtrArray<CharString> strings = second.stringList();
      if (strings.empty()) {
        issue(kParseDefinition, 4, "Empty asset parameter definition element : %s - key '%s'", context, key.c_str());
        continue;
      }
      // storeTargetParamProperty works on the last definition, so it may run only when one was
      // just added.
      if (addParamDefinition(key, strings))
        storeTargetParamProperty();
    }
  }

  bool addParamDefinition(const std::string &key, const PtrArray<CharString> &strings) {
    std::vector<std::pair<std::string, std::string>> def;
    // Placed first, so an entry that uses the same name cannot replace the key.
    def.emplace_back("assetDefinitionKey", key);
    auto has = [&](const std::string &n) {
      for (auto &kv : def)
        if (kv.first == n)
          return true;
      return false;
    };
    for (const CharString &s : strings) {
      std::string entry = text(s);
      const size_t eq = entry.find('=');
      // Splits at the first '=': a=b=c gives a and b=c, and an entry without '=' becomes a name
      // with an empty value. Neither part is trimmed.
      std::string name = entry.substr(0, eq), value = eq == std::string::npos ? "" : entry.substr(eq + 1);
      if (!has(name))
        def.emplace_back(std::move(name), std::move(value));
    }
    // Records of these kinds hold one plug-in, and a definition with a parent belongs to the
    // plug-in of that name. parent=leaf is kept for Tree/leaf and silently dropped for Tree/bark;
    // without a parent it goes to both.
    if (current_->kind == 1 || current_->kind == 2) {
      for (auto &kv : def)
        if (kv.first == "parent") {
          bool match = false;
          for (Object *p : current_->plugins)
            match = match || is(p->getName(), kv.second.c_str());
          if (!match)
            return false;
        }
    }
    current_->definitions.push_back(std::move(def));
    return true;
  }

  void storeTargetParamProperty() {
    const auto &def = current_->definitions.back();
    // These point into the strings of the last definition, so definitions must not change while
    // they are in use.
    const std::string *plugin = nullptr, *parameter = nullptr;
    for (auto &kv : def) {
      if (kv.first == "plugin_name" && !plugin)
        plugin = &kv.second;
      if (kv.first == "parameter_name" && !parameter)
        parameter = &kv.second;
    }
    // A definition need not refer to a parameter; with either part absent there is nothing to
    // resolve and no issue.
    if (!plugin || !parameter)
      return;
    // Searches the whole scene, so the target may be an object outside the plug-ins of this asset.
    Object *o = parser_->findObject(plugin->c_str());
    if (!o) {
      issue(kStoreParam, 5, "Missing source object : ref %s", plugin->c_str());
      return;
    }
    Property *p = o->findProperty(parameter->c_str());
    if (!p) {
      issue(kStoreParam, 6, "Missing object property : ref %s::%s", plugin->c_str(), parameter->c_str());
      return;
    }
    current_->params.emplace(*plugin + "." + *parameter, p);
  }

  Preview::ZnsceneDesc &desc_;
  Parser *parser_;
  ProgressCallback *log_;
  SceneAsset *current_ = nullptr;
  std::vector<ErrorCode> issues_;
};

// Passes the walk on to the importer. It holds a reference, so the importer must outlive it;
// importAssets declares the two in that order.
class ImporterCallback final : public EnumObjCallback {
public:
  explicit ImporterCallback(Importer &importer) : importer_(importer) {}
  int process(Object *object) override {
    if (object)
      importer_.process(object);
    return 1;
  }

private:
  Importer &importer_;
};

} // namespace

int importAssets(Preview::ZnsceneDesc &desc, Parser *parser, ProgressCallback *log) {
  if (!parser)
    return 0;
  Importer importer(desc, parser, log);
  ImporterCallback callback(importer);
  parser->enumObjects(&callback, 0);
  return importer.printErrorSummary();
}

} // namespace ZnUtils::Znscene::Assets
