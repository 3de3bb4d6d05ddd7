#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "TestMeshes.h"
#include "tessaconv/InputKind.h"

TEST(InputKind, NamesAndFirstBytesDecide) {
  TcTest::TempDir dir;
  struct Case {
    const char *name;
    const char *content; // null: no file
    size_t size;
    int32_t kind;
  } cases[] = {
      {"scene.GEO", "\n  [1,2]", 7, kKindJsonGeo},
      {"empty.geo", "", 0, kKindGeo},
      {"blank.geo", " \t\r\n", 4, kKindGeo},
      {"classic.geo", "PGEOMETRY V5", 12, kKindGeo},
      {"missing.geo", nullptr, 0, kKindGeo},
      {"json.bgeo",
       "\x7f"
       "bJSN",
       5, kKindJsonBGeo},
      {"json2.bgeo",
       "\x7f"
       "NSJb",
       5, kKindJsonBGeo},
      {"other.bgeo",
       "\x7f"
       "Bgeo",
       5, kKindBGeo},
      {"short.bgeo",
       "\x7f"
       "bJ",
       3, kKindBGeo},
      {"x.hclassic", nullptr, 0, kKindGeo},
      {"x.bhclassic", nullptr, 0, kKindBGeo},
      {"MESH.ZNMESH", nullptr, 0, kKindMeshFile},
      {"a.Abc", nullptr, 0, kKindMeshFile},
      {"abc", nullptr, 0, kKindUnknown},
      {"m.obj", nullptr, 0, kKindObj},
      {"f.bin", nullptr, 0, kKindFluidBin},
      {"e.emp", nullptr, 0, kKindEmp},
      {"p.prt", nullptr, 0, kKindPrt},
      {"p.PLY", nullptr, 0, kKindPly},
      {"s.znscene", nullptr, 0, kKindZnscene},
      {"notes.txt", nullptr, 0, kKindUnknown},
  };
  for (const Case &c : cases) {
    const std::string path = dir.file(c.name);
    if (c.content) {
      std::ofstream out(path, std::ios::binary);
      out.write(c.content, static_cast<std::streamsize>(c.size));
    }
    EXPECT_EQ(getInputFileKind(path.c_str()), c.kind) << c.name;
  }
  EXPECT_EQ(getInputFileKind("abc"), kKindUnknown);
}
