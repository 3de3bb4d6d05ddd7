// UI guides of the scene types that carry behaviour. Lights: every row after
// `enabled` is enabled by it, texture overrides name their pair on both
// sides, and the dimensions of an IES light's shape are enabled by the shapes
// that have them. Render channels: where `consider_for_aa` is on by default,
// the user interface still offers it off.

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "frame/DeclareRows.h"
#include "scene/LightTypes.h"
#include "scene/RenderChannelTypes.h"
#include "zuno/ZunoParameterListDesc.h"

namespace StubDesc {
namespace {

using namespace Scene;
using ZnUtils::DeclarationRecord;

// Checks the user interface guides of light and render channel types by declaring each type's rows
// into a fresh description and reading back the recorded guide strings. splitTop cuts such a
// string into entries, enableOf picks out the enable condition, and the tests either compare that
// text exactly or let holds evaluate it for a range of values. In the exact comparisons term order
// and spelling count. The records are returned by value, so they stay usable after the description
// is gone.
std::vector<DeclarationRecord> declared(const TypeDesc &type) {
  ZnUtils::ZunoParameterListDesc desc;
  declareRows(desc, type.rows);
  return desc.declarations();
}

// Splits at `sep` outside parentheses.
std::vector<std::string> splitTop(std::string_view text, char sep) {
  std::vector<std::string> out;
  int depth = 0;
  size_t from = 0;
  // The loop runs one step past the last character so that the final part is pushed too. Empty
  // text therefore gives one empty part, never an empty vector, and callers may read element 0.
  // The text "a=(1,2), b" splits at its second comma into "a=(1,2)" and "b".
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || (text[i] == sep && depth == 0)) {
      std::string part(text.substr(from, i - from));
      while (!part.empty() && part.front() == ' ')
        part.erase(part.begin());
      out.push_back(part);
      from = i + 1;
    } else if (text[i] == '(') {
      ++depth;
    } else if (text[i] == ')') {
      --depth;
    }
  }
  return out;
}

// The condition inside "enable=(...)", or nothing.
std::string enableOf(const DeclarationRecord &r) {
  if (!r.guides)
    return {};
  // The prefix is 8 characters and the closing parenthesis 1, so "enable=(::a!=0)", 15 characters
  // long, gives the 6 of "::a!=0". The first such entry wins, and a row without one gives the same
  // empty result as a row without guides.
  for (const std::string &entry : splitTop(*r.guides, ','))
    if (entry.rfind("enable=(", 0) == 0 && entry.back() == ')')
      return entry.substr(8, entry.size() - 9);
  return {};
}

// Evaluates a condition over one int parameter: ';' is or, ',' is and,
// parentheses group, terms are "::name<op>number".
bool holds(std::string_view cond, const std::string &name, int value) {
  // Parentheses around the whole condition group nothing.
  auto wrapsWhole = [](std::string_view s) {
    if (s.size() < 2 || s.front() != '(' || s.back() != ')')
      return false;
    int depth = 0;
    // Stops before the last character: if the depth falls to 0 earlier, the first parenthesis
    // closes inside the text. "(a);(b)" does so after "(a)" and must keep its parentheses.
    for (size_t i = 0; i + 1 < s.size(); ++i) {
      depth += s[i] == '(' ? 1 : s[i] == ')' ? -1 : 0;
      if (depth == 0)
        return false;
    }
    return true;
  };
  while (wrapsWhole(cond))
    cond = cond.substr(1, cond.size() - 2);
  // Or is split first, so and binds tighter: "a,b;c" is (a and b) or c. Each part goes back
  // through holds, which strips the parentheses of a group before splitting it further.
  std::vector<std::string> anyOf = splitTop(cond, ';');
  if (anyOf.size() > 1) {
    for (const std::string &alt : anyOf)
      if (holds(alt, name, value))
        return true;
    return false;
  }
  std::vector<std::string> allOf = splitTop(cond, ',');
  if (allOf.size() > 1) {
    for (const std::string &term : allOf)
      if (!holds(term, name, value))
        return false;
    return true;
  }
  // A longer name with the same beginning passes this prefix test, but then no operator follows
  // directly and the throw at the end catches it.
  const std::string prefix = "::" + name;
  if (cond.substr(0, prefix.size()) != prefix)
    throw std::runtime_error("condition over another parameter: " + std::string(cond));
  std::string_view rest = cond.substr(prefix.size());
  // The two-character operators come first. With ">" tried before ">=", the term "::x>=4" would
  // leave "=4" for stoi, which throws.
  for (std::string_view op : {">=", "<=", "!=", "=", ">", "<"}) {
    if (rest.substr(0, op.size()) != op)
      continue;
    int n = std::stoi(std::string(rest.substr(op.size())));
    if (op == ">=") return value >= n;
    if (op == "<=") return value <= n;
    if (op == "!=") return value != n;
    if (op == "=") return value == n;
    if (op == ">") return value > n;
    return value < n;
  }
  throw std::runtime_error("no comparison in " + std::string(cond));
}

