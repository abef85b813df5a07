// Load generator for kelto-server over real ENet on loopback. For each client count of the
// ramp it starts a fresh server pinned to one core, connects the clients in rooms, lets every
// player send a 32-byte remote call to the others at a fixed rate through a steady window, and
// reports delivered messages per second, the delivery ratio (every call must reach exactly the
// other players of its room), one-way latency from the sender's timestamp, server CPU and
// memory, and joins per second. After the last step it measures a master switch after a cut
// connection and a late joiner's catch-up (cached creations and buffered calls).
//
//   bench_net_load                       short default run (100 and 200 clients, 3 s windows)
//   bench_net_load --full                100..3200 clients, 15 s windows
//   bench_net_load --clients 800 --room 16 --rate 60 --steady 5
//   bench_net_load --full --coalesce-ms 0   the server without its coalescing window
#include <enet/enet.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/strings.h"
#include "platform/net/protocol.h"

extern char** environ;

namespace {

using namespace kelto;
using namespace kelto::net;
using Clock = std::chrono::steady_clock;

double Now() {
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

struct Settings {
  std::vector<int> clients = {100, 200};
  int roomSize = 8;
  int rate = 20;
  double steady = 3;
  int threads = 0;  // 0: one per 100 clients, 4 to 12
  int port = 27555;
  std::string coalesceMs;  // passed to the server when set (0: no coalescing window)
  std::string server = KELTO_SERVER_BIN;
};

constexpr int kSceneView = 1;
constexpr int kCached = 50;  // creations and buffered calls the late joiner catches up on

std::vector<uint8_t> PacketOf(const std::vector<std::vector<uint8_t>>& framed) {
  PacketWriter w;
  for (auto& f : framed) w.AppendFramed(f);
  return w.Take();
}
template <class M>
std::vector<uint8_t> Framed(const M& m) {
  std::vector<uint8_t> out;
  EncodeMessage(m, out);
  return out;
}

struct Client {
  ENetPeer* peer = nullptr;
  int index = 0;  // global
  int room = 0;
  bool creator = false;
  int others = 0;  // members of its room besides itself
  enum Stage { Connecting, Hello, Joining, InRoom } stage = Connecting;
  int actor = 0;
  int master = 0;
  double nextSend = 0;
  double joinRetryAt = 0;
  uint32_t seq = 0;
  std::vector<int64_t> lastSeq;  // per sender actor
  bool cut = false;
};

struct Shared {
  std::atomic<int> joined{0};
  std::atomic<bool> sending{false};
  std::atomic<bool> stop{false};
  std::atomic<int64_t> sent{0};
  std::atomic<int64_t> expected{0};  // sends times the other members of the sender's room
  std::atomic<int64_t> received{0};
  std::atomic<int64_t> wrong{0};  // duplicates, reordering or strangers
  std::mutex mutex;
  std::vector<float> latenciesUs;
};

struct Worker {
  Settings* settings;
  Shared* shared;
  std::vector<Client> clients;
  ENetHost* host = nullptr;
  std::vector<float> latencies;

  void Send(Client& c, const std::vector<uint8_t>& packet) {
    ENetPacket* p = enet_packet_create(packet.data(), packet.size(), ENET_PACKET_FLAG_RELIABLE);
    enet_peer_send(c.peer, 0, p);
  }

  void OnMessage(Client& c, const ServerMessage& m) {
    if (std::holds_alternative<WelcomeMsg>(m)) {
      c.stage = Client::Joining;
      c.joinRetryAt = 0;
      if (c.creator) {
        WireRoomOptions o;
        o.maxPlayers = uint8_t(settings->roomSize + 2);
        Send(c, PacketOf({Framed(CreateRoomMsg{Cat("r", c.room), o})}));
      }
    } else if (auto* j = std::get_if<JoinedRoomMsg>(&m)) {
      c.stage = Client::InRoom;
      c.actor = j->localActor;
      c.master = j->masterActor;
      c.lastSeq.assign(300, -1);
      shared->joined++;
    } else if (auto* f = std::get_if<OpFailedMsg>(&m)) {
      c.joinRetryAt = Now() + 0.05;  // the room's creator is not in yet
      (void)f;
    } else if (auto* r = std::get_if<RpcCallMsg>(&m)) {
      if (r->method != "RpcBench" || r->args.size() != 1) return;
      auto* bytes = r->args[0].As<ByteArray>();
      if (!bytes || bytes->size() != 32) return;
      double stamp = 0;
      uint32_t seq = 0;
      std::memcpy(&stamp, bytes->data(), 8);
      std::memcpy(&seq, bytes->data() + 8, 4);
      latencies.push_back(float((Now() - stamp) * 1e6));
      shared->received++;
      if (r->sender <= 0 || r->sender >= int(c.lastSeq.size()) || r->sender == c.actor ||
          int64_t(seq) <= c.lastSeq[r->sender])
        shared->wrong++;
      else
        c.lastSeq[r->sender] = seq;
    } else if (auto* mc = std::get_if<MasterChangedMsg>(&m)) {
      c.master = mc->actor;
    }
  }

  void Handle(ENetEvent& e, std::vector<ServerMessage>& messages, std::string& error) {
    Client& c = clients[reinterpret_cast<uintptr_t>(e.peer->data)];
    if (e.type == ENET_EVENT_TYPE_CONNECT) {
      c.stage = Client::Hello;
      e.peer->packetThrottleDeceleration = 0;  // as the game client does
      Send(c, PacketOf({Framed(HelloMsg{"kelto", Cat("p", c.index), "", ""})}));
    } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
      if (DecodeServerPacket({e.packet->data, e.packet->dataLength}, messages, error) ==
          PacketError::None)
        for (auto& m : messages) OnMessage(c, m);
      enet_packet_destroy(e.packet);
    }
  }

  // Like the server's loop: ENet walks every peer on each service call, so it is called only
  // while datagrams wait; waiting itself is a plain socket wait.
  void Loop() {
    std::vector<ServerMessage> messages;
    std::string error;
    while (!shared->stop) {
      enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
      enet_socket_wait(host->socket, &condition, 1);
      ENetEvent e;
      for (int calls = 0; calls < 64; ++calls) {
        int r = enet_host_service(host, &e, 0);
        if (r > 0) {
          do Handle(e, messages, error);
          while (enet_host_check_events(host, &e) > 0);
        }
        condition = ENET_SOCKET_WAIT_RECEIVE;
        if (r <= 0 || enet_socket_wait(host->socket, &condition, 0) != 0 ||
            !(condition & ENET_SOCKET_WAIT_RECEIVE))
          break;
      }
      double now = Now();
      for (auto& c : clients) {
        if (c.cut) continue;
        if (c.stage == Client::Joining && !c.creator && c.joinRetryAt <= now) {
          c.joinRetryAt = now + 1e9;
          Send(c, PacketOf({Framed(JoinRoomMsg{Cat("r", c.room)})}));
        }
        if (c.stage == Client::InRoom && shared->sending && now >= c.nextSend) {
          c.nextSend = std::max(c.nextSend + 1.0 / settings->rate, now - 0.5 / settings->rate);
          ByteArray payload(32, 0);
          double stamp = Now();
          std::memcpy(payload.data(), &stamp, 8);
          std::memcpy(payload.data() + 8, &c.seq, 4);
          ++c.seq;
          Send(
              c,
              PacketOf({Framed(RpcMsg{
                  kSceneView, "RpcBench", RpcTarget::Others, 0, {NetValue(std::move(payload))}})}));
          shared->sent++;
          shared->expected += c.others;
        }
      }
      enet_host_flush(host);
    }
  }
};

struct ServerProcess {
  pid_t pid = -1;
  bool Start(const Settings& s, int maxPlayers) {
    std::vector<std::string> args = {
        s.server,    "--port",        std::to_string(s.port),    "--bind",
        "127.0.0.1", "--max-players", std::to_string(maxPlayers), "--http", "0"};
    if (!s.coalesceMs.empty()) {
      args.push_back("--coalesce-ms");
      args.push_back(s.coalesceMs);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(0, &set);  // the server gets one core to itself
    sched_setaffinity(pid, sizeof set, &set);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return true;
  }
  double CpuSeconds() const {
    std::ifstream in(Cat("/proc/", pid, "/stat"));
    std::string text((std::istreambuf_iterator<char>(in)), {});
    auto close = text.rfind(')');
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) utime = std::stol(field);
      if (i == 15) stime = std::stol(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
  }
  long RssKb() const {
    std::ifstream in(Cat("/proc/", pid, "/status"));
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
  }
  void Stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid, nullptr, WNOHANG) == pid) {
        pid = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
};

float Percentile(std::vector<float>& v, double p) {
  if (v.empty()) return 0;
  std::size_t k = std::min(v.size() - 1, std::size_t(p * double(v.size())));
  std::nth_element(v.begin(), v.begin() + long(k), v.end());
  return v[k];
}

struct StepResult {
  int clients = 0;
  bool ok = false;
  float p99 = 0;
};

StepResult RunStep(Settings& settings, int count) {
  StepResult result{count};
  Settings s = settings;
  if (s.threads == 0) s.threads = std::clamp(count / 100, 4, 12);
  ServerProcess server;
  if (!server.Start(s, count + 64)) {
    std::printf("cannot start %s\n", s.server.c_str());
    return result;
  }
  Shared shared;
  std::vector<Worker> workers(std::size_t(s.threads));
  ENetAddress address{};
  enet_address_set_host_ip(&address, "127.0.0.1");
  address.port = uint16_t(s.port);
  for (int t = 0; t < s.threads; ++t) {
    auto& w = workers[std::size_t(t)];
    w.settings = &s;
    w.shared = &shared;
    for (int i = t; i < count; i += s.threads) {
      Client c;
      c.index = i;
      c.room = i / s.roomSize;
      c.creator = i % s.roomSize == 0;
      c.others = std::min(s.roomSize, count - c.room * s.roomSize) - 1;
      w.clients.push_back(c);
    }
    w.host = enet_host_create(nullptr, w.clients.size() + 1, 1, 0, 0);
    enet_socket_set_option(w.host->socket, ENET_SOCKOPT_RCVBUF, 8 << 20);
    enet_socket_set_option(w.host->socket, ENET_SOCKOPT_SNDBUF, 8 << 20);
  }
  double joinStart = Now();
  for (auto& w : workers)
    for (std::size_t i = 0; i < w.clients.size(); ++i) {
      w.clients[i].peer = enet_host_connect(w.host, &address, 1, 0);
      w.clients[i].peer->data = reinterpret_cast<void*>(uintptr_t(i));
      // Same tuning as the game client (enet_transport.cpp).
      enet_peer_timeout(w.clients[i].peer, 0, 2000, 5000);
    }
  std::vector<std::thread> threads;
  for (int t = 0; t < s.threads; ++t)
    threads.emplace_back([&, t] {
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET(1 + t % int(std::max(1u, std::thread::hardware_concurrency() - 1)), &set);
      pthread_setaffinity_np(pthread_self(), sizeof set, &set);
      workers[std::size_t(t)].Loop();
    });
  bool allJoined = false;
  for (int i = 0; i < 3000 && !allJoined; ++i) {
    allJoined = shared.joined >= count;
    if (!allJoined) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  double joinTime = Now() - joinStart;
  if (!allJoined) {
    std::printf("%6d clients: only %d joined in 30 s\n", count, shared.joined.load());
  } else {
    double cpu0 = server.CpuSeconds();
    double t0 = Now();
    // Players do not send in lockstep: each starts at its own phase of the period.
    for (auto& w : workers)
      for (auto& c : w.clients) c.nextSend = t0 + std::fmod(c.index * 0.6180339887, 1.0) / s.rate;
    shared.sending = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(s.steady));
    shared.sending = false;
    double window = Now() - t0;
    double cpu = server.CpuSeconds() - cpu0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // drain what is in flight
    long rss = server.RssKb();
    shared.stop = true;
    for (auto& th : threads) th.join();
    threads.clear();
    std::vector<float> all;
    for (auto& w : workers) all.insert(all.end(), w.latencies.begin(), w.latencies.end());
    double expected = double(shared.expected);
    double ratio = expected > 0 ? double(shared.received) / expected : 0;
    float p50 = Percentile(all, 0.50) / 1000, p99 = Percentile(all, 0.99) / 1000,
          p999 = Percentile(all, 0.999) / 1000;
    std::printf(
        "%6d clients: %9.0f delivered/s  ratio %.5f  wrong %lld  latency ms p50 %.2f p99 "
        "%.2f p999 %.2f  server cpu %3.0f%%  rss %ld MB  joins %.0f/s\n",
        count, double(shared.received) / window, ratio, (long long)shared.wrong.load(), p50, p99,
        p999, 100 * cpu / window, rss / 1024, count / joinTime);
    std::fflush(stdout);
    result.ok = ratio > 0.999 && shared.wrong == 0;
    result.p99 = p99;
  }
  shared.stop = true;
  for (auto& th : threads) th.join();
  for (auto& w : workers) enet_host_destroy(w.host);
  server.Stop();
  return result;
}

// A room of `roomSize`: the master's connection is cut (no goodbye); how long until every
// other member hears of the new master. Then a late joiner catches up on the room's cache.
void RunRoomEvents(Settings& s) {
  ServerProcess server;
  if (!server.Start(s, 64)) return;
  ENetHost* host = enet_host_create(nullptr, 64, 1, 0, 0);
  ENetAddress address{};
  enet_address_set_host_ip(&address, "127.0.0.1");
  address.port = uint16_t(s.port);
  struct Peer {
    ENetPeer* peer;
    int actor = 0, master = 0;
    bool welcomed = false, inRoom = false;
    int cached = 0;
    std::size_t bytes = 0;
  };
  std::vector<Peer> peers;
  auto pump = [&](double seconds, const std::function<bool()>& done) {
    double end = Now() + seconds;
    std::vector<ServerMessage> msgs;
    std::string error;
    while (Now() < end && !done()) {
      ENetEvent e;
      if (enet_host_service(host, &e, 1) > 0) {
        do {
          Peer& p = peers[reinterpret_cast<uintptr_t>(e.peer->data)];
          if (e.type == ENET_EVENT_TYPE_CONNECT) {
            ENetPacket* pk = enet_packet_create(nullptr, 0, ENET_PACKET_FLAG_RELIABLE);
            auto hello = PacketOf({Framed(HelloMsg{"kelto", "x", "", ""})});
            enet_packet_resize(pk, hello.size());
            std::memcpy(pk->data, hello.data(), hello.size());
            enet_peer_send(e.peer, 0, pk);
          } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
            p.bytes += e.packet->dataLength;
            if (DecodeServerPacket({e.packet->data, e.packet->dataLength}, msgs, error) ==
                PacketError::None)
              for (auto& m : msgs) {
                if (std::holds_alternative<WelcomeMsg>(m)) p.welcomed = true;
                if (auto* j = std::get_if<JoinedRoomMsg>(&m)) {
                  p.inRoom = true;
                  p.actor = j->localActor;
                  p.master = j->masterActor;
                }
                if (auto* mc = std::get_if<MasterChangedMsg>(&m)) p.master = mc->actor;
                if (std::holds_alternative<InstantiatedMsg>(m) ||
                    std::holds_alternative<RpcCallMsg>(m))
                  ++p.cached;
              }
            enet_packet_destroy(e.packet);
          }
        } while (enet_host_check_events(host, &e) > 0);
      }
      enet_host_flush(host);
    }
    return done();
  };
  auto send = [&](Peer& p, const std::vector<uint8_t>& packet) {
    enet_peer_send(p.peer, 0,
                   enet_packet_create(packet.data(), packet.size(), ENET_PACKET_FLAG_RELIABLE));
  };
  auto add = [&] {
    peers.push_back({enet_host_connect(host, &address, 1, 0)});
    peers.back().peer->data = reinterpret_cast<void*>(uintptr_t(peers.size() - 1));
    enet_peer_timeout(peers.back().peer, 0, 2000, 5000);
  };
  for (int i = 0; i < s.roomSize; ++i) add();
  pump(5,
       [&] { return std::all_of(peers.begin(), peers.end(), [](auto& p) { return p.welcomed; }); });
  send(peers[0], PacketOf({Framed(CreateRoomMsg{"events", {}})}));
  pump(2, [&] { return peers[0].inRoom; });
  for (int i = 1; i < s.roomSize; ++i)
    send(peers[std::size_t(i)], PacketOf({Framed(JoinRoomMsg{"events"})}));
  pump(5,
       [&] { return std::all_of(peers.begin(), peers.end(), [](auto& p) { return p.inRoom; }); });

