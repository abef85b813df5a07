// The server's batched socket calls on real loopback sockets: gathered sends leave only when
// flushed (or when a batch fills), in order and byte for byte; read-ahead receives hand out
// every datagram in order with its sender, skip one too large, and say when none is left (to
// the caller's hook too). A socket that is not batched goes straight to the kernel.
#include "server/batched_socket.h"

#include <enet/enet.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <string>
#include <vector>

namespace {

using namespace kelto::server;

struct LoopbackSocket {
  ENetSocket socket = ENET_SOCKET_NULL;
  ENetAddress address{};

  LoopbackSocket() {
    socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    enet_socket_set_option(socket, ENET_SOCKOPT_NONBLOCK, 1);
    enet_socket_set_option(socket, ENET_SOCKOPT_RCVBUF, 1 << 20);
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = 0;
    EXPECT_EQ(enet_socket_bind(socket, &address), 0);
    EXPECT_EQ(enet_socket_get_address(socket, &address), 0);
  }
  ~LoopbackSocket() { enet_socket_destroy(socket); }

  bool Readable(int timeoutMs) const {
    pollfd p{socket, POLLIN, 0};
    return poll(&p, 1, timeoutMs) > 0;
  }
  // Every datagram waiting now (waiting up to `timeoutMs` for the first), as strings.
  std::vector<std::string> ReceiveAll(int timeoutMs) const {
    std::vector<std::string> got;
    std::vector<uint8_t> bytes(kMaxDatagramBytes);
    while (Readable(got.empty() ? timeoutMs : 20)) {
      ENetBuffer buffer{bytes.data(), bytes.size()};
      ENetAddress from{};
      int length = enet_socket_receive(socket, &from, &buffer, 1);
      if (length <= 0) break;
      got.emplace_back(reinterpret_cast<const char*>(bytes.data()), std::size_t(length));
    }
    return got;
  }
};

int SendString(ENetSocket from, const ENetAddress& to, const std::string& head,
               const std::string& tail) {
  ENetBuffer parts[2] = {{const_cast<char*>(head.data()), head.size()},
                         {const_cast<char*>(tail.data()), tail.size()}};
  return enet_socket_send(from, &to, parts, 2);
}

class BatchedSocketTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(enet_initialize(), 0); }
  void TearDown() override {
    UnbatchSocket();
    enet_deinitialize();
  }
};

TEST_F(BatchedSocketTest, SendsLeaveWhenFlushedOrWhenTheBatchFills) {
  LoopbackSocket server, client;
  BatchSocket(server.socket);
  std::size_t count = kDatagramsPerBatch + 6;
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < count; ++i) {
    std::string head = "datagram " + std::to_string(i) + ":";
    std::string tail(i * 13 % 1200, char('a' + i % 26));
    expected.push_back(head + tail);
    EXPECT_EQ(SendString(server.socket, client.address, head, tail), int(expected.back().size()));
  }
  // A full batch went on its own; the rest waits for the flush.
  std::vector<std::string> got = client.ReceiveAll(500);
  ASSERT_EQ(got.size(), kDatagramsPerBatch);
  EXPECT_FALSE(client.Readable(20));
  FlushDatagrams();
  for (auto& rest : client.ReceiveAll(500)) got.push_back(rest);
  EXPECT_EQ(got, expected);
  DatagramCounts counts = BatchedCounts();
  EXPECT_EQ(counts.sent, count);
  EXPECT_EQ(counts.sendCalls, 2u);
  EXPECT_EQ(counts.sendsFailed, 0u);
}

