// Fuzz target: opens arbitrary bytes as an Ogawa archive and reads
// everything: every object (instances followed), property and sample, and
// each geometry schema with its parameters. A reader error is the expected
// answer to bad bytes; a crash, hang, leak or sanitizer report is a fault.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ArchiveWalk.h"
#include "znutils/alembic/archive/Alembic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  try {
    ZnAbc::IArchive archive = ZnAbc::IArchive::fromMemory(std::vector<uint8_t>(data, data + size), "fuzz");
    ZnAbcTest::readEverything(archive, 2000);
  } catch (const ZnAbc::Exception &) {
  }
  return 0;
}
