#pragma once
// The option table: one row per command-line option with its name, the
// argument shown in the usage text, its usage section and description, and
// the handler that reads it into ConversionOptions. The parser and the
// usage text both read this table.

#include <cstddef>
#include <cstdint>

#include "tessaconv/ConversionOptions.h"

/// The arguments being read, for the handlers. A handler that fails prints
/// its message and sets status to -1.
class OptionReader {
public:
  /// Messages of one value option: value missing, value not converting, out of range.
  struct ValueMessages {
    const char *missing;
    const char *noConvert;
    const char *range;
  };

  OptionReader(int argc, char **argv, ConversionOptions &o) : options(o), argc_(argc), argv_(argv) {}

  /// The next argument, or null after failing with `missing`.
  const char *value(const char *missing);
  void fail(const char *message);
  /// The next argument as an integer or a number, checked by `valid` (null:
  /// any), into field.
  void intValue(const ValueMessages &m, int32_t &field, bool (*valid)(int32_t));
  void floatValue(const ValueMessages &m, float &field, bool (*valid)(float));
  /// The axis flips exclude each other: a second one warns and wins.
  void setAxisFlip(int32_t flip);

  /// The argument at the cursor, null past the end.
  const char *current() const { return index_ < argc_ ? argv_[index_] : nullptr; }
  void next() { ++index_; }

  ConversionOptions &options;
  int status = 0;

private:
  int argc_;
  char **argv_;
  int index_ = 1;
};

enum class OptionSection { Options, Alembic, Znscene, Generic };

struct OptionDesc {
  const char *name;        ///< with its dash
  const char *argument;    ///< after the name in the usage text ("<level>"), or ""
  OptionSection section;
  const char *description; ///< usage text; '\n' forces a line break
  bool exactCase;          ///< the name must match with its case
  void (*apply)(OptionReader &reader);
};

/// All rows, in usage order; count in *count.
const OptionDesc *optionTable(size_t *count);
/// The row whose name is arg (without regard to case unless exactCase).
const OptionDesc *findOption(const char *arg);