TEST_F(BatchedSocketTest, ReceivesAreReadAheadInOrderSkippingTheOversized) {
  LoopbackSocket server, client;
  BatchSocket(server.socket);
  // The unbatched client socket sends at once, one call per datagram.
  std::vector<std::string> expected;
  for (int i = 0; i < 100; ++i) {
    if (i == 40) {
      std::string huge(kMaxDatagramBytes + 500, 'x');
      ASSERT_EQ(SendString(client.socket, server.address, huge, ""), int(huge.size()));
    }
    expected.push_back("from the client " + std::to_string(i));
    ASSERT_EQ(SendString(client.socket, server.address, expected.back(), ""),
              int(expected.back().size()));
  }
  ASSERT_TRUE(server.Readable(500));
  // Each read that finds nothing more is told to the caller's hook, and only those.
  int emptied = 0, emptyReads = 0;
  OnReadEmptied([](void* count) { ++*static_cast<int*>(count); }, &emptied);
  std::vector<std::string> got;
  std::vector<uint8_t> bytes(kMaxDatagramBytes);
  bool heldWhileSocketEmpty = false;
  for (int tries = 0; tries < 1000 && got.size() < expected.size(); ++tries) {
    ENetBuffer buffer{bytes.data(), bytes.size()};
    ENetAddress from{};
    int length = enet_socket_receive(server.socket, &from, &buffer, 1);
    ASSERT_GE(length, 0);
    EXPECT_EQ(emptied, emptyReads);
    if (length == 0) {
      ++emptyReads;
      server.Readable(20);
      continue;
    }
    EXPECT_EQ(from.host, client.address.host);
    EXPECT_EQ(from.port, client.address.port);
    got.emplace_back(reinterpret_cast<const char*>(bytes.data()), std::size_t(length));
    if (HasReadDatagrams() && !server.Readable(0)) heldWhileSocketEmpty = true;
  }
  EXPECT_EQ(got, expected);
  // Datagrams held after the socket itself ran dry: a caller that polled the socket alone
  // would have waited with input in hand.
  EXPECT_TRUE(heldWhileSocketEmpty);
  ENetBuffer buffer{bytes.data(), bytes.size()};
  EXPECT_EQ(enet_socket_receive(server.socket, nullptr, &buffer, 1), 0);
  EXPECT_EQ(emptied, emptyReads + 1);
  EXPECT_FALSE(HasReadDatagrams());
  DatagramCounts counts = BatchedCounts();
  EXPECT_EQ(counts.received, 101u);
  EXPECT_EQ(counts.oversized, 1u);
  EXPECT_LT(counts.receiveCalls, 20u);
}

TEST_F(BatchedSocketTest, AfterAFlushAReadAsksTheKernelAgain) {
  LoopbackSocket server, client;
  BatchSocket(server.socket);
  std::vector<uint8_t> bytes(kMaxDatagramBytes);
  auto receive = [&] {
    ENetBuffer buffer{bytes.data(), bytes.size()};
    int length = enet_socket_receive(server.socket, nullptr, &buffer, 1);
    return length > 0 ? std::string(reinterpret_cast<const char*>(bytes.data()), length) : "";
  };
  ASSERT_EQ(SendString(client.socket, server.address, "first", ""), 5);
  ASSERT_TRUE(server.Readable(500));
  EXPECT_EQ(receive(), "first");  // a short read: the socket was emptied
  ASSERT_EQ(SendString(client.socket, server.address, "later", ""), 5);
  ASSERT_TRUE(server.Readable(500));
  FlushDatagrams();  // the pass ends; the next one must see what came meanwhile
  EXPECT_EQ(receive(), "later");
}

TEST_F(BatchedSocketTest, AnUnbatchedSocketIsUntouched) {
  LoopbackSocket server, client;
  BatchSocket(server.socket);
  ASSERT_EQ(SendString(client.socket, server.address, "straight", " out"), 12);
  UnbatchSocket();
  ASSERT_EQ(SendString(server.socket, client.address, "and back", ""), 8);
  EXPECT_EQ(server.ReceiveAll(500), std::vector<std::string>{"straight out"});
  EXPECT_EQ(client.ReceiveAll(500), std::vector<std::string>{"and back"});
}

}  // namespace
