// The table files against their rows held as data (data/declarations.txt):
// per type its name, class id and interface ids, per parameter its
// declaration. A changed row fails with its type and parameter name.
//
// Data file lines, in registration order within a file:
//   file <TableFile name>
//   type <name> <class id> <interface id>...      (ids in hex; "-" for a
//                                                  class id of free choice)
//   row <type> <parameter> <declaration JSON>     (every field)
//   decl <type> <parameter> <declaration JSON>    (without desc and guides)
//   enum <type> <parameter> <text of the enum=(...) UI-guides entry>

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <vector>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "RegistrationOrder.h"
#include "shadernode/ShaderNodeTypes.h"
#include "frame/DeclareRows.h"
#include "frame/TypeDesc.h"
#include "scene/CameraScatterTypes.h"
#include "scene/FluidGridTypes.h"
#include "scene/FluidParticleTypes.h"
#include "scene/HairParticleTypes.h"
#include "scene/InstancerTypes.h"
#include "scene/LightTypes.h"
#include "scene/MaxLightFilterTypes.h"
#include "scene/MeshTypes.h"
#include "scene/OutputSettingsTypes.h"
#include "scene/RenderChannelTypes.h"
#include "scene/RenderSettingsTypes.h"
#include "scene/SceneAssetTypes.h"
#include "scene/SceneNodeTypes.h"
#include "scene/ViewSettingsTypes.h"
#include "uvw/UvwGeneratorTypes.h"
#include "texture/XsiTextureTypes.h"
#include "texture/XsiUtilityTypes.h"
#include "texture/CoreSourceTypes.h"
#include "texture/CoreSwitchTypes.h"
#include "texture/CoreOperatorTypes.h"
#include "texture/CoreProceduralTypes.h"
#include "texture/CoreBitmapTypes.h"
#include "texture/ModoTypes.h"
#include "texture/MayaTextureTypes.h"
#include "texture/MayaUtilityTypes.h"
#include "texture/MaxTextureTypes.h"
#include "texture/MaxPatternTypes.h"
#include "texture/ColorCorrectionTypes.h"
#include "texture/VarnelTypes.h"
#include "texture/DistanceSkyTypes.h"
#include "material/MaterialTypes.h"
#include "brdf/StandardBrdfTypes.h"
#include "brdf/ToonBrdfTypes.h"
#include "brdf/ScatteringBrdfTypes.h"
#include "brdf/SurfaceBrdfTypes.h"
#include "brdf/HairBrdfTypes.h"
#include "brdf/CarPaintBrdfTypes.h"
#include "texture/BitmapBufferTypes.h"
#include "zuno/DeclarationJson.h"
#include "zuno/ZunoParameterListDesc.h"

