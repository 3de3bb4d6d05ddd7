// Connection table: id rules, growth and shrink, removal with backward shift.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "plugins/farmlink/transport/ConnectionTable.h"

using namespace Farmlink;

namespace {
// Checks the connection table through its public calls: streams added to it get fresh ids, while
// datagram records all land under the broadcast peer. Capacity follows the fill ratio found when
// an add begins, so the add that crosses the limit comes one entry after the ratio does. Each test
// builds its own table, and the sockets are plain numbers used to tell records apart; none is
// opened.
ConnectionRecord streamRecord(int socket) {
  ConnectionRecord r;
  r.socket = socket;
  r.socketType = Platform::kSocketStream;
  return r;
}
} // namespace

TEST(ConnectionTable, GrowsAtTheFourteenthEntryAndShrinksBelowAQuarter) {
  ConnectionTable table;
  EXPECT_EQ(table.capacity(), 16u);
  std::vector<ConnectionId> ids;
  for (int i = 0; i < 13; ++i)
    ids.push_back(table.add(streamRecord(100 + i)));
  EXPECT_EQ(table.capacity(), 16u); // 12/16 did not exceed 0.8
  ids.push_back(table.add(streamRecord(113)));
  EXPECT_EQ(table.capacity(), 32u); // 13/16 did
  // By the same ratio the 27th add finds 26/32 = 0.8125 and doubles the table to 64, so the loop
  // ends with 27 ids.
  while (table.capacity() < 64)
    ids.push_back(table.add(streamRecord(200 + static_cast<int>(ids.size()))));
  const size_t total = ids.size();
  // Later sockets were numbered from the size of ids before the push, which is the entry's own
  // index.
  for (size_t i = 0; i < total; ++i)
    EXPECT_EQ(table.find(ids[i]).socket, i < 14 ? 100 + static_cast<int>(i) : 200 + static_cast<int>(i));
  // A quarter of 64 is 16, so the loop stops at 15 entries, the first count below it.
  while (table.count() >= 16) {
    table.remove(ids.back());
    ids.pop_back();
  }
  EXPECT_EQ(table.capacity(), 32u);
  for (const ConnectionId &id : ids) // every survivor is still found after the shifts
    EXPECT_TRUE(table.find(id).hasSocket());
}

TEST(ConnectionTable, IdsAreFreshAndReservedValuesAreNeverIssued) {
  ConnectionTable table;
  std::set<uint64_t> seen;
  for (int i = 0; i < 500; ++i) {
    const ConnectionId id = table.add(streamRecord(i + 1));
    ASSERT_FALSE(id.isNull());
    ASSERT_FALSE(id == Zuno::BROADCAST_PEER);
    ASSERT_FALSE(id == Zuno::ALL_PEERS);
    // insert reports false in second for a value already present, so a repeated id stops the test.
    ASSERT_TRUE(seen.insert(id.value()).second);
  }
  EXPECT_EQ(table.count(), 500u);
}

TEST(ConnectionTable, DatagramRecordsShareTheBroadcastPeer) {
  ConnectionTable table;
  ConnectionRecord a;
  a.socket = 7;
  a.socketType = Platform::kSocketDatagram;
  ConnectionRecord b = a;
  b.socket = 8;
  EXPECT_EQ(table.add(a), Zuno::BROADCAST_PEER);
  EXPECT_EQ(table.add(b), Zuno::BROADCAST_PEER);
  EXPECT_EQ(table.count(), 1u);
  EXPECT_EQ(table.find(Zuno::BROADCAST_PEER).socket, 8);
  table.remove(Zuno::BROADCAST_PEER, 7); // not the socket it holds now: kept
  EXPECT_EQ(table.count(), 1u);
  table.remove(Zuno::BROADCAST_PEER, 8);
  EXPECT_EQ(table.count(), 0u);
}

TEST(ConnectionTable, AReplacementInAFullTableGrowsItFirst) {
  ConnectionTable table;
  for (int i = 0; i < 12; ++i)
    table.add(streamRecord(100 + i));
  ConnectionRecord d;
  d.socket = 7;
  d.socketType = Platform::kSocketDatagram;
  // The 13th entry finds 12/16 = 0.75, so the capacity stays 16.
  table.add(d);
  ASSERT_EQ(table.count(), 13u);
  EXPECT_EQ(table.capacity(), 16u);
  d.socket = 9;
  table.add(d); // 13/16 exceeds 0.8: doubled, then the record replaced
  EXPECT_EQ(table.capacity(), 32u);
  EXPECT_EQ(table.count(), 13u);
  EXPECT_EQ(table.find(Zuno::BROADCAST_PEER).socket, 9);
}

TEST(ConnectionTable, MissingAndRemovedIdsGiveEmptyRecords) {
  ConnectionTable table;
  const ConnectionId id = table.add(streamRecord(5));
  EXPECT_FALSE(table.find(ConnectionId{}).hasSocket());
  table.remove(id);
  EXPECT_FALSE(table.find(id).hasSocket());
  table.remove(id); // absent: nothing changes
  EXPECT_EQ(table.count(), 0u);
}
