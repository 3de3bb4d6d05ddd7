// The error record: setting, chaining, taking over utility chains, texts.
#include <gtest/gtest.h>

#include <string>

#include "pellam_err.h"

using Pellam::Err;

// Checks the error record from first set to final release. A new error goes in front of the
// earlier ones, so index 0 is the newest and higher indexes lead back to the cause, while code 0
// without a chain empties the record. The setters return false when an error was stored, which
// lets a caller return their result directly. Later tests take over chains from ZnUtils, copy
// records that share a chain, and pin the numeric codes.
TEST(ErrTest, SetClearAndChain) {
  Err e;
  EXPECT_EQ(nullptr, e.getErrMsg());
  EXPECT_FALSE(e.setError(-815, "a.cpp", 7, "first %d", 1));
  EXPECT_FALSE(e.setError(-813, "b.cpp", 9, "second"));
  EXPECT_EQ(-813, e.code);
  EXPECT_STREQ("second", e.getErrMsg());
  EXPECT_STREQ("first 1", e.getMessage(1)); // the earlier record is the cause
  EXPECT_STREQ("b.cpp:9", e.getLocation(0));
  EXPECT_TRUE(e.setError(0, "c.cpp", 1, "%s", "unused"));
  EXPECT_EQ(0, e.code);
  EXPECT_EQ(0, e.chainLength());
}

TEST(ErrTest, TakesOverUtilityChains) {
  Err e;
  ZnUtils::ErrorCode chain("PFileStream::Write", 5, "disk full");
  chain.push("saveTo", 7, "outer");
  // Code 0 with a chain that has records is still an error: it becomes -811, and the pushed
  // "outer" comes before "disk full".
  EXPECT_FALSE(e.setError(0, chain));
  EXPECT_EQ(-811, e.code);
  EXPECT_STREQ("outer", e.getErrMsg());
  EXPECT_STREQ("disk full", e.getMessage(1));
  Err empty;
  EXPECT_TRUE(empty.setError(0, ZnUtils::ErrorCode()));
  // With an empty chain the given code decides. The message is then an empty string, not the null
  // pointer that a fresh Err returns.
  EXPECT_FALSE(empty.setError(-803, ZnUtils::ErrorCode()));
  EXPECT_EQ(-803, empty.code);
  EXPECT_STREQ("", empty.getErrMsg()); // a code without a record
}

TEST(ErrTest, MessagesAreStoredVerbatimAndCut) {
  Err e;
  // The text goes in as an argument, so its own percent signs must survive and not be formatted a
  // second time.
  e.setError(-815, nullptr, 0, "%s", "http://h/a%20b%s");
  EXPECT_STREQ("http://h/a%20b%s", e.getErrMsg());
  const std::string big(3000, 'x');
  e.setError(-815, nullptr, 0, "%s", big.c_str());
  // A message of 3000 characters is cut to 510.
  EXPECT_EQ(510u, std::string(e.getErrMsg()).size());
  Err unspecified;
  // A null format is allowed and gives a fixed text.
  unspecified.setError(-810, "f", 1, nullptr);
  EXPECT_STREQ("unspecified error", unspecified.getErrMsg());
}

TEST(ErrTest, ReportingAndFullMessage) {
  Err e;
  e.setApplicationError("callback said %s", "no");
  // An application error has no source location, so the full text starts with the space that would
  // follow it.
  EXPECT_STREQ(" [-828] callback said no", e.getFullErrMsg().c_str());
  EXPECT_STREQ("callback said no", e.getErrMsg());
  // Asking also marks the error as reported, so the second call says no. becomeReported below sets
  // the same mark without asking.
  EXPECT_TRUE(e.needReport());
  EXPECT_FALSE(e.needReport());
  Err f;
  f.setError(-801, "x.cpp", 3, "down");
  EXPECT_STREQ("x.cpp:3 [-801] down", f.getFullErrMsg().c_str());
  f.becomeReported();
  EXPECT_FALSE(f.needReport());
  Err zero = Err::Make(0, "f", 1, "ignored");
  EXPECT_EQ(0, zero.code);
  EXPECT_EQ(0, zero.chainLength());
}

// Copies share the chain: it lives until the last holder lets it go (the
// counts are plain, so the holders are on one thread at a time).
TEST(ErrTest, CopiesShareTheChainUntilTheLastHolderGoes) {
  // Allocated on the heap so that the first holder can be destroyed while the copy still uses the
  // chain.
  auto *source = new Err;
  source->setError(-803, "t", 1, "cause");
  source->setError(-815, "t", 2, "newest");
  Err copy = *source;
  delete source;
  EXPECT_EQ(2, copy.chainLength());
  EXPECT_STREQ("newest", copy.getErrMsg());
  EXPECT_STREQ("cause", copy.getMessage(1));
  Err assigned;
  assigned = copy;
  // Clearing one holder drops only its own share; assigned still reads both records.
  copy.clear();
  EXPECT_STREQ("newest", assigned.getErrMsg());
  EXPECT_STREQ("t:1", assigned.getLocation(1));
}

namespace {

// The error codes of the library, row by row.
TEST(ErrCodes, Table) {
  using namespace Pellam;
  // The numbers are written out because other tests compare against literals such as -815. The
  // sequence has gaps at -822, -824 and -825.
  const struct {
    int32_t code, expected;
  } rows[] = {
      {kErrListen, -800},      {kErrConnect, -801},        {kErrState, -802},          {kErrSystem, -803},
      {kErrShutdown, -804},    {kErrNotInitialized, -805}, {kErrDnsAgain, -806},       {kErrDnsFamily, -807},
      {kErrDnsNoData, -808},   {kErrDnsNoName, -809},      {kErrOther, -810},          {kErrInternal, -811},
      {kErrOpenSSL, -812},     {kErrFileIO, -813},         {kErrAlready, -814},        {kErrInvalidArgument, -815},
      {kErrInvalidPort, -816}, {kErrNoSuchId, -817},       {kErrNotImplemented, -818}, {kErrStructSize, -819},
      {kErrNotAllowed, -820},  {kErrMalformed, -821},      {kErrBadResponse, -823},    {kErrSocket, -826},
      {kErrFirewall, -827},    {kErrApplication, -828},    {kErrSync, -829},
  };
  for (const auto &r : rows) EXPECT_EQ(r.code, r.expected);
}

} // namespace
