#include "tessaconv/InputKind.h"

#include <cstdio>
#include <cstring>

#include "znutils/core/platform/System.h"

namespace {

bool hasSuffix(const char *name, size_t n, const char *suffix) {
  const size_t s = std::strlen(suffix);
  return n >= s && ZnUtils::Platform::compareNoCase(name + n - s, suffix) == 0;
}

bool isBlank(int c) { return c == ' ' || (c >= 9 && c <= 13); }

int32_t geoKind(const char *fileName) {
  std::FILE *f = std::fopen(fileName, "rb");
  if (!f)
    return kKindGeo;
  int c;
  while ((c = std::fgetc(f)) != EOF && isBlank(c)) {
  }
  std::fclose(f);
  return c == '[' ? kKindJsonGeo : kKindGeo;
}

int32_t bgeoKind(const char *fileName) {
  std::FILE *f = std::fopen(fileName, "rb");
  if (!f)
    return kKindBGeo;
  unsigned char b[5] = {};
  const size_t got = std::fread(b, 1, 5, f);
  std::fclose(f);
  if (got < 5 || b[0] != 0x7F)
    return kKindBGeo;
  const uint32_t v = uint32_t(b[1]) | uint32_t(b[2]) << 8 | uint32_t(b[3]) << 16 | uint32_t(b[4]) << 24;
  return (v == 0x624A534Eu || v == 0x4E534A62u) ? kKindJsonBGeo : kKindBGeo;
}

} // namespace

int32_t getInputFileKind(const char *fileName) {
  if (!fileName)
    return kKindUnknown;
  const size_t n = std::strlen(fileName);
  if (hasSuffix(fileName, n, ".geo"))
    return geoKind(fileName);
  if (hasSuffix(fileName, n, ".hclassic"))
    return kKindGeo;
  if (hasSuffix(fileName, n, ".bhclassic"))
    return kKindBGeo;
  if (hasSuffix(fileName, n, ".bgeo"))
    return bgeoKind(fileName);
  struct Suffix {
    const char *text;
    int32_t kind;
  };
  static const Suffix kSuffixes[] = {{".abc", kKindMeshFile}, {".znmesh", kKindMeshFile}, {".obj", kKindObj},
                                     {".bin", kKindFluidBin}, {".emp", kKindEmp},         {".prt", kKindPrt},
                                     {".ply", kKindPly},      {".znscene", kKindZnscene}};
  for (const Suffix &s : kSuffixes)
    if (hasSuffix(fileName, n, s.text))
      return s.kind;
  return kKindUnknown;
}
