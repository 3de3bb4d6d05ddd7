/*
 * Checks that one geometry document gives the same mesh, particles, shader names and error texts
 * whether it is read as text or as binary. The reader tests take a JSON literal, often altered by
 * replaced(), and load() writes it to a temporary file in one of three forms; Loaded::with() then
 * passes the reader that was used to a generic lambda holding the expectations. The decoding tests
 * need no file: they run the GADetail code directly on a parsed value, and decodeBoth() repeats
 * that through both document types. The expected numbers follow from kQuadAndTriangle, so an edit
 * to that literal reaches many tests.
 */
#include <json/reader.h>
#include <sstream>

#include "znutils/core/PBufStream.h"
#include "znutils/readers/geo/JsonValueTree.h"

#include "znutils/readers/geo/GABinaryInterface.h"
#include "znutils/readers/geo/GADecode.h"
#include "znutils/readers/geo/GADocumentAccess.h"
#include "znutils/readers/geo/GAJsonInterface.h"
#include "znutils/readers/geo/tests/BinaryJsonWriter.h"
#include "znutils/readers/geo/tests/GeoTestSupport.h"
#include "znutils/testing/MessageLog.h"

using namespace ZnUtils;
using namespace ZnUtils::GeoTest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// jsoncpp's stream operator throws on malformed text, so a document meant to be broken must still
// parse as JSON here; only its content may be wrong. Text that is cut off goes to a reader as raw
// bytes instead.
Json::Value parseJson(const std::string &text) {
  Json::Value v;
  std::istringstream in(text);
  in >> v;
  return v;
}

/// One document read by the ASCII reader, by the binary reader with plain
/// arrays and by the binary reader with uniform (packed) numeric arrays.
enum class Form { Ascii, Binary, BinaryUniform };
const Form kForms[] = {Form::Ascii, Form::Binary, Form::BinaryUniform};
// The name goes into SCOPED_TRACE, so a failed expectation inside a loop over kForms tells which
// form it came from.
const char *formName(Form f) { return f == Form::Ascii ? "ascii" : f == Form::Binary ? "binary" : "uniform"; }

// Owns one load: the temporary file, the reader that read it and the resulting error. The file is
// declared first and so destroyed last, after the reader that was given its path. load() sets just
// one of the two reader pointers.
struct Loaded {
  std::unique_ptr<TempFile> file;
  std::unique_ptr<Probe<GA::GASimpleInterface>> ascii;
  std::unique_ptr<Probe<BGA::GASimpleInterface>> binary;
  ErrorCode error;

  // The two readers are unrelated template instances, so f must accept either, as a lambda with an
  // auto & parameter does. Its body is compiled for both types and may use only members they
  // share.
  template <class F>
  void with(F &&f) {
    if (ascii)
      f(*ascii);
    else
      f(*binary);
  }
};

// Starts from the same JSON text in each form, so a difference between results comes from the
// reader or the encoding, not from the input. The error is stored, not checked: a caller that
// expects success must assert on it before looking at the reader.
Loaded load(Form form, const std::string &json, int materialIdsMode, float fps = 24.0f,
            ProgressCallback *emptyMeshReport = nullptr) {
  Loaded l;
  if (form == Form::Ascii) {
    l.file = std::make_unique<TempFile>(json, ".geo");
    l.ascii = std::make_unique<Probe<GA::GASimpleInterface>>();
    // Has to come before load(), since the report is made while the file is read. The default is
    // null.
    l.ascii->setEmptyMeshReport(emptyMeshReport);
    l.error = l.ascii->load(l.file->path, materialIdsMode, 0, fps);
  } else {
    // The text is parsed and encoded again as binary; the flag chooses uniform numeric arrays over
    // plain ones.
    l.file = std::make_unique<TempFile>(encodeDocument(parseJson(json), form == Form::BinaryUniform), ".bgeo");
    l.binary = std::make_unique<Probe<BGA::GASimpleInterface>>();
    l.binary->setEmptyMeshReport(emptyMeshReport);
    l.error = l.binary->load(l.file->path, materialIdsMode, 0, fps);
  }
  return l;
}

