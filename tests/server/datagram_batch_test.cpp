// The server's batching under ENet, on two loopback sockets: a batch's datagrams leave only
// when it closes, and datagrams read ahead are reported so that the loop does not sleep on
// them.
#include "server/datagram_batch.h"

#include <enet/enet.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <string>

namespace {

namespace batch = kelto::server::datagram_batch;

struct Socket {
  ENetSocket fd = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
  ENetAddress address{};
  Socket() {
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = 0;
    enet_socket_bind(fd, &address);
    enet_socket_get_address(fd, &address);
    enet_socket_set_option(fd, ENET_SOCKOPT_NONBLOCK, 1);
  }
  ~Socket() { enet_socket_destroy(fd); }
  bool Readable(int ms = 100) const {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) == 1;
  }
};

int Send(const Socket& from, const Socket& to, const std::string& text) {
  ENetBuffer buffer{const_cast<char*>(text.data()), text.size()};
  return enet_socket_send(from.fd, &to.address, &buffer, 1);
}

std::string Receive(const Socket& on) {
  char bytes[64];
  ENetBuffer buffer{bytes, sizeof bytes};
  ENetAddress from{};
  int n = enet_socket_receive(on.fd, &from, &buffer, 1);
  return n > 0 ? std::string(bytes, std::size_t(n)) : std::string();
}

TEST(DatagramBatch, ABatchLeavesWhenItClosesAndReadAheadIsReported) {
  Socket server, client;
  batch::Register(server.fd);
  batch::Open();
  EXPECT_EQ(Send(server, client, "one"), 3);
  EXPECT_EQ(Send(server, client, "two"), 3);
  EXPECT_FALSE(client.Readable(20));  // held in the batch
  batch::Close();
  ASSERT_TRUE(client.Readable());
  EXPECT_EQ(Receive(client), "one");  // an unregistered socket reads one at a time
  EXPECT_EQ(Receive(client), "two");

  for (const char* text : {"a", "b", "c"}) Send(client, server, text);
  ASSERT_TRUE(server.Readable());
  EXPECT_EQ(Receive(server), "a");  // loopback delivers at once: all three read together
  EXPECT_TRUE(batch::HasReadAhead());
  EXPECT_FALSE(server.Readable(0));  // the socket is empty: only the read-ahead knows
  EXPECT_EQ(Receive(server), "b");
  EXPECT_EQ(Receive(server), "c");
  EXPECT_FALSE(batch::HasReadAhead());
  EXPECT_EQ(Receive(server), "");
  batch::Register(-1);
}

}  // namespace
