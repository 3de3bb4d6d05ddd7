#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "TestMeshes.h"
#include "tessaconv/InputKind.h"
#include "tessaconv/ReaderTable.h"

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

TEST(ReaderTable, EachSniffAcceptsItsOwnSignatureOnly) {
  struct Signature {
    int32_t kind;
    std::string head;
  };
  const std::vector<Signature> signatures = {
      {kKindMeshFile, std::string("znmesh\0\1", 8)},
      {kKindJsonGeo, " \n[\"fileversion\""},
      {kKindGeo, "PGEOMETRY V5\n"},
      {kKindJsonBGeo, "\x7FNSJb\x01"},
      {kKindBGeo, "Bgeo\0\0\0\5"},
      {kKindPly, "ply\nformat ascii 1.0\n"},
      {kKindPrt, std::string("\xC0PRT\r\n\x1A\n", 8)},
      {kKindFluidBin, "\xDA\xDA\xDA\xDA\x0B\0\0\0"},
  };
  size_t count = 0;
  const ReaderKindDesc *rows = readerKinds(&count);
  for (size_t i = 0; i < count; ++i) {
    if (!rows[i].sniff)
      continue;
    for (const Signature &s : signatures) {
      const auto *head = reinterpret_cast<const uint8_t *>(s.head.data());
      // OBJ has no signature: it takes any text, so only binary heads are foreign.
      if (rows[i].kind == kKindObj)
        continue;
      EXPECT_EQ(rows[i].sniff(head, s.head.size()), s.kind == rows[i].kind)
          << rows[i].extensions << " on the head of kind " << s.kind;
      EXPECT_FALSE(rows[i].sniff(head, 0)) << rows[i].extensions << " on no bytes";
    }
  }
  const ReaderKindDesc *obj = findReaderKind(kKindObj);
  ASSERT_NE(obj, nullptr);
  EXPECT_TRUE(obj->sniff(reinterpret_cast<const uint8_t *>("v 0 0 0\n"), 8));
  EXPECT_FALSE(obj->sniff(reinterpret_cast<const uint8_t *>("v\0"), 2));
  EXPECT_EQ(findReaderKind(kKindMerged), nullptr);
}