// A quad on points 0 1 2 3 and a triangle on points 0 2 3, which use vertices 0 to 3 and 4 to 6. P
// is stored with a weight, so point 3 is (0,2,0) times 0.5 = (0,1,0). Cd is stored as one array
// per component, the other attributes as one tuple per element. The run [1,0,1,1] means one
// primitive out and one in, so group g holds primitive 1. The point group pts lists points 1 and
// 3, which become the particles.
const char *kQuadAndTriangle = R"([
 "fileversion","18.0","pointcount",4,"vertexcount",7,"primitivecount",2,
 "topology",["pointref",["indices",[0,1,2,3,0,2,3]]],
 "attributes",["pointattributes",[
   [["scope","public","name","P","options",{"type":{"type":"string","value":"hpoint"}}],
    ["size",4,"storage","fpreal32","values",["size",4,"tuples",[[0,0,0,1],[1,0,0,1],[1,1,0,1],[0,2,0,0.5]]]]],
   [["name","Cd"],["size",3,"storage","fpreal32","values",["size",3,"arrays",[[1,0,0,0],[0,1,0,0],[0,0,1,0]]]]],
   [["name","v"],["size",3,"storage","fpreal32","values",["size",3,"tuples",[[24,0,0],[0,0,0],[0,0,0],[0,0,48]]]]],
   [["name","pscale"],["size",1,"storage","fpreal32","values",["size",1,"tuples",[[1],[1],[1],[1]]]]],
   [["name","id"],["size",1,"storage","int32","values",["size",1,"tuples",[[1],[1],[1],[1]]]]]
  ],
  "vertexattributes",[
   [["name","uv"],["size",3,"storage","fpreal64","values",["size",3,"tuples",[[0,0,0],[1,0,0],[1,1,0],[0,1,0],[0,0,0],[1,1,0],[0,1,0]]]]]
  ]],
 "primitives",[[["type","run","runtype","Poly"],[[[0,1,2,3]],[[4,5,6]]]]],
 "primitivegroups",[[["name","g"],["selection",["unordered",["boolRLE",[1,0,1,1]]]]]],
 "pointgroups",[[["name","pts"],["selection",["ordered",[1,3]]]]]
])";

// Changes the first match only, so the search text must be long enough to hit the intended place.
// A text that is not found fails the test but returns the document unchanged, which keeps a stale
// pattern from passing unnoticed after the literal is edited.
std::string replaced(std::string s, const std::string &from, const std::string &to) {
  const size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos)
    s.replace(at, from.size(), to);
  return s;
}

} // namespace

TEST(GeoJsonStructuredReaders, PositionsTypedPointAreThePositions) {
  // Later file versions type P "point" (three components): read as the
  // file without the option; another attribute typed "point" is skipped.
  const std::string plain = R"(["fileversion","15.0","pointcount",4,"vertexcount",6,"primitivecount",2,
    "topology",["pointref",["indices",[0,1,2,0,2,3]]],
    "attributes",["pointattributes",[
      [["name","P"OPT],["size",3,"storage","fpreal32","values",["size",3,"tuples",[[0,0,0],[1,0,0],[1,1,0],[0,1,0]]]]],
      [["name","rest","options",{"type":{"type":"string","value":"point"}}],
       ["size",3,"storage","fpreal32","values",["size",3,"tuples",[[0,0,0],[1,0,0],[1,1,0],[0,1,0]]]]]],
     "vertexattributes",[
      [["name","uv"],["size",3,"storage","fpreal32","values",["size",3,"tuples",[[0,0,0],[1,0,0],[1,1,0],[0,0,0],[1,1,0],[0,1,0]]]]]]],
    "primitives",[[["type","run","runtype","Poly"],[[[0,1,2]],[[3,4,5]]]]]])";
  // OPT is a placeholder that makes the text invalid JSON until it is replaced, either by the type
  // option here or by nothing for the reference document below.
  const std::string typed =
      replaced(plain, "\"P\"OPT", "\"P\",\"options\",{\"type\":{\"type\":\"string\",\"value\":\"point\"}}");
  for (Form form : kForms) {
    SCOPED_TRACE(formName(form));
    // The reference goes through the same form as the typed document, so the two results can be
    // compared without writing out positions.
    Loaded want = load(form, replaced(plain, "\"P\"OPT", "\"P\""), 1);
    Loaded got = load(form, typed, 1);
    ASSERT_FALSE(want.error) << text(want.error);
    ASSERT_FALSE(got.error) << text(got.error);
    std::vector<std::vector<int>> wantFaces, gotFaces;
    std::vector<std::vector<float>> wantPoints, gotPoints;
    size_t wantSets = 0, gotSets = 0;
    // The results are copied out of the reader because want and got are visited by separate
    // lambdas and compared afterwards.
    want.with([&](auto &r) { wantFaces = tris(r.faces); wantPoints = vecs(r.vertices); wantSets = r.colorSets.size(); });
    got.with([&](auto &r) { gotFaces = tris(r.faces); gotPoints = vecs(r.vertices); gotSets = r.colorSets.size(); });
    // Guards the comparisons below: two empty meshes would also be equal.
    EXPECT_EQ(gotFaces.size(), 2u);
    EXPECT_EQ(gotFaces, wantFaces);
    EXPECT_EQ(gotPoints, wantPoints);
    EXPECT_EQ(gotSets, wantSets);
  }
}

