#pragma once
// Reads everything an archive holds: every object (instances followed),
// every property, every sample, and each object's schema sample at its
// first and last index. Used by the damaged-file tests and the fuzz target;
// throws ZnAbc::Exception at the first failure.

#include <cstddef>

#include "znutils/alembic/archive/IArchive.h"

namespace ZnAbcTest {

struct WalkStats {
  size_t objects = 0;
  size_t properties = 0;
  size_t samples = 0;
};

/// Bounded by maxObjects (and 50 properties per allowed object) so that
/// archives sharing groups cannot make it run long.
WalkStats readEverything(const ZnAbc::IArchive &archive, size_t maxObjects = 100000);

}  // namespace ZnAbcTest
