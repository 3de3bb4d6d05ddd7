/*
 * Reads the material order from a .mtl file and merges several inputs into one output. For a
 * merge, each name is checked, its kind found and a reader made; the readers are then presented as
 * one source to the ordinary conversion. Both functions work through the shared options: one fills
 * materialOrder, the other sets inputFile to each name in turn.
 */
#include "tessaconv/MergeFiles.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "tessaconv/ConvertInput.h"
#include "tessaconv/InputKind.h"
#include "tessaconv/MeshReaderFactory.h"
#include "znutils/core/ProgressCallback.h"
#include "znutils/core/FileList.h"
#include "znutils/core/PBufferedStream.h"
#include "znutils/core/PFileStream.h"
#include "znutils/core/Paths.h"
#include "znutils/meshfile/MeshInterface.h"

using ZnUtils::ErrorCode;

namespace {

constexpr uint32_t kMtlBufferSize = 0x100000;
// Tied to the width in addMaterial's scan format; the name buffer there has one more byte for the
// terminator.
constexpr size_t kMaxLineLength = 1023;

void addMaterial(ConversionOptions &options, const std::string &line) {
  char name[kMaxLineLength + 1] = {};
  if (std::sscanf(line.c_str(), "newmtl %1023s", name) != 1 || !name[0])
    return;
  // The first mention of a name fixes its number, counted from 0; repeats change nothing.
  if (!options.materialOrder.contains(name))
    options.materialOrder.findOrInsert(name, static_cast<int32_t>(options.materialOrder.getCount()));
}

} // namespace

ErrorCode readMtlMaterialOrder(ConversionOptions &options, ZnUtils::CharString &mtlPath) {
  const char *input = options.inputFile ? options.inputFile : "";
  if (options.mergeFiles) {
    const ZnUtils::CharString folder = ZnUtils::getFileDirectory(input);
    std::string pattern = folder.empty() ? std::string("*.mtl") : std::string(folder.c_str()) + "\\*.mtl";
    // Set before the search so that the caller has the pattern if nothing is found.
    mtlPath = pattern.c_str();
    ZnUtils::FileList list(pattern.c_str());
    if (list.isEmpty())
      return ErrorCode(nullptr, -2, "No .mtl file was found in the directory with files to merge.");
    mtlPath = list.getFile(0);
  } else {
    std::string path = input;
    // Swaps the last three characters, so "house.obj" becomes "house.mtl"; a name shorter than
    // three is replaced whole.
    path.replace(path.size() >= 3 ? path.size() - 3 : 0, 3, "mtl");
    mtlPath = path.c_str();
  }

  if (ErrorCode err = checkRegularInput(mtlPath.c_str())) // a FIFO would block the open
    return err;
  ZnUtils::PFileStream file;
  if (ErrorCode err =
          file.OpenFile(mtlPath.c_str(), ZnUtils::PFileStream::kGenericRead, ZnUtils::PFileStream::kShareRead, 0))
    return ErrorCode::chain(err, nullptr, -2, "File \"%s\" wasn't found.", mtlPath.c_str());
  ZnUtils::PBufferedStream stream(ZnUtils::PBufferedStream::kModeRead, &file, kMtlBufferSize);

  std::string line;
  // Kept outside the read loop, so a CR LF pair split between two chunks still counts as one line
  // end.
  bool afterCarriageReturn = false;
  char chunk[65536];
  for (;;) {
    int32_t got = 0;
    if (stream.Read(chunk, sizeof chunk, &got) || got <= 0)
      break;
    for (int32_t i = 0; i < got; ++i) {
      const char c = chunk[i];
      if (c == '\n' && afterCarriageReturn) { // the LF of a CR LF pair
        afterCarriageReturn = false;
        continue;
      }
      afterCarriageReturn = c == '\r';
      if (c == '\n' || c == '\r') {
        addMaterial(options, line);
        line.clear();
      } else if (line.size() < kMaxLineLength) {
        // Characters past the limit are dropped, but the line still runs to its real end.
        line += c;
      }
    }
  }
  // The last line may lack a line end.
  if (!line.empty())
    addMaterial(options, line);
  (void)stream.Close(); // closes the file too
  return {};
}

ErrorCode mergeFiles(ConversionOptions &options, const char *const *names, int32_t count) {
  if (!names || count == 0)
    return ErrorCode(nullptr, -2, "No input files specified.");
  if (count == 1)
    return ErrorCode(nullptr, -2, "Only one input file specified. Specify at least two files to merge.");
  if (!options.outputFile)
    return ErrorCode(nullptr, -2, "No output file specified.");

  ZnUtils::Table<ZnUtils::MeshInterface *> readers(100);
  // Declared after the table, so it runs before the table is destroyed, on every way out including
  // errors and exceptions.
  struct Owner { // the readers belong to the merge
    ZnUtils::Table<ZnUtils::MeshInterface *> &list;
    ~Owner() {
      for (ZnUtils::MeshInterface *r : list)
        delete r;
    }
  } owner{readers};

  for (int32_t i = 0; i < count; ++i) {
    options.inputFile = names[i];
    if (ErrorCode err = checkRegularInput(names[i]))
      return err;
    ZnUtils::MeshInterface *reader = nullptr;
    ErrorCode err = createMeshReader(options, getInputFileKind(names[i]), reader);
    // Takes the reader before the error test, so one handed back along with an error is still
    // freed.
    std::unique_ptr<ZnUtils::MeshInterface> made(reader);
    if (err)
      return err;
    if (!reader) {
      // An input without a reader (a .mtl beside its .obj files, say) is
      // passed over rather than ending the merge with the inputs after it.
      if (options.progress)
        options.progress->warning("Skipping \"%s\": no reader for this file kind", names[i]);
      continue;
    }
    // Appending may throw, so ownership is given up only once the table holds the pointer.
    readers.appendOrThrow(made.get());
    made.release(); // the table owns it now
  }
  if (readers.count == 0)
    return ErrorCode(nullptr, -2, "None of the input files can be read.");
  // Declared last and so destroyed first, while the readers it borrows still exist.
  std::unique_ptr<ZnUtils::MeshInterface> merged(createMergeSource(readers, options));
  return convertInput(options, merged.get(), kKindMerged);
}
