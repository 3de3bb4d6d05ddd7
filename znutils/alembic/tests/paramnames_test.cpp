// Which parameters of a mesh become UV sets, vector and scalar parameters,
// material paths and string parameters, as its voxel lists them when it is
// made: a table over meshes written in the test.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestArchiveWriter.h"
#include "znutils/alembic/AlembicMeshFile.h"
#include "znutils/alembic/AlembicVoxel.h"

using namespace ZnAbcTest;

namespace {

using Names = std::vector<std::string>;

// Property codes of the archive: uint8 1, int32 6, float16 9, float32 10,
// float64 11.
const std::vector<float> kQuad = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};

/// A float parameter (or schema property) with four values of the extent.
PropSpec param(const std::string &name, uint8_t pod, uint8_t extent, const std::string &md = "") {
  const size_t bytes = (pod == 11 ? 8 : pod == 6 || pod == 10 ? 4 : pod == 9 ? 2 : 1) * extent * 4;
  return arrayProp(name, pod, extent, {Bytes(bytes, 0)}, md);
}

/// A string parameter; several samples are one second apart.
PropSpec strings(const std::string &name, std::vector<std::vector<std::string>> samples) {
  const uint32_t timeSampling = samples.size() > 1 ? 1 : 0;
  return stringArrayProp(name, std::move(samples), "", timeSampling);
}

struct Case {
  const char *what;
  std::vector<PropSpec> schema;    // beside P, the faces and the bounds
  std::vector<PropSpec> arbParams; // in ".arbGeomParams"; none: no compound
  Names uvSets, vectors, scalars;
};

struct Listed {
  Names uvSets, vectors, scalars, materialPaths, stringNames;
  std::vector<Names> stringValues;
};

/// The lists of the first voxel of an archive with one such mesh.
Listed listsOf(std::vector<PropSpec> schema, std::vector<PropSpec> arbParams) {
  if (!arbParams.empty())
    schema.push_back(compoundProp(".arbGeomParams", std::move(arbParams)));
  ArchivePlan plan;
  TimeSamplingSpec ts;
  ts.maxSamples = 2;
  ts.timePerCycle = 1.0;
  plan.timeSamplings.push_back(ts);
  plan.top.name = "ABC";
  plan.top.children = {polyMeshObject("quad", {kQuad}, {4}, {0, 1, 2, 3}, std::move(schema))};
  ZnUtils::AlembicMeshFile file;
  ZnUtils::ErrorCode error = file.initMemory(writeArchive(plan), "names.abc");
  EXPECT_FALSE(error) << error.getText().c_str();
  if (error || file.voxels.empty())
    return {};
  const ZnUtils::AlembicVoxel &v = *file.voxels[0];
  return {v.uvSetNames, v.vectorParamNames, v.scalarParamNames, v.materialPaths, v.stringParamNames,
          v.stringParamValues};
}

} // namespace

TEST(AlembicParamNames, UvSetsVectorsAndScalars) {
  const Case cases[] = {
      {"schema uv before a parameter uv set, whatever their byte order",
       {param("uv", 10, 2, "geoScope=fvr;interpretation=vector")}, {param("st", 10, 2)}, {"uv", "st"}, {}, {}},
      {"schema uv names sorted; u alone is none",
       {param("uvB", 10, 2), param("uvA", 10, 2), param("u", 10, 2)}, {}, {"uvA", "uvB"}, {}, {}},
      {"parameter uv sets keep their order",
       {}, {param("zz", 10, 2), param("aa", 11, 2)}, {"zz", "aa"}, {}, {}},
      {"float32 extent 3 is a vector, int32 extent 2 a scalar, float64 extent 2 a uv set",
       {}, {param("c3", 10, 3), param("i2", 6, 2), param("d2", 11, 2)}, {"d2"}, {"c3"}, {"i2"}},
      {"extent 4 of float16 and uint8 are vectors, float64 extent 4 a scalar",
       {}, {param("h4", 9, 4), param("b4", 1, 4), param("d4", 11, 4)}, {}, {"h4", "b4"}, {"d4"}},
      {"arrayExtent metadata makes a vector of extent 1",
       {}, {param("e3", 10, 1, "arrayExtent=3"), param("e1", 10, 1, "arrayExtent=1"),
            param("e9", 10, 1, "arrayExtent=9")},
       {}, {"e3"}, {"e1", "e9"}},
      {"velocities add velocity last",
       {param(".velocities", 10, 3, "interpretation=vector")}, {param("c3", 10, 3)}, {}, {"c3", "velocity"}, {}},
      {"velocities without parameters", {param(".velocities", 10, 3, "interpretation=vector")}, {}, {},
       {"velocity"}, {}},
      {"strings are none of these", {}, {strings("label", {{"a"}})}, {}, {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const Listed got = listsOf(c.schema, c.arbParams);
    EXPECT_EQ(got.uvSets, c.uvSets);
    EXPECT_EQ(got.vectors, c.vectors);
    EXPECT_EQ(got.scalars, c.scalars);
  }
}

// Material paths and string parameters are read at time 0, whatever frame
// the voxel is for; a parameter without values is left out.
TEST(AlembicParamNames, MaterialPathsAndStringsAtTimeZero) {
  const Listed got = listsOf({}, {strings("shop_materialpath", {{"/mat/a", "/mat/b"}, {"/mat/late"}}),
                                  strings("empty", {{}}), strings("label", {{"x", "y"}})});
  EXPECT_EQ(got.materialPaths, (Names{"/mat/a", "/mat/b"}));
  EXPECT_EQ(got.stringNames, (Names{"shop_materialpath", "label"}));
  EXPECT_EQ(got.stringValues, (std::vector<Names>{{"/mat/a", "/mat/b"}, {"x", "y"}}));

  const Listed none = listsOf({}, {strings("shop_materialpath", {{}})});
  EXPECT_TRUE(none.materialPaths.empty());
  EXPECT_TRUE(none.stringNames.empty());
}
