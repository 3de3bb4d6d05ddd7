#pragma once
// Pieces of OBJ text parsing shared by the line-by-line reading and the
// parallel reading of plain blocks: the number scanner, the axis flip of
// a vertex, and the parser of a run of plain lines.
//
// A run is parsed in parallel only when it holds nothing but blank lines,
// comments, "v x y z" positions, "f a b c ..." faces of positive vertex
// indices without slashes, and lines the reader ignores (g, o, mtllib ...).
// Any other line, and any line the line-by-line reading would refuse or
// treat specially (a position that is not a finite number included),
// declines the run, which is then read line by line, so
// both give the same arrays and the same errors.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "znutils/core/VectorTypes.h"
#include "znutils/readers/FileFormatTypes.h"

namespace ZnUtils {

/// Scans up to n reals ("%f" each, blanks between) from s; returns how many.
/// Plain decimals are converted in place (correctly rounded, as strtof
/// does); any other form (hex, inf, nan, out of range) goes to strtof.
int scanObjReals(std::string_view s, float *out, int n);

/// x y z as the axis flip of the reader places them (0: as read, 2: z up
/// with y negated, other: y and z swapped).
inline Vector objAxisFlipped(const float *v, int axisFlip) {
  if (axisFlip == 2)
    return Vector{v[0], v[2], -v[1]};
  if (axisFlip != 0)
    return Vector{v[0], v[2], v[1]};
  return Vector{v[0], v[1], v[2]};
}

/// True when the three coordinates are finite numbers.
inline bool objFinite(const Vector &p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

/// What a run of plain lines holds.
struct ObjPlainLines {
  std::vector<Vector> positions;   ///< scaled and flipped
  std::vector<FaceIndices> faces;  ///< fanned, 0-based
  int64_t lines = 0;
  /// The largest of (vertex index - positions of the run before its face):
  /// every face is valid when this is below the positions before the run.
  int64_t need = -1;
  bool declined = false;
};

/// Parses the lines of text[0, size), which ends with a line end (LF, or a
/// CR with the byte after it) and starts at a line start. Sets `declined`
/// when the run is not plain.
void parseObjPlainLines(const char *text, size_t size, float scale, int axisFlip, bool swapWinding,
                        ObjPlainLines &out);

} // namespace ZnUtils
