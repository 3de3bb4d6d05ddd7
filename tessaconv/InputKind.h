#pragma once
// Input kinds by file name (and, for .geo and .bgeo, by the first bytes).

#include <cstdint>

#include "znutils/core/ErrorCode.h"

enum InputKind : int32_t {
  kKindUnknown = 0,
  kKindMeshFile = 1, ///< .abc, .znmesh
  kKindBGeo = 2,     ///< .bhclassic, classic .bgeo
  kKindFluidBin = 3, ///< .bin
  kKindEmp = 4,      ///< .emp, no reader
  kKindGeo = 5,      ///< .hclassic, classic .geo
  kKindObj = 6,
  kKindPly = 7,
  kKindPrt = 8,
  kKindZnscene = 9,
  kKindJsonGeo = 10,  ///< .geo starting with '['
  kKindJsonBGeo = 11, ///< .bgeo with the binary-JSON signature
  kKindMerged = 99,   ///< a merge of several inputs
};

/// The kind of the reader-table row for the file's extension; where rows
/// share the extension, their sniffs of the first bytes decide.
int32_t getInputFileKind(const char *fileName);

/// An error for an existing input that is not a plain file (a FIFO or a
/// device would block or never end); checked before anything reads it.
ZnUtils::ErrorCode checkRegularInput(const char *fileName);