  // The master fills the cache: creations, each with a buffered call.
  std::vector<std::vector<uint8_t>> fill;
  for (int i = 1; i <= kCached; ++i) {
    int id = peers[0].actor * NetIds::kViewIdsPerActor + i;
    fill.push_back(
        Framed(InstantiateMsg{id, "Crate", {float(i), 0, 0}, QuatIdentity, 0, true, {}}));
    fill.push_back(
        Framed(RpcMsg{id, "RpcSetHp", RpcTarget::OthersBuffered, 0, {NetValue(uint8_t(100))}}));
  }
  send(peers[0], PacketOf(fill));
  pump(1, [] { return false; });

  add();
  Peer& late = peers.back();
  pump(5, [&] { return late.welcomed; });
  std::size_t bytesBefore = late.bytes;
  double t0 = Now();
  send(late, PacketOf({Framed(JoinRoomMsg{"events"})}));
  bool caught = pump(5, [&] { return late.inRoom && late.cached >= 2 * kCached; });
  std::printf("late joiner: %d cached events in %.2f ms, %zu bytes%s\n", late.cached,
              (Now() - t0) * 1000, late.bytes - bytesBefore, caught ? "" : " (incomplete)");

  // Cut the master without a goodbye; the server notices by its time-out.
  int oldMaster = peers[0].actor;
  enet_peer_reset(peers[0].peer);
  t0 = Now();
  bool switched = pump(30, [&] {
    for (std::size_t i = 1; i < peers.size(); ++i)
      if (peers[i].master == oldMaster) return false;
    return true;
  });
  std::printf("master switch after a cut connection: %s%.0f ms (ENet time-out detection)\n",
              switched ? "" : "not seen within ", (Now() - t0) * 1000);
  enet_host_destroy(host);
  server.Stop();
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
    if (a == "--full") {
      s.clients = {100, 200, 400, 800, 1600, 3200};
      s.steady = 15;
    } else if (a == "--clients") {
      s.clients.clear();
      std::stringstream list(next());
      for (std::string item; std::getline(list, item, ',');) s.clients.push_back(std::stoi(item));
    } else if (a == "--room") {
      s.roomSize = std::stoi(next());
    } else if (a == "--rate") {
      s.rate = std::stoi(next());
    } else if (a == "--steady") {
      s.steady = std::stod(next());
    } else if (a == "--threads") {
      s.threads = std::max(1, std::stoi(next()));
    } else if (a == "--port") {
      s.port = std::stoi(next());
    } else if (a == "--coalesce-ms") {
      s.coalesceMs = next();
    } else if (a == "--server") {
      s.server = next();
    } else {
      std::fprintf(stderr,
                   "usage: bench_net_load [--full] [--clients 100,200] [--room 8] "
                   "[--rate 20] [--steady 3] [--threads N] [--port N] [--coalesce-ms N] "
                   "[--server PATH]\n");
      return 2;
    }
  }
  signal(SIGPIPE, SIG_IGN);
  enet_initialize();
  std::printf("rooms of %d, %d Hz, %.0f s steady window, server pinned to core 0\n", s.roomSize,
              s.rate, s.steady);
  int knee = 0;
  for (int count : s.clients) {
    StepResult r = RunStep(s, count);
    if (r.ok && r.p99 < 10) knee = count;
  }
  std::printf("knee (most clients with every call delivered and p99 < 10 ms): %d\n", knee);
  RunRoomEvents(s);
  enet_deinitialize();
  return 0;
}