TEST(GeoJsonStructuredReaders, PointsAloneSayTheMeshIsEmpty) {
  // Points without primitives or point groups: an empty mesh, said once;
  // with a point group they are particles, with primitives a mesh.
  const std::string points = R"(["fileversion","18.0","pointcount",2,"vertexcount",0,"primitivecount",0,
    "attributes",["pointattributes",[[["name","P"],["size",3,"storage","fpreal32",
    "values",["size",3,"tuples",[[0,0,0],[1,2,3]]]]]]]])";
  const char *kSaid = "The input file contains no faces. The mesh is empty.";
  for (Form form : kForms) {
    SCOPED_TRACE(formName(form));
    // One log per load, so a message from one document cannot be mistaken for a message from
    // another.
    ZnTest::MessageLog log, withGroup, withFaces;
    Loaded l = load(form, points, 1, 24.0f, &log);
    ASSERT_FALSE(l.error) << text(l.error);
    l.with([](auto &r) { EXPECT_TRUE(r.faces.empty()); });
    EXPECT_TRUE(log.has(kSaid)) << log.text;
    // Drops the closing bracket of the document, then appends the point group and a new closing
    // bracket.
    Loaded g = load(form, points.substr(0, points.size() - 1) + R"(,"pointgroups",[[["name","pts"],["selection",["ordered",[0,1]]]]]])",
                    1, 24.0f, &withGroup);
    ASSERT_FALSE(g.error) << text(g.error);
    g.with([](auto &r) { EXPECT_EQ(r.particles.positions.size(), 2u); });
    EXPECT_FALSE(withGroup.has(kSaid)) << withGroup.text;
    // The temporary Loaded is gone after this statement, but withFaces outlives it and can still
    // be checked.
    ASSERT_FALSE(load(form, kQuadAndTriangle, 1, 24.0f, &withFaces).error);
    EXPECT_FALSE(withFaces.has(kSaid));
  }
}

// -fps 0 is a valid option value: the velocities are then taken as stored,
// not scaled by 1 / 0 into infinities.
TEST(GeoJsonStructuredReaders, VelocitiesAtZeroFpsStayFinite) {
  for (Form form : kForms) {
    SCOPED_TRACE(formName(form));
    Loaded l = load(form, kQuadAndTriangle, 1, 0.0f);
    ASSERT_FALSE(l.error) << text(l.error);
    l.with([](auto &r) {
      // The stored 24 and 48 come back unchanged; at the default 24 fps the first would be 24 / 24
      // = 1.
      EXPECT_THAT(vecs(r.velocities), ElementsAre(ElementsAre(24, 0, 0), ElementsAre(0, 0, 0), ElementsAre(0, 0, 0),
                                                  ElementsAre(0, 0, 48)));
    });
  }
}

