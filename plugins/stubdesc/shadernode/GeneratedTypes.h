#ifndef STUBDESC_SHADERNODE_GENERATED_TYPES_H
#define STUBDESC_SHADERNODE_GENERATED_TYPES_H

// Types made by a rule over type sets rather than tabled one by one. A rule
// is a constexpr function that fills a `GeneratedTypes` with every type of
// its family (name, category set, rows); the result is a constant of static
// storage, so the rows are ready before any static initialiser runs:
//
//   constexpr auto kFamily = [] {
//     GeneratedTypes<2, 3> g;
//     for (Value v : {Value::Float, Value::Color3})
//       g.add({"ND_", "node", "_", typeName(v)}, CategorySet::Texture, ...);
//     return g.finish();
//   }();
//   constinit const TypeDesc ND_node_float = kFamily.type("ND_node_float", 0x12345678ull);
//
// The class ids stay in the committed table of the family's types, one line
// per type. Every check runs at compile time: a rule that makes other totals
// than its family's, a name made twice, and a table line naming no made type
// do not compile.

#include <cstddef>
#include <initializer_list>
#include <span>

#include "frame/ParamRow.h"
#include "frame/TypeDesc.h"
#include "shadernode/CategorySets.h"

namespace StubDesc::ShaderNode {

/// `kTypes` and `kRows` are the family's totals of types and declaration
/// calls.
template <size_t kTypes, size_t kRows, size_t kNameBytes = kTypes * 40> class GeneratedTypes {
public:
  /// One type, named by the concatenation of `nameParts`.
  constexpr void add(std::initializer_list<const char *> nameParts, CategorySet set,
                     std::initializer_list<ParamRow> rows) {
    add(nameParts, set, std::span<const ParamRow>(rows.begin(), rows.size()));
  }
  constexpr void add(std::initializer_list<const char *> nameParts, CategorySet set, std::span<const ParamRow> rows) {
    if (typeCount_ == kTypes || rowCount_ + rows.size() > kRows)
      throw "the rule makes more types or rows than its family has";
    Entry &e = entries_[typeCount_++];
    e.name = nameBytes_;
    for (const char *part : nameParts)
      for (const char *c = part; *c; ++c)
        pushNameByte(*c);
    pushNameByte('\0');
    if (find(names_ + e.name) != &e)
      throw "the rule makes a type name twice";
    e.set = set;
    e.firstRow = rowCount_;
    e.rowCount = rows.size();
    for (const ParamRow &r : rows)
      rows_[rowCount_++] = r;
  }

  /// The filled object; fails unless the rule made exactly the family.
  constexpr GeneratedTypes finish() const {
    if (typeCount_ != kTypes || rowCount_ != kRows)
      throw "the rule makes fewer types or rows than its family has";
    return *this;
  }

  /// The constants of the made type `name` with its class id.
  consteval TypeDesc type(const char *name, uint64_t classId) const {
    const Entry *e = find(name);
    if (!e)
      throw "no type of this name is made by the rule";
    return describe(names_ + e->name, classId, e->set, RowSpan{rows_ + e->firstRow, e->rowCount});
  }

  constexpr size_t typeCount() const { return typeCount_; }
  constexpr size_t rowCount() const { return rowCount_; }

private:
  struct Entry {
    size_t name = 0;
    size_t firstRow = 0;
    size_t rowCount = 0;
    CategorySet set = CategorySet::Texture;
  };

  constexpr void pushNameByte(char c) {
    if (nameBytes_ == kNameBytes)
      throw "the names need more bytes";
    names_[nameBytes_++] = c;
  }

  static constexpr bool same(const char *a, const char *b) {
    for (; *a && *a == *b; ++a, ++b) {
    }
    return *a == *b;
  }

  constexpr const Entry *find(const char *name) const {
    for (size_t i = 0; i < typeCount_; ++i)
      if (same(names_ + entries_[i].name, name))
        return &entries_[i];
    return nullptr;
  }

  char names_[kNameBytes] = {};
  ParamRow rows_[kRows] = {};
  Entry entries_[kTypes] = {};
  size_t typeCount_ = 0;
  size_t rowCount_ = 0;
  size_t nameBytes_ = 0;
};

} // namespace StubDesc::ShaderNode

#endif // STUBDESC_SHADERNODE_GENERATED_TYPES_H
