// Pump messages and message code sets: attachments, deserialization, reuse,
// and the receive options' filter chain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pellam_networking_private/PumpMessageImpl.h"
#include "pellam_pump_message.h"

using namespace Pellam;
using namespace Pellam::Networking;

namespace {

// A message whose body is one text; deserializeBody can be made to fail.
class TextMessage : public Message {
public:
  std::string text;
  bool failDeserialize = false;
  // Counted before the failure check, so failed attempts count too; a value of 0 proves that
  // deserialize never reached the body.
  int deserializeCalls = 0;
  void release() override { delete this; }
  void serialize(SerializeInfo &, Buffer &out) override { out.append(text.data(), text.size()); }
  Err deserializeBody(DeserializeInfo &, Buffer &body) override {
    ++deserializeCalls;
    if (failDeserialize) return Err::Make(kErrApplication, "t", 1, "bad body");
    const size_t n = body.getLength();
    // An empty body skips pullup, whose result is then not relied on; assigning zero characters
    // from "" clears any earlier text.
    text.assign(n ? static_cast<const char *>(body.pullup(SIZE_MAX)) : "", n);
    return Err();
  }
};

// Releases the message when the test leaves its scope, also after a failed ASSERT returns early.
// Since release deletes the message, a test using the holder must not release it itself.
struct MessageHolder {
  TextMessage *m = new TextMessage;
  ~MessageHolder() { m->release(); }
};

// Reads bucket b up to the zero code that ends it. A set without a bucket table and a null bucket
// both give an empty vector.
std::vector<MessageCode> bucket(const MessageCodeSet &s, int b) {
  std::vector<MessageCode> v;
  for (const MessageCode *p = s.buckets ? s.buckets[b] : nullptr; p && *p; ++p) v.push_back(*p);
  return v;
}

TEST(PumpMessage, MemoryAttachmentsAndIds) {
  MessageHolder h;
  Err err;
  EXPECT_EQ(h.m->generateAttachmentId(), -1);
  Buffer a, b;
  a.append("abc", 3);
  // IDs may be added out of order: -2 comes before -1 here. The content moves into the message,
  // which is why the caller's buffer is empty afterwards.
  ASSERT_TRUE(h.m->addMemAttachment(err, -2, a));
  EXPECT_TRUE(a.isEmpty());
  ASSERT_TRUE(h.m->addMemAttachment(err, -1, b));
  // With -1 and -2 taken, the next generated ID goes one further down, to -3.
  EXPECT_EQ(h.m->generateAttachmentId(), -3);

  Buffer dup;
  // A duplicate ID is refused with kErrNoSuchId, the same code that a lookup of an unknown ID
  // gives below.
  EXPECT_FALSE(h.m->addMemAttachment(err, -1, dup));
  EXPECT_EQ(err.code, kErrNoSuchId);
  err.clear();
  EXPECT_FALSE(h.m->addMemAttachment(err, 0, dup));
  EXPECT_EQ(err.code, kErrInvalidArgument);
  err.clear();

  FileStatInfo size;
  EXPECT_EQ(h.m->getAttachmentInfo(-2, &size, nullptr), Message::AT_Memory);
  EXPECT_EQ(size.size, 3u);
  EXPECT_EQ(size.modTime, 0);
  size.size = 99;
  EXPECT_EQ(h.m->getAttachmentInfo(7, &size, nullptr), Message::AT_None);
  EXPECT_EQ(size.size, 99u); // untouched

  // Both outputs start with values the call must overwrite: an empty attachment is found and
  // reports a null pointer with length 0.
  void *data = reinterpret_cast<void *>(1);
  unsigned long long n = 5;
  ASSERT_TRUE(h.m->getMemAttachment(err, -1, &data, &n));
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(n, 0u);

  Buffer copy;
  // The last argument chooses between copying and moving. The copy leaves the 3 bytes in place, so
  // the move below still gets them; after the move the attachment stays registered with size 0.
  ASSERT_TRUE(h.m->getMemAttachment(err, -2, copy, true));
  EXPECT_EQ(copy.getLength(), 3u);
  Buffer moved;
  ASSERT_TRUE(h.m->getMemAttachment(err, -2, moved, false));
  EXPECT_EQ(moved.getLength(), 3u);
  EXPECT_EQ(h.m->getAttachmentInfo(-2, &size, nullptr), Message::AT_Memory);
  EXPECT_EQ(size.size, 0u);

  EXPECT_FALSE(h.m->getMemAttachment(err, 42, moved, true));
  EXPECT_EQ(err.code, kErrNoSuchId);
  EXPECT_STREQ(err.getErrMsg(), "No attachment with ID 42");
}

TEST(PumpMessage, DeserializeOnceAndKeepBodyOnFailure) {
  MessageHolder h;
  Err err;
  Message::DeserializeInfo info;
  ASSERT_TRUE(h.m->deserialize(err, info)); // already deserialized
  EXPECT_EQ(h.m->deserializeCalls, 0);

  // Clearing the flag and filling the body by hand puts the message in the state of one received
  // but not yet deserialized.
  h.m->flags &= ~Message::MF_Deserialized;
  h.m->impl()->body.append("hello", 5);
  h.m->failDeserialize = true;
  EXPECT_FALSE(h.m->deserialize(err, info));
  EXPECT_EQ(err.code, kErrApplication);
  // The body has to survive a failure, because the second attempt reads the same 5 bytes.
  EXPECT_EQ(h.m->impl()->body.getLength(), 5u);
  err.clear();
  h.m->failDeserialize = false;
  ASSERT_TRUE(h.m->deserialize(err, info));
  EXPECT_EQ(h.m->text, "hello");
  EXPECT_TRUE(h.m->impl()->body.isEmpty());
  EXPECT_TRUE(h.m->flags & Message::MF_Deserialized);
}

TEST(PumpMessage, PrepareForReuse) {
  MessageHolder h;
  Err err;
  h.m->id = 0xA000000500000000ull;
  // MF_Deserialized is left out on purpose of the starting flags, so the check below shows that
  // reuse replaces the flags: the barrier bit goes and the deserialized bit comes.
  h.m->flags = Message::MF_Barrier;
  h.m->impl()->notBefore = {1, 2};
  Message::ReuseOptions bad;
  bad.faopt = 2;
  EXPECT_FALSE(h.m->prepareForReuse(err, bad));
  EXPECT_STREQ(err.getErrMsg(), ".faopt");
  err.clear();
  ASSERT_TRUE(h.m->prepareForReuse(err, Message::ReuseOptions{}));
  EXPECT_EQ(h.m->id, 0u);
  EXPECT_EQ(h.m->flags, Message::MF_Deserialized);
  EXPECT_TRUE(h.m->impl()->notBefore.empty());
}

TEST(MessageCodeSetTest, MergeContainsAndGetCodes) {
  MessageCodeSet s;
  const MessageCode in[] = {9, 1, 17};
  s.addCodes(in, 3, false);
  EXPECT_EQ(bucket(s, 1), (std::vector<MessageCode>{1, 9, 17}));
  const MessageCode nine = 9;
  s.addCodes(&nine, 1, true);
  // An excluded code is stored with its high bit set, 9 becoming 0x80000009, and so sorts after
  // the included ones. The included 9 stays beside it and wins in contains.
  EXPECT_EQ(bucket(s, 1), (std::vector<MessageCode>{1, 9, 17, 0x80000009u}));
  EXPECT_EQ(s.contains(9), MessageCodeSet::TR_Included);
  EXPECT_EQ(s.contains(2), MessageCodeSet::TR_Absent);
  EXPECT_EQ(s.contains(0), MessageCodeSet::TR_Absent);
  EXPECT_FALSE(s.flags & MessageCodeSet::kOnlyExcluded);

  const MessageCode withZero[] = {5, 0};
  // The zero makes the whole call add nothing, not even the valid 5 before it. Zero ends a
  // bucket's list, so it cannot be stored as a code.
  s.addCodes(withZero, 2, false);
  EXPECT_EQ(s.contains(5), MessageCodeSet::TR_Absent);

  MessageCode *inc = nullptr, *exc = nullptr;
  int ni = 0, ne = 0;
  // The codes come back in two arrays that the caller frees with freeCodesBuffer. The excluded 9
  // is returned without its high bit.
  s.getCodes(&inc, &ni, &exc, &ne);
  ASSERT_EQ(ni, 3);
  ASSERT_EQ(ne, 1);
  EXPECT_EQ(exc[0], 9u);
  MessageCodeSet::freeCodesBuffer(inc);
  MessageCodeSet::freeCodesBuffer(exc);

  MessageCodeSet copy;
  copy = s;
  EXPECT_EQ(bucket(copy, 1), bucket(s, 1));
  // Equal content at different addresses: the copy has bucket storage of its own.
  EXPECT_NE(copy.buckets[1], s.buckets[1]);
}

TEST(MessageCodeSetTest, FilterChains) {
  MessageCodeFilter onlyExcluded;
  const MessageCode ex[] = {100, 101};
  onlyExcluded.set.addCodes(ex, 2, true);
  EXPECT_TRUE(onlyExcluded.set.flags & MessageCodeSet::kOnlyExcluded);

  ReceiveMessageOptions options;
  EXPECT_EQ(options.messageCodeMatchesFreeMessagesFilter(100), MessageCodeSet::TR_Included);
  options.freeMessagesFilter = &onlyExcluded;
  EXPECT_EQ(options.messageCodeMatchesFreeMessagesFilter(100), MessageCodeSet::TR_Excluded);
  EXPECT_EQ(options.messageCodeMatchesFreeMessagesFilter(200), MessageCodeSet::TR_Included);

  // An empty filter differs from no filter at all: with none set code 100 was included, while here
  // 200 is absent.
  MessageCodeFilter empty;
  options.freeMessagesFilter = &empty;
  EXPECT_EQ(options.messageCodeMatchesFreeMessagesFilter(200), MessageCodeSet::TR_Absent);

  MessageCodeFilter included;
  const MessageCode in = 200;
  included.set.addCodes(&in, 1, false);
  // Alone, the filter of exclusions let unnamed codes such as 200 through. Once a filter with an
  // included code follows it, a code must be named: 200 is, 300 is not and becomes absent.
  onlyExcluded.next = &included;
  options.freeMessagesFilter = &onlyExcluded;
  EXPECT_EQ(options.messageCodeMatchesFreeMessagesFilter(200), MessageCodeSet::TR_Included);
  EXPECT_EQ(options.messageCodeMatchesFreeMessagesFilter(300), MessageCodeSet::TR_Absent);
}

} // namespace