// Several tests below read the rows of these lights by index, so a type belongs here only if it
// begins with the common rows, `enabled` first.
const TypeDesc *const kHeadedLights[] = {
    &MayaLightDirect, &LightSpot,      &LightSphere, &LightAmbient, &LightOmni, &LightDirectModo, &LightDirect,
    &LightRectangle,  &LightProxy,     &LightMesh,   &LightIESMax,  &LightIES,  &LightDome,
};

TEST(LightGuides, RowsAfterEnabledAreEnabledByIt) {
  // Rows that no switch of the light greys out: the scene names, the channel
  // lists, and the shape dimensions, which the shape alone governs.
  const std::set<std::string> free = {"scene_name",        "channels",         "channels_raw",
                                      "channels_diffuse",  "channels_specular", "channels_full",
                                      "ies_light_width",   "ies_light_length", "ies_light_height",
                                      "ies_light_diameter"};
  for (const TypeDesc *type : kHeadedLights) {
    SCOPED_TRACE(type->name);
    std::vector<DeclarationRecord> rows = declared(*type);
    ASSERT_GT(rows.size(), 30u);
    EXPECT_EQ(rows[0].name, "enabled");
    EXPECT_EQ(enableOf(rows[0]), "");
    size_t enabledBy = 0;
    for (size_t i = 1; i < rows.size(); ++i) {
      const std::string cond = enableOf(rows[i]);
      bool byEnabled = false;
      // Only an and-list at the top level counts. In "::enabled!=0;::x!=0" the light's switch is
      // one alternative and does not gate the row. A condition wrapped whole in parentheses would
      // not be recognised either, since the terms are compared as text.
      if (splitTop(cond, ';').size() == 1)
        for (const std::string &term : splitTop(cond, ','))
          byEnabled = byEnabled || term == "::enabled!=0";
      if (free.count(rows[i].name)) {
        EXPECT_FALSE(byEnabled) << rows[i].name;
      } else {
        EXPECT_TRUE(byEnabled) << rows[i].name << " guides " << rows[i].guides.value_or("(null)");
        enabledBy += byEnabled;
      }
    }
    // More than half of the rows must be gated, so the free set cannot grow until the test checks
    // little. With 37 rows the bound is 18, so at least 19 are needed.
    EXPECT_GT(enabledBy, (rows.size() - 1) / 2);
  }
}

TEST(LightGuides, SwitchedRowsNameTheirSwitch) {
  struct Case {
    const TypeDesc *type;
    const char *row;
    const char *cond;
  };
  const Case cases[] = {
      {&LightOmni, "shadowColor", "::enabled!=0,::shadows!=0"},
      {&LightDome, "shadowColor_tex", "::enabled!=0,::shadows!=0"},
      {&LightOmni, "shadowBias", "::enabled!=0"},
      {&LightSpot, "decay_near_end", "::enabled!=0,::decay_near_on!=0"},
      {&LightSpot, "decay_far_start", "::enabled!=0,::decay_far_on!=0"},
      {&LightSpot, "barnDoorTop", "::enabled!=0,::barnDoor!=0"},
      {&LightSpot, "endDistance2", "::enabled!=0,::useDecayRegions!=0"},
      {&LightSpot, "coneAngle", "::enabled!=0"},
      {&LightRectangle, "rect_tex", "::enabled!=0,::use_rect_tex!=0"},
      {&LightMesh, "tex", "::enabled!=0,::use_tex!=0"},
      {&LightDome, "dome_tex", "::enabled!=0,::use_dome_tex!=0"},
      {&LightDome, "finite_groundBlend", "::enabled!=0,::dome_finite_on!=0"},
      {&LightIES, "new_max_intensity", "::enabled!=0,::rescale_max_intensty!=0"},
  };
  for (const Case &c : cases) {
    // Without this flag a renamed or removed row would match nothing and its case would pass.
    bool found = false;
    for (const DeclarationRecord &r : declared(*c.type))
      if (r.name == c.row) {
        found = true;
        EXPECT_EQ(enableOf(r), c.cond) << c.type->name << '.' << c.row;
      }
    EXPECT_TRUE(found) << c.type->name << '.' << c.row;
  }
}

TEST(LightGuides, TextureOverridesNameBothSides) {
  const char *const pairs[][2] = {
      {"color", "color_tex"}, {"shadowColor", "shadowColor_tex"}, {"intensity", "intensity_tex"},
      {"shadowRadius", "shadowRadius_tex"}};
  for (const TypeDesc *type : kHeadedLights) {
    std::vector<DeclarationRecord> rows = declared(*type);
    // Gives "-" for a row that does not exist and an empty string for one without guides, so that
    // the two can be told apart.
    auto guidesOf = [&](const std::string &name) -> std::string {
      for (const DeclarationRecord &r : rows)
        if (r.name == name)
          return r.guides.value_or("");
      return "-";
    };
    for (const auto &pair : pairs) {
      std::string plain = guidesOf(pair[0]), tex = guidesOf(pair[1]);
      // Skips only when both rows are missing. A lone half goes on, and the "-" of its partner
      // fails the comparison.
      if (plain == "-" && tex == "-")
        continue; // a light without shadow radius
      std::vector<std::string> plainEntries = splitTop(plain, ','), texEntries = splitTop(tex, ',');
      // The pairing must be the first entry, ahead of any enable: color starts with
      // "overridenBy=(color_tex)" and color_tex with "overrides=(color)".
      EXPECT_EQ(plainEntries[0], "overridenBy=(" + std::string(pair[1]) + ")") << type->name << '.' << pair[0];
      EXPECT_EQ(texEntries[0], "overrides=(" + std::string(pair[0]) + ")") << type->name << '.' << pair[1];
    }
  }
}

