#pragma once
// Builds the pieces of one cut voxel on the worker pool and writes them in
// piece order: a worker builds (and deflates) the next piece not yet taken,
// at most `window` pieces ahead of the one written next, and whichever worker
// finishes the next piece in order writes every piece that is ready. Without
// a pool everything runs on the calling thread, piece after piece.

#include <functional>

namespace ZnUtils {

class MeshVoxel;
class ProgressCallback;
class ThreadManager;

struct PieceSteps {
  /// Builds piece j into the voxel of `slot` (below the window) or its own
  /// and returns it; null when out of memory. May run on any worker.
  std::function<MeshVoxel *(int j, int slot)> build;
  /// Writes piece j and frees its data; called in piece order, one at a time.
  std::function<void(int j, MeshVoxel &piece)> write;
};

/// Runs the pieces 0..count-1. Progress: written pieces; an abort stops the
/// writing after the current piece. Returns the index of the first piece that
/// could not be built, or -1. Running out of memory while writing throws
/// std::bad_alloc on the calling thread once the workers are done.
int runPieces(ThreadManager *pool, int threads, int count, int window, const PieceSteps &steps,
              ProgressCallback *progress);

} // namespace ZnUtils