TEST(GeoJsonStructuredReaders, TrianglesChannelsAndParticles) {
  for (Form form : kForms) {
    SCOPED_TRACE(formName(form));
    Loaded l = load(form, kQuadAndTriangle, 1);
    ASSERT_FALSE(l.error) << text(l.error);
    l.with([](auto &r) {
      // The quad is split into a fan from its first corner and each triangle has its last two
      // corners swapped: 0 1 2 3 gives (0,2,1) and (0,3,2), and the triangle 0 2 3 gives (0,3,2).
      EXPECT_THAT(tris(r.faces), ElementsAre(ElementsAre(0, 2, 1), ElementsAre(0, 3, 2), ElementsAre(0, 3, 2)));
      ASSERT_EQ(r.vertices.size(), 4u);
      EXPECT_THAT(vecs(r.vertices)[3], ElementsAre(0, 1, 0)); // hpoint: xyz times w
      // Mesh velocities are divided by the frame rate, 24 / 24 = 1. The particle velocities
      // checked further down keep the stored value, 48.
      EXPECT_THAT(vecs(r.velocities)[0], ElementsAre(1, 0, 0));
      // The group holds primitive 1 only; primitive 0 takes the default id,
      // which counts the point group too.
      EXPECT_EQ(r.materialIds, (std::vector<int>{2, 2, 0}));
      // The list is ordered primitive groups, point groups, default material, and the ids above
      // index into it. Triangles 0 and 1 come from the quad, which is in no group, and so take 2;
      // triangle 2 is in g and takes 0.
      EXPECT_EQ(shaderList(r.shaderNames),
                (std::vector<std::string>{"0:g", "1:pts", "2:zn_default_material"}));
      ASSERT_EQ(r.mapChannels.size(), 1u);
      EXPECT_EQ(r.mapChannels[0].values.size(), 7u);
      // uv belongs to vertices, so its faces index the 7 vertices and not the 4 points. The last
      // triangle therefore has corners 4 6 5, with the same swap as the mesh faces.
      EXPECT_THAT(tris(r.mapFaces), ElementsAre(ElementsAre(0, 2, 1), ElementsAre(0, 3, 2), ElementsAre(4, 6, 5)));
      ASSERT_EQ(r.colorSets.size(), 1u);
      EXPECT_STREQ(r.colorSets[0].name.ptr(), "Cd");
      // Cd belongs to points, so the color faces are the same as the mesh faces.
      EXPECT_EQ(tris(r.colorFaces), tris(r.faces));
      // Particles follow the order of the group, point 1 and then point 3. The second position
      // already has its weight applied, and each further particle list keeps the same order.
      EXPECT_THAT(vecs(r.particles.positions), ElementsAre(ElementsAre(1, 0, 0), ElementsAre(0, 1, 0)));
      EXPECT_THAT(vecs(r.particles.velocities)[1], ElementsAre(0, 0, 48));
      EXPECT_EQ(r.particles.colors.size(), 2u);
      EXPECT_EQ(r.particles.ids, (std::vector<int>{1, 1}));
      EXPECT_EQ(r.particles.sizes, (std::vector<float>{1, 1}));
    });
  }
}

TEST(GeoJsonStructuredReaders, WithoutMaterialIdsEveryTriangleTakesTheDefault) {
  for (Form form : kForms) {
    SCOPED_TRACE(formName(form));
    Loaded l = load(form, kQuadAndTriangle, 0);
    ASSERT_FALSE(l.error) << text(l.error);
    l.with([](auto &r) {
      // With mode 0 the primitive group g gets no shader entry, but the point group still does, so
      // the default moves from index 2 to 1.
      EXPECT_EQ(r.materialIds, (std::vector<int>{1, 1, 1}));
      EXPECT_EQ(shaderList(r.shaderNames), (std::vector<std::string>{"0:pts", "1:zn_default_material"}));
    });
  }
}

