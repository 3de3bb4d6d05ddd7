#pragma once
// The reader table: one constant row per input kind, with the file-name
// extensions it answers to, a side-effect-free sniff of the first bytes and
// the constructor of its mesh source. Kinds are found by extension; where
// several rows share one (.geo, .bgeo), the first row whose sniff accepts
// the file's first bytes wins, and the last such row is the fallback.

#include <cstddef>
#include <cstdint>

#include "tessaconv/ConversionOptions.h"
#include "znutils/core/ErrorCode.h"

namespace ZnUtils {
class MeshInterface;
}

/// True when the first bytes of a file fit the kind.
using ReaderSniffFn = bool (*)(const uint8_t *head, size_t size);
/// Makes and initialises the source of the options' input. Stores it in
/// `reader` whenever one was made, also when its initialisation failed (the
/// caller destroys it). An error with an empty message is reported as
/// "File format not supported".
using ReaderCreateFn = ZnUtils::ErrorCode (*)(ConversionOptions &options, ZnUtils::MeshInterface *&reader);

struct ReaderKindDesc {
  int32_t kind;             ///< InputKind
  const char *extensions;   ///< each with its dot, separated by '|', compared without case
  ReaderSniffFn sniff;      ///< null: any bytes fit
  ReaderCreateFn create;    ///< null: the kind has no reader (nothing to convert)
};

/// Bytes of a file the sniffs look at (past a longer run of leading blanks,
/// see getInputFileKind).
inline constexpr size_t kSniffBytes = 4096;

/// All rows, in lookup order; count in *count.
const ReaderKindDesc *readerKinds(size_t *count);
/// Row of a kind; null for a kind without one.
const ReaderKindDesc *findReaderKind(int32_t kind);
