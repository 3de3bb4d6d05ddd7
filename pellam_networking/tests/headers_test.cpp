// Header sets: atoms, case folding, duplicates, replacing, refused calls,
// unquoting, external strings, copies, limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pellam_headers.h"

using namespace Pellam;
using namespace Pellam::Networking;

namespace {

// Gives the pointer that stands for an atom where a call expects a name. The length passed with it
// must fit: the tests below accept -2 and 0, and refuse -1 and 3.
const char *atom(int a) { return Atom::key(a); }

TEST(AtomTest, NamesAndNumbers) {
  EXPECT_EQ(Atom::kContentType, Atom::fromString("content-TYPE", -1).value);
  EXPECT_EQ(Atom::kXForwardedFor, Atom::fromString("x-forwarded-for", 15).value);
  // As long as "Content-Type" and different only in the last letter, so a match on length or
  // prefix would be caught.
  EXPECT_EQ(Atom::kUnknown, Atom::fromString("Content-Typo", -1).value);
  EXPECT_EQ(Atom::kNone, Atom::fromString(nullptr, 0).value);
  EXPECT_STREQ("User-Agent", Atom(Atom::kUserAgent).toString());
  EXPECT_STREQ("", Atom(0).toString());
  // Number 0 has an empty name, but a number that names no atom, in or out of range, gives null.
  EXPECT_EQ(nullptr, Atom(2).toString());
  EXPECT_EQ(nullptr, Atom(-1).toString());
}

TEST(HeadersTest, WellKnownNamesBecomeAtomsAndAreFoundEveryWay) {
  Headers h;
  ASSERT_TRUE(h.set("CONTENT-TYPE", -1, "text/plain", -1, false));
  // For a well-known name the key field holds the atom's number, not a pointer to text, so it must
  // not be read as a string.
  EXPECT_EQ(static_cast<uintptr_t>(Atom::kContentType), h.entry(0).key);
  for (auto found : {h.find("content-type", -1), h.find(atom(3), -2), h.find(atom(3), 0)}) {
    ASSERT_FALSE(found.atEnd());
    EXPECT_STREQ("Content-Type", found.keyName());
    EXPECT_STREQ("text/plain", found.valueText());
  }
  // The error bit stays set until clear, so it is checked before the refused call to show that the
  // three finds did not set it.
  EXPECT_FALSE(h.hasError());
  EXPECT_TRUE(h.find(atom(3), -1).atEnd()); // an atom with length -1 is refused
  EXPECT_TRUE(h.hasError());
  h.clear();
  EXPECT_FALSE(h.hasError());
}

TEST(HeadersTest, DuplicatesRemoveAndReplace) {
  Headers h;
  h.set("X-A", -1, "1", -1, false);
  h.set("X-B", -1, "b", -1, false);
  h.set("x-a", -1, "2", -1, false);
  h.set("X-C", -1, "c", -1, false);
  // Without replace, "x-a" is added beside "X-A". The entries are now X-A=1, X-B=b, x-a=2, X-C=c,
  // and find gives the first match.
  EXPECT_EQ(4, h.count());
  EXPECT_STREQ("1", h.find("X-A", 3).valueText());
  // Only the first match goes, and the last entry fills its place: X-C=c, X-B=b, x-a=2. Removing
  // therefore changes the order, and indexes held from before may name other entries.
  h.remove("X-A", -1);
  EXPECT_EQ(3, h.count());
  EXPECT_STREQ("X-C", h.enumerate().keyName()); // the last entry took index 0
  EXPECT_STREQ("2", h.find("X-A", -1).valueText());
  // Replacing also ignores case and keeps the entry at its index, here 1.
  Headers::const_iterator it = h.setAndInspect("x-b", -1, "new", -1, true);
  EXPECT_EQ(1, it.position);
  EXPECT_STREQ("new", it.valueText());
  h.set("X-B", -1, "", 0, true); // an empty value leaves the owning entry without one
  EXPECT_STREQ("", h.find("X-B", -1).valueText());
  // The stored value is null although valueText answers "", so code that reads entries directly
  // has to check for null.
  EXPECT_EQ(nullptr, h.entry(1).value);
  int n = 0;
  EXPECT_FALSE(h.find("X-B", -1).valueAsInt(n));
}

TEST(HeadersTest, RefusedCallsSetTheErrorBitAndChangeNothing) {
  const struct {
    const char *name;
    const char *key;
    // -1 stands for NUL-terminated text. A length of 0 is refused for a plain name, though find
    // accepts it for an atom.
    int32_t keyLength;
    const char *value;
    int32_t valueLength;
  } cases[] = {
      {"null key", nullptr, -1, "v", -1},       {"empty key", "", -1, "v", -1},
      {"zero length", "X", 0, "v", -1},          {"null value with length", "X", -1, nullptr, 5},
      {"value length -2", "X", -1, "v", -2},     {"atom with length 3", atom(1), 3, "v", -1},
  };
  for (const auto &c : cases) {
    // A new set for each row, because an error bit left by one row would satisfy the check of the
    // next.
    Headers h;
    EXPECT_FALSE(h.set(c.key, c.keyLength, c.value, c.valueLength, false)) << c.name;
    EXPECT_TRUE(h.hasError()) << c.name;
    EXPECT_EQ(0, h.count()) << c.name;
  }
}

TEST(HeadersTest, Unquoting) {
  Headers h;
  h.setUnquoteValuesIfNeeded();
  EXPECT_TRUE(h.set("n", -1, "\"abc\"", 5, false));
  EXPECT_STREQ("abc", h.find("n", -1).valueText());
  // An opening quote without its partner still adds an entry, at index 1, but one without a value.
  // The call reports this through the iterator alone, not through the error bit.
  Headers::const_iterator open = h.setAndInspect("m", -1, "\"abc", 4, false);
  EXPECT_TRUE(open.atEnd()); // no index reported
  EXPECT_FALSE(h.hasError());
  EXPECT_EQ(nullptr, h.entry(1).value);
  // A lone quote is not taken for an opening one and is kept as the value.
  EXPECT_TRUE(h.set("q", -1, "\"", 1, false));
  EXPECT_STREQ("\"", h.find("q", -1).valueText());
  // A value stripped of its closing quote is not NUL-terminated in the caller's text, so the
  // caller's pointer could not serve as the value.
  h.setUseExternalStrings(); // excluded by unquoting
  EXPECT_TRUE(h.hasError());
  EXPECT_EQ(0u, h.flags() & Headers::kExternalStrings);
}

TEST(HeadersTest, ValueAsInt) {
  // The whole text must be a number: leading blanks and trailing letters fail. 2147483648 is one
  // more than a 32-bit int holds.
  const struct {
    const char *value;
    bool ok;
    int n;
  } cases[] = {{"-12", true, -12}, {"+5", true, 5}, {" 5", false, 0}, {"5x", false, 0}, {"2147483648", false, 0}};
  for (const auto &c : cases) {
    Headers h;
    h.set("X", -1, c.value, -1, false);
    int n = 0;
    EXPECT_EQ(c.ok, static_cast<bool>(h.find("X", -1).valueAsInt(n))) << c.value;
    if (c.ok) {
      EXPECT_EQ(c.n, n);
    }
  }
}

TEST(HeadersTest, ExternalStringsCopiesAndMoves) {
  // These strings must outlive ext and shared, which keep pointers into them.
  std::string name = "X-Ext", value = "shared";
  Headers ext;
  ext.setUseExternalStrings();
  ext.set(name.c_str(), -1, value.c_str(), -1, false);
  ext.set("X-B", -1, "", 0, false);
  ext.set("X-B", -1, "", 0, true); // replace with an empty value keeps the old one
  // Compares addresses, not text: the set hands back the caller's own pointer.
  EXPECT_EQ(value.c_str(), ext.find("X-Ext", -1).valueText());
  Headers shared;
  shared.copy(ext, false);
  EXPECT_TRUE(shared.flags() & Headers::kExternalStrings);
  EXPECT_EQ(value.c_str(), shared.find("X-Ext", -1).valueText());
  Headers owned;
  // true makes the copy own its strings, so the address differs while the text is equal.
  owned.copy(ext, true);
  EXPECT_FALSE(owned.flags() & Headers::kExternalStrings);
  EXPECT_NE(value.c_str(), owned.find("X-Ext", -1).valueText());
  EXPECT_STREQ("shared", owned.find("X-Ext", -1).valueText());
  Headers moved(std::move(owned));
  EXPECT_EQ(2, moved.count());
  EXPECT_EQ(0, owned.count());
  Headers target;
  target.moveAssign(moved);
  EXPECT_EQ(2, target.count());
  Headers late;
  late.set("A", -1, "b", -1, false);
  late.setUseExternalStrings(); // not on a set that has entries
  EXPECT_TRUE(late.hasError());
}

TEST(HeadersTest, CountAndSizeAreBounded) {
  Headers h;
  // The same name each time: the limit counts entries, not distinct names.
  for (int i = 0; i < Headers::kMaxEntries; ++i) ASSERT_TRUE(h.set("X", 1, "v", 1, false));
  EXPECT_FALSE(h.set("X", 1, "v", 1, false));
  EXPECT_TRUE(h.hasError());
  Headers big;
  // The value alone reaches the byte limit, and the name comes on top.
  const std::string huge(Headers::kMaxBytes, 'a');
  EXPECT_FALSE(big.set("X", 1, huge.c_str(), static_cast<int32_t>(huge.size()), false));
  EXPECT_TRUE(big.hasError());
}

} // namespace

// Outside callers see the flags word first, then the second word.
TEST(HeadersTest, FlagsWordComesBeforeTheSecondWord) {
  Headers h;
  h.setUseExternalStrings(); // flags 1
  // Unlike the flags value 1, so swapped words would fail the test.
  h.extraWord = 0xA5C3u;
  uint32_t words[2];
  // Reads the object's raw memory, so a field placed before the flags, or a first virtual method
  // on the usual ABIs, would shift both words.
  std::memcpy(words, &h, sizeof words);
  EXPECT_EQ(1u, words[0]);
  EXPECT_EQ(0xA5C3u, words[1]);
}