TEST(GeoJsonStructuredReaders, BrokenDocumentsGiveReaderErrors) {
  const std::string doc = kQuadAndTriangle;
  // Each case makes one change to a valid document. A null expected text means the document must
  // still load. Adding a tuple to v gives 5 values for 4 points; vertex 9 lies past the 7 vertices
  // and point 7 past the 4 points. In the case with the added group b, the run [2,1] puts both
  // primitives in g, so the "i32" data of b, which fails in an earlier case, is never reached.
  struct Case {
    std::string json;
    const char *expected;
  } cases[] = {
      {replaced(doc, "\"pointattributes\"", "\"vertexattributesX\",[],\"pointattributes\""), nullptr},
      {replaced(doc, "[[\"name\",\"uv\"]", "[[\"name\",\"v\"]"),
       "v (used as velocity) must use the same attribute type as 'P' (position) channel!"},
      {replaced(doc, "[[24,0,0],", "[[24,0,0],[0,0,0],"), "Provided attribute element count doesn't match the actual vlaue!"},
      {replaced(doc, "[[1,0,0,0],", ""), "Unknown array type storage!"},
      {replaced(doc, "[[4,5,6]]", "[[4,5,9]]"), "Vertex number 9 of primitive 1 is out of range"},
      {replaced(doc, "[0,1,2,3,0,2,3]", "[0,1,2,3,0,2,7]"), "Attribute 'P' has fewer elements (4) than its faces index"},
      {replaced(doc, "\"boolRLE\"", "\"i32\""), "Unknown unordered primitive group data representation!"},
      {replaced(doc, "\"runtype\",\"Poly\"", "\"runtype\",\"Mesh\""), "Unsupported prmitive run type: 'Mesh'!"},
      {replaced(doc, "[1,3]", "[]"), "Unknown particle group data topology!"},
      // "P" without components has no 3-component reading; an unused
      // attribute of any tuple size is read and left alone.
      {replaced(doc, "\"size\",4,\"storage\"", "\"size\",0,\"storage\""), "Unexpected data storage-type or airty!"},
      {replaced(doc, "[\"size\",1,\"storage\",\"fpreal32\"", "[\"size\",0,\"storage\",\"fpreal32\""), nullptr},
      {replaced(doc, "[\"size\",1,\"storage\",\"fpreal32\"", "[\"size\",-3,\"storage\",\"fpreal32\""), nullptr},
      {replaced(doc, "[\"size\",1,\"storage\",\"fpreal32\"", "[\"size\",2000,\"storage\",\"fpreal32\""), nullptr},
      // Once every primitive has its group, a later group is not read.
      {replaced(replaced(doc, "[1,0,1,1]", "[2,1]"), "]]]]]],\n \"pointgroups\"",
                "]]]]],[[\"name\",\"b\"],[\"selection\",[\"unordered\",[\"i32\",[1]]]]]],\n \"pointgroups\""),
       nullptr},
      // Wrong shapes read as empty or 0: a text count, a map for a list.
      {replaced(doc, "\"pointcount\",4", "\"pointcount\",\"four\""), "Unknown particle group data topology!"},
      {replaced(doc, "\"topology\",[", "\"topology\",{\"a\":1},["), "Vertex number 0 of primitive 0 is out of range"},
  };
  for (const Case &c : cases) {
    for (Form form : kForms) {
      SCOPED_TRACE(std::string(formName(form)) + ": " + (c.expected ? c.expected : "ok"));
      Loaded l = load(form, c.json, 1);
      // An accepted document has no error text to compare, so the remaining checks are skipped.
      if (!c.expected) {
        EXPECT_FALSE(l.error) << text(l.error);
        continue;
      }
      ASSERT_TRUE(l.error);
      // Only the text reader reports a line number; the message after the prefix must be the same
      // in all three forms.
      EXPECT_THAT(text(l.error), HasSubstr(form == Form::Ascii ? "Error reading .geo file at line 1: "
                                                               : "Error reading .bgeo file: "));
      EXPECT_THAT(text(l.error), HasSubstr(c.expected));
      EXPECT_EQ(l.error.getCode(), 2);
    }
  }
}

TEST(GeoJsonStructuredReaders, FormSpecificFailures) {
  // These failures lie in the raw bytes and so cannot be made through load(), which encodes a
  // whole parsed document. The suffix picks the reader. The first case has the header letters in
  // the wrong order, and the others stop after 300 bytes. Its literal is split after 7F because
  // the following b would otherwise be read as a further hex digit.
  struct Case {
    std::string bytes;
    const char *suffix;
    const char *expected;
  } cases[] = {
      {std::string("\x7F" "bJSN[]", 7), ".bgeo", "ZnUtils::BGA::GASimpleInterface::readFile] 2: Error reading .bgeo file: Unknown file format"},
      {encodeDocument(parseJson(kQuadAndTriangle), true).substr(0, 300), ".bgeo", "] 2: Error reading .bgeo file: Unexpected end of file"},
      {std::string(kQuadAndTriangle).substr(0, 300), ".geo", "ZnUtils::GA::GASimpleInterface::readFile] 2: Error reading .geo file at line 1: JSON parse error"},
  };
  for (const Case &c : cases) {
    ErrorCode e;
    if (std::string(c.suffix) == ".geo")
      e = Probe<GA::GASimpleInterface>().loadBytes(c.bytes, 1);
    else
      e = Probe<BGA::GASimpleInterface>().loadBytes(c.bytes, 1);
    EXPECT_THAT(text(e), HasSubstr(c.expected));
  }
}