namespace StubDesc {
namespace {

using namespace Scene;
using namespace Uvw;
using namespace Textures;
using namespace Materials;
using namespace Brdfs;

// The known-file check, the per-file row comparison and the registration count all walk this list.
// A new table file has to be added here: otherwise its data section is reported as unknown, and
// its registered types make the final size comparison fail.
const TableFile *const kFiles[] = {
    &ShaderNode::kImageNodeTypesFile, &ShaderNode::kShadingNodeTypesFile,
    &ShaderNode::kGeometryNodeTypesFile, &ShaderNode::kChannelNodeTypesFile,
    &ShaderNode::kConstantNodeTypesFile, &ShaderNode::kArithmeticNodeTypesFile,
    &ShaderNode::kMathNodeTypesFile, &ShaderNode::kVectorMatrixNodeTypesFile,
    &ShaderNode::kAdjustmentNodeTypesFile, &ShaderNode::kConditionalNodeTypesFile,
    &ShaderNode::kProceduralNodeTypesFile, &ShaderNode::kCompositingNodeTypesFile,
    &kSceneAssetTypesFile, &kMaxLightFilterTypesFile, &kCameraScatterTypesFile,
    &kRenderSettingsTypesFile, &kOutputSettingsTypesFile, &kViewSettingsTypesFile,
    &kRenderChannelTypesFile, &kFluidGridTypesFile, &kFluidParticleTypesFile,
    &kSceneNodeTypesFile, &kLightTypesFile, &kInstancerTypesFile, &kMeshTypesFile,
    &kHairParticleTypesFile, &kUvwGeneratorTypesFile, &kXsiTextureTypesFile,
    &kXsiUtilityTypesFile, &kCoreSourceTypesFile, &kCoreSwitchTypesFile,
    &kCoreOperatorTypesFile, &kCoreProceduralTypesFile, &kCoreBitmapTypesFile,
    &kModoTypesFile, &kMayaTextureTypesFile, &kMayaUtilityTypesFile,
    &kMaxTextureTypesFile, &kMaxPatternTypesFile, &kColorCorrectionTypesFile,
    &kVarnelTypesFile, &kDistanceSkyTypesFile, &kMaterialTypesFile,
    &kStandardBrdfTypesFile, &kToonBrdfTypesFile, &kScatteringBrdfTypesFile,
    &kSurfaceBrdfTypesFile, &kHairBrdfTypesFile, &kCarPaintBrdfTypesFile,
    &kBitmapBufferTypesFile,
};

// ---- rows held as data ----

struct ExpectedType {
  // Compared as plain text with the result of headerOf, so spacing and number format matter: a
  // class id in decimal or "-", then interface ids as 0x with uppercase digits, one space between
  // them.
  std::string header;              // "<class id> <ids>"
  // The type name is dropped when a line is stored: "row Foo bar {...}" becomes "row bar {...}"
  // under the type Foo, the same shape that builtRow produces.
  std::vector<std::string> rows;   // "<kind> <parameter> <text>", in order
};

// The order is kept apart from the map because the map sorts by name and would lose the sequence
// in which the types must be registered.
struct ExpectedFile {
  std::vector<std::string> order;  // type names in registration order
  std::map<std::string, ExpectedType> types;
};

// Parse problems are collected instead of reported at once, since parsing happens inside whichever
// test asks first; DataFileReads turns them into failures.
struct DataFile {
  std::map<std::string, ExpectedFile> files;
  std::vector<std::string> errors;
};

// Parses on the first call and keeps the result in a function-local static, so every test shares
// one read-only copy and iterators into it stay valid for the whole run.
const DataFile &dataFile() {
  static const DataFile data = [] {
    DataFile d;
    std::ifstream in(STUBDESC_TABLE_ROWS);
    if (!in) {
      // The path macro must expand to a string literal, because it is joined to the message by
      // literal concatenation.
      d.errors.push_back("cannot read " STUBDESC_TABLE_ROWS);
      return d;
    }
    std::string line;
    // Section that the following lines belong to; null until the first "file" line, so a type or
    // row before it is an error. The pointer survives later insertions because std::map does not
    // move its elements.
    ExpectedFile *file = nullptr;
    int lineNo = 0;
    while (std::getline(in, line)) {
      ++lineNo;
      if (line.empty() || line[0] == '#')
        continue;
      // Splits off the first two words only, so the JSON in the tail may contain spaces. "row Foo
      // bar {...}" gives tag "row", name "Foo" and tail "bar {...}"; without a space the whole
      // text is the word and the remainder is empty.
      const size_t sp = line.find(' ');
      const std::string tag = line.substr(0, sp);
      const std::string rest = sp == std::string::npos ? "" : line.substr(sp + 1);
      const size_t sp2 = rest.find(' ');
      const std::string name = rest.substr(0, sp2);
      const std::string tail = sp2 == std::string::npos ? "" : rest.substr(sp2 + 1);
      if (tag == "file") {
        // Naming the same file again continues its existing entry rather than starting a fresh
        // one.
        file = &d.files[rest];
      } else if (file && tag == "type") {
        file->order.push_back(name);
        file->types[name].header = tail;
      } else if (file && (tag == "row" || tag == "decl" || tag == "enum") && file->types.count(name)) {
        // The type must already have had its own line; the count test above keeps operator[] from
        // silently creating a type with an empty header.
        file->types[name].rows.push_back(tag + ' ' + tail);
      } else {
        d.errors.push_back("line " + std::to_string(lineNo) + " not understood: " + line);
      }
    }
    return d;
  }();
  return data;
}

// No zero padding, so 0x7776FFFF is written with eight digits. The longest result, "0x" with 16
// digits and the terminator, takes 19 of the 24 bytes.
std::string hexId(uint64_t id) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%" PRIX64, id);
  return buf;
}

// A class id of 5 with interface ids 0x7776FFFF and 0x10 gives "5 0x7776FFFF 0x10".
std::string headerOf(const TypeDesc &t) {
  std::string h = std::to_string(t.classId);
  for (size_t k = 0; k < t.interfaceIdCount; ++k)
    h += ' ' + hexId(t.interfaceIds[k]);
  return h;
}

// The text of the "enum=(...)" entry of a UI-guides text, up to the
// parenthesis that closes it; empty when there is none.
std::string enumEntry(const std::optional<std::string> &guides) {
  if (!guides)
    return {};
  // A match preceded by an underscore is the end of a longer key, so the search moves on to the
  // next one. The test for a position above zero protects the look at the character before it.
  size_t at = guides->find("enum=(");
  while (at != std::string::npos && at > 0 && (*guides)[at - 1] == '_')
    at = guides->find("enum=(", at + 1);
  if (at == std::string::npos)
    return {};
  // Six is the length of "enum=(", whose parenthesis is already open, hence a depth of 1. In
  // "enum=(0=A (x);1=B)" the inner pair raises and lowers the depth, and the result is "0=A
  // (x);1=B". If the parenthesis is never closed, the rest of the text is returned.
  size_t i = at + 6;
  int depth = 1;
  size_t end = i;
  for (; end < guides->size(); ++end) {
    if ((*guides)[end] == '(')
      ++depth;
    else if ((*guides)[end] == ')' && --depth == 0)
      break;
  }
  return guides->substr(i, end - i);
}

// Clears both texts on a copy, which makes them serialize as nulls, then cuts those nulls off the
// end. This relies on desc and guides being the last two fields in the JSON; with another field
// order the text comes back uncut and "decl" lines stop matching.
std::string withoutTexts(const ZnUtils::DeclarationRecord &r) {
  ZnUtils::DeclarationRecord bare = r;
  bare.desc.reset();
  bare.guides.reset();
  std::string json = ZnUtils::declarationToJson(bare);
  const std::string tail = ",\"desc\":null,\"guides\":null}";
  if (json.size() >= tail.size() && json.compare(json.size() - tail.size(), tail.size(), tail) == 0)
    json.replace(json.size() - tail.size(), tail.size(), "}");
  return json;
}

// The built form of one expected row, in the expected row's own form.
std::string builtRow(const std::string &form, const ZnUtils::DeclarationRecord &r) {
  // Any form other than "row" and "decl" is treated as "enum"; the parser stores only these three.
  if (form == "row")
    return "row " + r.name + ' ' + ZnUtils::declarationToJson(r);
  if (form == "decl")
    return "decl " + r.name + ' ' + withoutTexts(r);
  return "enum " + r.name + ' ' + enumEntry(r.guides);
}

// For "row bar {...}" the spaces are at 3 and 7, which yields "bar". With no second space, substr
// clamps the oversized length and returns everything after the first.
std::string paramOf(const std::string &row) {
  const size_t a = row.find(' ');
  const size_t b = row.find(' ', a + 1);
  return row.substr(a + 1, b - a - 1);
}

// Messages of one file, at most kMaxMessages.
constexpr size_t kMaxMessages = 50;

// An empty result means the file matches. Differences are gathered rather than stopping at the
// first, so one run shows as many as the limit allows.
std::vector<std::string> compareFile(const TableFile &file, const ExpectedFile &expected) {
  std::vector<std::string> out;
  // After 50 messages one closing note is added, making 51 entries; later calls add nothing.
  auto report = [&](const std::string &m) {
    if (out.size() < kMaxMessages)
      out.push_back(m);
    else if (out.size() == kMaxMessages)
      out.push_back("... further differences not shown");
  };
  std::vector<std::string> builtOrder;
  for (size_t i = 0; i < file.count; ++i)
    builtOrder.push_back(file.types[i]->name);
  // This is the only place where a type that is expected but not built shows up, because the loop
  // below walks the built types. The comparison goes on after a mismatch, since types are looked
  // up by name.
  if (builtOrder != expected.order) {
    std::string e, b;
    for (auto &n : expected.order)
      e += ' ' + n;
    for (auto &n : builtOrder)
      b += ' ' + n;
    report("types or their order differ:\n  expected" + e + "\n  built   " + b);
  }
  for (size_t i = 0; i < file.count; ++i) {
    const TypeDesc &t = *file.types[i];
    auto it = expected.types.find(t.name);
    if (it == expected.types.end()) {
      report(std::string(t.name) + ": built, but has no rows in the data");
      continue;
    }
    const ExpectedType &want = it->second;
    // "-" in place of a class id: the tables fix no id for the type, only
    // that it is its own (checked over the library below).
    std::string built = headerOf(t);
    // Only the class id is masked: "5 0x7776FFFF" becomes "- 0x7776FFFF", and the interface ids
    // are still compared.
    if (want.header.rfind("- ", 0) == 0)
      built.replace(0, built.find(' '), "-");
    if (built != want.header)
      report(std::string(t.name) + " (type): expected " + want.header + "\n  built " + built);
    // A fresh list for each type keeps its records apart from those of other types. The records
    // reference points into it, so it must live until the end of the iteration.
    ZnUtils::ZunoParameterListDesc desc;
    declareRows(desc, t.rows);
    const auto &records = desc.declarations();
    // Enum lines name a row already held by a row or decl line; they are
    // checked against the record of that name.
    size_t k = 0;
    for (const std::string &row : want.rows) {
      const std::string form = row.substr(0, row.find(' '));
      const std::string param = paramOf(row);
      if (form == "enum") {
        // Alias records are skipped, as they can carry the same name as the parameter. The loop
        // has no break, so the last remaining record of that name is the one compared.
        const ZnUtils::DeclarationRecord *found = nullptr;
        for (const auto &r : records)
          if (r.name == param && r.call != "setParamAliases")
            found = &r;
        const std::string got = found ? builtRow(form, *found) : "(no such parameter)";
        if (got != row)
          report(std::string(t.name) + '.' + param + " (enum): expected " + row + "\n  built " + got);
        continue;
      }
      // Rows are matched by position, and enum lines do not advance k. If a, b, c are expected and
      // a, c are built, row 2 reports b against c, and c is then reported as missing.
      if (k >= records.size()) {
        report(std::string(t.name) + '.' + param + ": missing; expected " + row);
        continue;
      }
      const std::string got = builtRow(form, records[k]);
      if (got != row)
        report(std::string(t.name) + '.' + param + " (row " + std::to_string(k + 1) + "): expected " + row +
               "\n  built " + got);
      ++k;
    }
    // Whatever was built beyond the last expected row is reported here, so an added parameter
    // fails too.
    for (; k < records.size(); ++k)
      report(std::string(t.name) + '.' + records[k].name + " (row " + std::to_string(k + 1) +
             "): built, but not in the data: " + ZnUtils::declarationToJson(records[k]));
  }
  return out;
}

TEST(TableRows, DataFileReads) {
  for (const std::string &e : dataFile().errors)
    ADD_FAILURE() << e;
  // Covers the direction the per-file test cannot see: a data section whose name matches no listed
  // table file would otherwise never be compared.
  for (const auto &[name, file] : dataFile().files) {
    bool known = false;
    for (const TableFile *f : kFiles)
      known = known || name == f->name;
    EXPECT_TRUE(known) << "data names a table file that does not exist: " << name;
  }
}

class TableFileRows : public testing::TestWithParam<const TableFile *> {};

TEST_P(TableFileRows, MatchesItsRows) {
  const TableFile &file = *GetParam();
  auto it = dataFile().files.find(file.name);
  // Has to be a fatal assertion, because the iterator is dereferenced right after it.
  ASSERT_NE(it, dataFile().files.end()) << file.name << " has no rows in the data";
  for (const std::string &m : compareFile(file, it->second))
    ADD_FAILURE() << m;
}

INSTANTIATE_TEST_SUITE_P(All, TableFileRows, testing::ValuesIn(kFiles),
                         [](const testing::TestParamInfo<const TableFile *> &info) {
                           // The table file's name becomes the suffix of the test name, so it must
                           // be unique in the list and consist of letters, digits and underscores,
                           // as GoogleTest requires.
                           return std::string(info.param->name);
                         });

// Every type of every table file is registered exactly once, and names and
// class ids are unique over the library.
TEST(RegistrationOrder, RegistersEveryTableTypeOnce) {
  // Counts by the address of the description, so the check below requires the registered object to
  // be the very one the table file points to, not an equal copy.
  std::map<const TypeDesc *, int> registered;
  std::set<std::string> names;
  std::set<uint64_t> classIds;
  for (const TypeDesc *t : registrationOrder()) {
    ++registered[t];
    EXPECT_TRUE(names.insert(t->name).second) << "type name twice: " << t->name;
    EXPECT_TRUE(classIds.insert(t->classId).second) << "class id twice: " << t->classId;
    // Fatal, so that the first interface id is not read from a list that is too short; the
    // remaining types are then not examined.
    ASSERT_GE(t->interfaceIdCount, 2u) << t->name;
    EXPECT_EQ(t->interfaceIds[0], 0x7776FFFFull) << t->name;
  }
  size_t tableTypes = 0;
  for (const TableFile *f : kFiles) {
    // A type that was never registered gets a count of 0 from operator[] and fails the comparison
    // with 1.
    for (size_t i = 0; i < f->count; ++i)
      EXPECT_EQ(registered[f->types[i]], 1) << f->types[i]->name << " of " << f->name;
    tableTypes += f->count;
  }
  // The loop above only proves that table types are registered; equal totals rule out extra ones.
  // A type listed in two table files passes the loop but is added twice to the sum.
  EXPECT_EQ(registrationOrder().size(), tableTypes) << "a registered type belongs to no table file";
}

} // namespace
} // namespace StubDesc
