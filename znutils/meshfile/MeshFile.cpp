/*
 * Chooses the mesh file class from a name's extension, keeping the Alembic maker in one
 * process-wide atomic slot, and reduces a list of names to the single-name init of the concrete
 * class.
 */
#include "znutils/meshfile/MeshFile.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <new>

#include "znutils/meshfile/DefMeshFile.h"
#include "znutils/meshfile/UnavailableMeshFile.h"

namespace ZnUtils {

namespace {
std::atomic<MeshFileFactory> alembicFactory{nullptr};

bool hasAbcExtension(const char *name) {
  const char *dot = std::strrchr(name, '.');
  if (!dot)
    return false;
  const char *ext = dot + 1;
  // Exactly three characters must follow the last dot, so "a.ABC" passes while "a.abcd" and
  // "a.abc.gz" do not.
  size_t n = std::strlen(ext);
  if (n > 15)
    n = 15;
  return n == 3 && std::tolower(static_cast<unsigned char>(ext[0])) == 'a' &&
         std::tolower(static_cast<unsigned char>(ext[1])) == 'b' &&
         std::tolower(static_cast<unsigned char>(ext[2])) == 'c';
}
} // namespace

ErrorCode MeshFile::init(const Table<CharString> &fileNames, const char * /*objectPath*/) {
  if (fileNames.count <= 0)
    return ErrorCode("MeshFile::init()", -1, "No input file(s)!");
  return init(fileNames[0].c_str());
}

void registerAlembicMeshFileFactory(MeshFileFactory factory) { alembicFactory.store(factory); }

MeshFile *createMeshFile(const char *fileName) {
  if (!fileName || !*fileName)
    return nullptr;
  if (hasAbcExtension(fileName)) {
    // One load serves both the test and the call, so a concurrent registration cannot change the
    // pointer between them.
    if (MeshFileFactory make = alembicFactory.load())
      return make();
    return new (std::nothrow) UnavailableMeshFile("Alembic");
  }
  return new (std::nothrow) DefMeshFile;
}

} // namespace ZnUtils