namespace {

// Decodes as a point attribute of count elements and returns the flat values, element after
// element. A layout error leaves decode() as an exception, which callers here do not expect.
template <class Doc>
std::vector<float> decodeAttribute(const typename Doc::Value *attr, int count) {
  GADetail::GAAttribute<Doc> a;
  EXPECT_TRUE(a.decode(attr, GADetail::OwnerPoint, count));
  return a.data;
}

/// Decodes one attribute through both document types.
std::vector<std::vector<float>> decodeBoth(const std::string &json, int count) {
  // Returns three results in a fixed order: from the JSON value, from plain binary and from
  // uniform binary. Callers loop over them and expect the same values from each.
  const Json::Value v = parseJson(json);
  std::vector<std::vector<float>> out{decodeAttribute<JsonDocAccess>(&v, count)};
  for (bool uniform : {false, true}) {
    const std::string bytes = encodeDocument(v, uniform);
    PBufStream s;
    // The stream is given a pointer into this string, so the string has to stay alive and
    // unchanged until the tree has been parsed and decoded at the end of the loop body.
    std::string copy = bytes;
    s.setBuffer(copy.data(), static_cast<int64_t>(copy.size()));
    s.Open();
    JsonValueTree tree;
    EXPECT_TRUE(tree.parse(&s));
    out.push_back(decodeAttribute<BinaryDocAccess>(tree.root(), count));
  }
  return out;
}

} // namespace

TEST(GeoJsonDecoding, PagedValuesWithPackingAndConstantPages) {
  // 10 elements of 3, page size 4, page 1 constant: 12 + 3 + 6 = 21 reals.
  std::string raw;
  // Each stored real equals its own position in the raw data, so a decoded value shows directly
  // where it was read from.
  for (int i = 0; i < 21; ++i)
    raw += (i ? "," : "") + std::to_string(i);
  const std::string attr = R"([["name","P"],["size",3,"storage","fpreal32","values",["size",3,"pagesize",4,)"
                           R"("packing",[3],"constantpageflags",[[0,1,0]],"rawpagedata",[)" + raw + "]]]]";
  // Page 0 takes reals 0 to 11, constant page 1 takes 12 to 14 and page 2 takes 15 to 20 for its
  // two elements. Element 3 therefore ends with 11, elements 4 to 7 all start with 12 and element
  // 9 ends with 20.
  for (const auto &data : decodeBoth(attr, 10)) {
    ASSERT_EQ(data.size(), 30u);
    EXPECT_EQ(data[3 * 3 + 2], 11.0f);  // page 0, last element
    for (int e = 4; e < 8; ++e)         // page 1: one stored tuple
      EXPECT_EQ(data[static_cast<size_t>(3 * e)], 12.0f);
    EXPECT_EQ(data[3 * 9 + 2], 20.0f);  // page 2, last element
  }
  // Packing [2,1], no constant pages: per page the pairs, then the singles.
  const std::string packed = R"([["name","x"],["size",3,"storage","fpreal32","values",["pagesize",2,"packing",[2,1],)"
                             R"("rawpagedata",[1,2,3,4,5,6,7,8,9,10,11,12]]]])";
  // Page 0 stores the pairs (1,2) and (3,4), then the singles 5 and 6, which gives the elements 1
  // 2 5 and 3 4 6. Page 1 repeats the pattern from 7 on.
  for (const auto &data : decodeBoth(packed, 4))
    EXPECT_EQ(data, (std::vector<float>{1, 2, 5, 3, 4, 6, 7, 8, 11, 9, 10, 12}));
}

TEST(GeoJsonDecoding, HostileLayoutsAreRejected) {
  // All cases decode one element of size 3. The packing entries must add up to 3 and none may be
  // negative, so [-1,4] is refused although its sum fits. In the last case the third component
  // array is empty and has no value for the element.
  struct Case {
    const char *values;
    const char *expected;
  } cases[] = {
      {R"("pagesize",0,"rawpagedata",[1,2,3])", "invalid page size"},
      {R"("pagesize",1,"packing",[2,2],"rawpagedata",[1,2,3])", "invalid packing"},
      {R"("pagesize",1,"packing",[4],"rawpagedata",[1,2,3])", "invalid packing"},
      {R"("pagesize",1,"packing",[-1,4],"rawpagedata",[1,2,3])", "invalid packing"},
      {R"("pagesize",1,"rawpagedata",[1,2])", "fewer paged values"},
      {R"("arrays",[[1],[2],[]])", "fewer values than elements"},
  };
  for (const Case &c : cases) {
    const Json::Value v = parseJson(std::string(R"([["name","a"],["size",3,"storage","fpreal32","values",[)") +
                                    c.values + "]]]");
    GADetail::GAAttribute<JsonDocAccess> a;
    try {
      a.decode(&v, GADetail::OwnerPoint, 1);
      // Reached only when decode() did not throw. The exception is caught by hand because its text
      // is checked as well.
      ADD_FAILURE() << c.expected;
    } catch (const FileFormatError &e) {
      EXPECT_THAT(e.what(), HasSubstr(c.expected));
    }
  }
}