TEST(LightGuides, ShapeDimensionsFollowTheShape) {
  for (const TypeDesc *type : {&LightIESMax, &LightIES}) {
    SCOPED_TRACE(type->name);
    std::vector<DeclarationRecord> rows = declared(*type);
    const char *const dims[] = {"ies_light_width", "ies_light_length", "ies_light_height", "ies_light_diameter"};
    std::vector<std::set<int>> shapes;
    for (const char *dim : dims) {
      std::string cond;
      for (const DeclarationRecord &r : rows)
        if (r.name == dim)
          cond = enableOf(r);
      ASSERT_FALSE(cond.empty()) << dim;
      // Collects the shapes from -1 to 16 that enable the dimension, so the test does not depend
      // on how the condition is written: a range and a list of values can give the same set.
      std::set<int> on;
      for (int shape = -1; shape <= 16; ++shape)
        if (holds(cond, "ies_light_shape", shape))
          on.insert(shape);
      // From the file and a point have no dimension to enter.
      EXPECT_FALSE(on.count(-1) || on.count(0)) << dim;
      EXPECT_FALSE(on.empty()) << dim;
      // Pushed in the order of dims, so shapes[0] to shapes[3] are width, length, height and
      // diameter. Shape 5, for one, must enable length and diameter only.
      shapes.push_back(on);
    }
    EXPECT_EQ(shapes[0], (std::set<int>{1, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(shapes[1], (std::set<int>{1, 5, 7, 8, 9, 10, 11, 12, 13, 16}));
    EXPECT_EQ(shapes[2], (std::set<int>{4, 9, 10, 11, 12, 13, 15, 16}));
    EXPECT_EQ(shapes[3], (std::set<int>{2, 3, 4, 5, 6}));
    // Every shape but the file's and the point has some dimension to enter.
    for (int shape = 1; shape <= 16; ++shape)
      EXPECT_TRUE(shapes[0].count(shape) || shapes[1].count(shape) || shapes[2].count(shape) ||
                  shapes[3].count(shape))
          << shape;
  }
}

// The pairs that one builder fills have the same rows; of the thirteen lights
// with the common head only MayaLightDirect checks bumped surfaces by default.
TEST(LightRows, SharedListsAndTheOneBumpedCheck) {
  auto signature = [](const TypeDesc &t) {
    std::vector<std::string> out;
    for (const DeclarationRecord &r : declared(t))
      out.push_back(r.name + '|' + r.call + '|' + r.guides.value_or("(null)"));
    return out;
  };
  EXPECT_EQ(signature(LightDirect), signature(LightDirectModo));
  EXPECT_EQ(signature(LightIES), signature(LightIESMax));
  EXPECT_EQ(declared(LightDirect).size(), 37u);
  EXPECT_EQ(declared(LightIES).size(), 51u);
  EXPECT_NE(LightDirect.classId, LightDirectModo.classId);
  for (const TypeDesc *type : kHeadedLights) {
    std::vector<DeclarationRecord> rows = declared(*type);
    ASSERT_GT(rows.size(), 13u);
    EXPECT_EQ(rows[13].name, "bumped_below_surface_check") << type->name;
    EXPECT_EQ(rows[13].def.b, type == &MayaLightDirect) << type->name;
  }
}

TEST(RenderChannelGuides, ConsiderForAaOnByDefaultIsOfferedOff) {
  size_t seen = 0;
  for (size_t i = 0; i < kRenderChannelTypesFile.count; ++i) {
    const TypeDesc &type = *kRenderChannelTypesFile.types[i];
    for (const DeclarationRecord &r : declared(type)) {
      if (r.name != "consider_for_aa")
        continue;
      ++seen;
      const bool onByDefault = &type == &RenderChannelAmbientOcclusion || &type == &RenderChannelExtraTex;
      EXPECT_EQ(r.def.b, onByDefault) << type.name;
      if (onByDefault)
        EXPECT_EQ(r.guides.value_or("(null)"), "defaultValue=(0)") << type.name;
      else
        EXPECT_FALSE(r.guides && r.guides->find("defaultValue") != std::string::npos) << type.name;
    }
  }
  // Keeps the test from passing on a table without such rows.
  EXPECT_GT(seen, 2u);
}

} // namespace
} // namespace StubDesc