TEST(GeoJsonDecoding, EmptyTuplesAndSubVectorsReadAsTheyAreStored) {
  // A sub-vector of no component reads nothing; a tuple size of 0 decodes
  // to no values; a tuple shorter than the tuple size reads 0 past its end.
  struct Case {
    const char *size;
    const char *values;
    std::vector<float> expected;
  } cases[] = {
      {"3", R"("pagesize",1,"packing",[0,3],"rawpagedata",[4,5,6])", {4, 5, 6}},
      {"3", R"("tuples",[[7]])", {7, 0, 0}},
      {"0", R"("pagesize",1,"rawpagedata",[])", {}},
      {"0", R"("arrays",[])", {}},
  };
  for (const Case &c : cases)
    for (const auto &data : decodeBoth(std::string(R"([["name","a"],["size",)") + c.size +
                                           R"(,"storage","fpreal32","values",[)" + c.values + "]]]",
                                       1))
      EXPECT_EQ(data, c.expected) << c.values;
}

TEST(GeoJsonDecoding, LookupPathAndGroupMembership) {
  const Json::Value list = parseJson(R"(["name","P","options",{"type":{"type":"string","value":"hpoint"}}])");
  using GADetail::lookupPath;
  // In a path, > finds a string in a list and steps to the item after it, and : steps into a map
  // by key.
  EXPECT_STREQ(JsonDocAccess::text(lookupPath<JsonDocAccess>(&list, ">options:type:value.")), "hpoint");
  EXPECT_STREQ(JsonDocAccess::text(lookupPath<JsonDocAccess>(&list, ">name.")), "P");
  // The search does not tell names from values: "P" is the value of "name" here, yet the item
  // after it is returned.
  EXPECT_STREQ(JsonDocAccess::text(lookupPath<JsonDocAccess>(&list, ">P.")), "options");
  EXPECT_EQ(lookupPath<JsonDocAccess>(&list, ">options:type:missing."), nullptr);
  const Json::Value last = parseJson(R"(["a",1,"b"])");
  // "b" is found but is the last item, so there is nothing after it to return.
  EXPECT_EQ(lookupPath<JsonDocAccess>(&last, ">b."), nullptr);
  EXPECT_EQ(lookupPath<JsonDocAccess>(&last, "#7."), nullptr);

  // Each selection is expanded to one flag for each of 7 elements. Runs are pairs of count and
  // value: [3,0,2,1] gives three 0 and two 1, and elements past the runs stay 0. A negative count
  // adds no members. The "i8" list has one value per element, and any nonzero value, such as 5,
  // becomes 1. An ordered list holds element numbers: the repeated 2 counts once, while 99 and -1
  // are outside 0 to 6 and are ignored.
  struct Case {
    const char *selection;
    bool ordered;
    std::vector<uint8_t> members;
  } cases[] = {
      {R"(["boolRLE",[3,0,2,1]])", false, {0, 0, 0, 1, 1, 0, 0}},
      {R"(["boolRLE",[2,1,-5,0,4,0]])", false, {1, 1, 0, 0, 0, 0, 0}},
      {R"(["i8",[0,1,0,5]])", false, {0, 1, 0, 1, 0, 0, 0}},
      {R"([6,2,2,99,-1])", true, {0, 0, 1, 0, 0, 0, 1}},
  };
  for (const Case &c : cases) {
    const Json::Value sel = parseJson(c.selection);
    GADetail::GAGroup<JsonDocAccess> g;
    g.selection = &sel;
    g.ordered = c.ordered;
    EXPECT_EQ(g.membership(7), c.members) << c.selection;
  }
}

TEST(GeoJsonStructuredReaders, VoxelsPerGroupWithParticlesAndPreview) {
  for (Form form : kForms) {
    SCOPED_TRACE(formName(form));
    Loaded l = load(form, kQuadAndTriangle, 2);
    ASSERT_FALSE(l.error) << text(l.error);
    l.with([](auto &r) {
      // Three shader entries (two groups and the default), particles, preview.
      ASSERT_EQ(r.getNumVoxels(), 5);
      EXPECT_EQ(r.getVoxelFlags(3), 16u);
      EXPECT_EQ(r.getVoxelFlags(4), 2u);
      EXPECT_EQ(r.getVoxel(1, nullptr), nullptr); // the point group owns no face
      // Voxel 1 is left out because it is null, as checked above. Each voxel that was obtained is
      // handed back to the reader that made it.
      for (int i : {0, 2, 3, 4}) {
        ZnUtils::MeshVoxel *v = r.getVoxel(i, nullptr);
        ASSERT_NE(v, nullptr) << i;
        r.releaseVoxel(v, nullptr);
      }
    });
  }
}

TEST(GeoJsonDecoding, ConstantPagesCannotOutgrowTheBudget) {
  // One constant page of 10^8 elements from three stored reals.
  const Json::Value v = parseJson(R"([["name","P"],["size",3,"storage","fpreal32","values",)"
                                  R"(["pagesize",100000000,"constantpageflags",[[1]],"rawpagedata",[1,2,3]]]])");
  GADetail::GAAttribute<JsonDocAccess> a;
  // The page would expand to 3 * 10^8 reals, more than the base budget allows, so decode() must
  // throw although the file stores just three.
  uint64_t budget = GADetail::kBaseRealBudget;
  EXPECT_THROW(a.decode(&v, GADetail::OwnerPoint, 100000000, &budget), FileFormatError);
  uint64_t enough = 300000000;
  GADetail::GAAttribute<JsonDocAccess> small;
  // The page size is far larger than the 1000 elements asked for, so the page is cut to that
  // count. 1000 * 3 = 3000 reals are taken from the budget, which decode() lowers through the
  // pointer.
  EXPECT_TRUE(small.decode(&v, GADetail::OwnerPoint, 1000, &enough));
  // Index 2997 is the first component of the last element, 999 * 3, which shows that the constant
  // tuple was repeated to the end.
  EXPECT_EQ(small.data[2997], 1.0f);
  EXPECT_EQ(enough, 300000000u - 3000u);
}

TEST(GeoJsonStructuredReaders, APointThatIsNoPlaceDropsItsTrianglesAndParticle) {
  // Point 3 (beyond a float) is used by the two last triangles and is the
  // second particle: what is aligned with them goes with them.
  const std::string doc = replaced(kQuadAndTriangle, "[0,2,0,0.5]", "[0,1e39,0,0.5]");
  for (Form form : kForms) {
    SCOPED_TRACE(formName(form));
    Loaded l = load(form, doc, 1);
    ASSERT_FALSE(l.error) << text(l.error);
    l.with([](auto &r) {
      // The point itself stays in the vertex list, so the indices of the remaining triangle keep
      // their meaning.
      EXPECT_EQ(r.vertices.size(), 4u);
      EXPECT_THAT(tris(r.faces), ElementsAre(ElementsAre(0, 2, 1)));
      EXPECT_THAT(tris(r.mapFaces), ElementsAre(ElementsAre(0, 2, 1)));
      EXPECT_EQ(tris(r.colorFaces), tris(r.faces));
      EXPECT_EQ(r.materialIds, (std::vector<int>{2}));
      EXPECT_THAT(vecs(r.particles.positions), ElementsAre(ElementsAre(1, 0, 0)));
      EXPECT_THAT(vecs(r.particles.velocities), ElementsAre(ElementsAre(0, 0, 0)));
      EXPECT_EQ(r.particles.ids, (std::vector<int>{1}));
      float box[6];
      // The box is the three minimums and then the three maximums. The remaining points span 0 to
      // 1 in x and y; the particle at (1,0,0) with size 1 widens that to 0 to 2 in x and -1 to 1
      // in y and z.
      r.getVoxelBBox(box, 0);
      EXPECT_THAT(std::vector<float>(box, box + 6), ElementsAre(0, -1, -1, 2, 1, 1)); // the finite points and the particle's sphere
    });
  }
}
