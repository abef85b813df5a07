// Load generator for kelto-server over real ENet on loopback. For each load shape and client
// count it starts a fresh server pinned to a core of its own, connects the clients in rooms,
// lets every player send 32-byte remote calls through a steady window, and reports delivered
// messages per second, the delivery ratio (every call must reach exactly the players it was
// addressed to), one-way latency from the sender's timestamp, the server's CPU share and CPU
// microseconds per delivered message (from its /proc stat), memory, joins per second and how late
// the generator's own sends left (so that a generator falling behind is not taken for the
// server). The
// knee of a shape is the most clients with every call delivered and p99 under 10 ms (with
// --knee-steps, the gap between the last count within it and the first over it is halved that
// many times). With --reference each step runs again on the reference relay, which spends the
// least a relay can (one ENet packet per delivered message): the yardstick for the server's CPU
// per message, measured on the same machine at the same moment. After the ramps it measures a
// master switch after a cut connection and a late joiner's catch-up.
//
// Two shapes by default: rooms of 8 where each player calls the others at 20 Hz, and rooms of
// 50 where each player sends its transform to all at 5 Hz and to its nearest players at 10 Hz.
//
// The generator's threads never sleep on a timer while a datagram waits: they busy-poll their
// sockets (or, with --receive wait, block until a datagram arrives or their next send is due),
// so what is measured is the server's latency and not the generator's wake-ups. Their players
// still acknowledge once a frame, as the game client does (paced_acks.h).
//
//   bench_net_load                       short run (100 and 200 clients, 3 s windows)
//   bench_net_load --full --repeat 3     ramps to the knee, 15 s windows, three interleaved runs
//   bench_net_load --clients 200,800,1600 --reference   against the reference relay
//   bench_net_load --room 16 --rate 60 --clients 800 --steady 5   one custom shape
//   bench_net_load --server-core 3 --client-cores 4-7            explicit pinning
#include <enet/enet.h>
#include <fcntl.h>
#include <poll.h>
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
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "idle_cores.h"
#include "paced_acks.h"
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

// A load: rooms of `roomSize`, each player calling all others at `rate` Hz and, when
// `nearRate` is set, its `near` nearest players (by actor number, around the room) at
// `nearRate` Hz in all: the ticks between two calls to all go to the near players alone.
struct Shape {
  std::string name;
  int roomSize = 8;
  int rate = 20;
  int nearRate = 0;
  int near = 0;
  std::vector<int> clients;
  int TickRate() const { return std::max(rate, nearRate); }
  int TicksPerCallToAll() const { return std::max(1, TickRate() / rate); }
};

enum class Receive { Busy, Wait };

struct Settings {
  std::vector<Shape> shapes;
  double steady = 3;
  int repeat = 1;
  int threads = 0;  // 0: one per client core
  int port = 27555;
  int serverCore = -1;           // -1: the idlest core
  std::vector<int> clientCores;  // empty: the next idlest cores
  Receive receive = Receive::Busy;
  // The game client's frame rate: its acknowledgements leave once a frame (paced_acks.h).
  // 0: each datagram is acknowledged as soon as it is read.
  double clientFps = 60;
  std::string server = KELTO_SERVER_BIN;
  // With `reference`, every step runs a second time on the reference relay right after.
  bool reference = false;
  std::string referenceServer = KELTO_REFERENCE_RELAY_BIN;
  // Where in the send period each player's calls fall: spread as evenly as the golden ratio
  // spreads them (every room's players at least a few milliseconds apart), or at random, as
  // players whose clocks know nothing of each other are (fixed for a given player index).
  bool randomPhases = false;
  int kneeSteps = 0;    // bisection steps between the last step within the knee and the next
  int serverSlots = 0;  // the server's --max-players; 0: each step's clients and 64 more
  std::string serverLog = "bench_net_server.log";
};

constexpr int kSceneView = 1;
constexpr int kCached = 50;  // creations and buffered calls the late joiner catches up on
constexpr double kKneeP99Ms = 10;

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

// A number in [0, 1) fixed for `index` and scattered like a random one.
double ScatteredUnit(uint64_t index) {
  uint64_t z = index * 0x9E3779B97F4A7C15ull + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return double(z >> 11) * 0x1.0p-53;
}

void PinThread(int core) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(core, &set);
  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

// Waits until the socket is readable or `deadline` (steady seconds) passes, without a timer
// of its own: spinning on a non-blocking poll, or blocking in ppoll with the exact time left.
void WaitReadable(int fd, double deadline, Receive mode, const std::atomic<bool>& stop) {
  pollfd p{fd, POLLIN, 0};
  if (mode == Receive::Busy) {
    while (!stop && poll(&p, 1, 0) == 0 && Now() < deadline) {
    }
    return;
  }
  double left = deadline - Now();
  if (left <= 0) return;
  timespec t{time_t(left), long((left - std::floor(left)) * 1e9)};
  ppoll(&p, 1, &t, nullptr);
}

struct Client {
  ENetPeer* peer = nullptr;
  int index = 0;  // global
  int room = 0;
  bool creator = false;
  int members = 0;  // of its room, itself included
  enum Stage { Connecting, Hello, Joining, InRoom } stage = Connecting;
  int actor = 0;
  int master = 0;
  double nextSend = 0;
  double nextFrame = 0;
  int64_t tick = 0;
  double joinRetryAt = 0;
  uint32_t seq = 0;
  std::vector<int64_t> lastSeq;  // per sender actor
};

struct Shared {
  std::atomic<int> joined{0};
  std::atomic<bool> sending{false};
  std::atomic<bool> stop{false};
  std::atomic<int64_t> sent{0};
  std::atomic<int64_t> expected{0};  // deliveries the sent calls are addressed to
  std::atomic<int64_t> received{0};
  std::atomic<int64_t> wrong{0};  // duplicates, reordering or strangers
};

struct Worker {
  const Settings* settings;
  const Shape* shape;
  Shared* shared;
  std::vector<Client> clients;
  ENetHost* host = nullptr;
  std::vector<float> latencies;
  // How late each tick's calls left after they were due (us): a generator that keeps up sends
  // within microseconds, one that falls behind shows it here rather than as server latency.
  std::vector<float> sendLags;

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
        o.maxPlayers = uint8_t(shape->roomSize + 2);
        Send(c, PacketOf({Framed(CreateRoomMsg{Cat("r", c.room), o})}));
      }
    } else if (auto* j = std::get_if<JoinedRoomMsg>(&m)) {
      c.stage = Client::InRoom;
      c.actor = j->localActor;
      c.master = j->masterActor;
      c.lastSeq.assign(std::size_t(shape->roomSize) + 16, -1);
      shared->joined++;
    } else if (std::holds_alternative<OpFailedMsg>(m)) {
      c.joinRetryAt = Now() + 0.05;  // the room's creator is not in yet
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
          int64_t(seq) <= c.lastSeq[std::size_t(r->sender)])
        shared->wrong++;
      else
        c.lastSeq[std::size_t(r->sender)] = seq;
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

  // One call stamped with the time and the sender's sequence number.
  std::vector<uint8_t> Call(Client& c, RpcTarget target, int32_t targetActor) {
    ByteArray payload(32, 0);
    double stamp = Now();
    std::memcpy(payload.data(), &stamp, 8);
    std::memcpy(payload.data() + 8, &c.seq, 4);
    ++c.seq;
    return Framed(
        RpcMsg{kSceneView, "RpcBench", target, targetActor, {NetValue(std::move(payload))}});
  }

  // A tick's calls: to all others, or (between those, in a shape with near players) one call
  // to each of the `near` actors around the sender's own number.
  void SendTick(Client& c) {
    std::vector<std::vector<uint8_t>> calls;
    int64_t expected = 0;
    if (c.tick++ % shape->TicksPerCallToAll() == 0) {
      calls.push_back(Call(c, RpcTarget::Others, 0));
      expected = c.members - 1;
    } else {
      int others = std::min(shape->near, c.members - 1);
      for (int k = 0; k < others; ++k) {
        int step = k / 2 + 1;
        int offset = k % 2 == 0 ? step : -step;
        int target = (c.actor - 1 + offset + c.members * 8) % c.members + 1;
        calls.push_back(Call(c, RpcTarget::Player, target));
      }
      expected = others;
    }
    Send(c, PacketOf(calls));
    shared->sent += int64_t(calls.size());
    shared->expected += expected;
  }

  // ENet walks every peer on each service call, so it is called again only while datagrams
  // wait. Between passes the thread waits for a datagram or its next send (WaitReadable).
  void Loop() {
    std::vector<ServerMessage> messages;
    std::string error;
    double due = 0;
    const bool paced = settings->clientFps > 0;
    const double framePeriod = paced ? 1.0 / settings->clientFps : 0;
    if (paced) {
      kelto::bench::PaceAcks(host->socket);
      // Each player's frames run at a phase of their own.
      double start = Now();
      for (auto& c : clients)
        c.nextFrame = start + std::fmod(c.index * 0.381966, 1.0) * framePeriod;
    }
    while (!shared->stop) {
      WaitReadable(host->socket, std::min(due, Now() + 0.001), settings->receive, shared->stop);
      ENetEvent e;
      for (int calls = 0; calls < 64; ++calls) {
        int r = enet_host_service(host, &e, 0);
        if (r > 0) {
          do Handle(e, messages, error);
          while (enet_host_check_events(host, &e) > 0);
        }
        pollfd p{host->socket, POLLIN, 0};
        if (r <= 0 || poll(&p, 1, 0) <= 0) break;
      }
      double now = Now();
      due = now + 1;
      double period = 1.0 / shape->TickRate();
      for (auto& c : clients) {
        if (paced) {
          // The player's frame: what it acknowledges since its last one leaves now, before
          // the frame's own data, as the game client's poll comes before its send.
          if (now >= c.nextFrame) {
            kelto::bench::ReleaseAcks(c.peer->outgoingPeerID);
            c.nextFrame = std::max(c.nextFrame + framePeriod, now - 0.5 * framePeriod);
          }
          due = std::min(due, c.nextFrame);
        }
        if (c.stage == Client::Joining && !c.creator && c.joinRetryAt <= now) {
          c.joinRetryAt = now + 1e9;
          Send(c, PacketOf({Framed(JoinRoomMsg{Cat("r", c.room)})}));
        }
        if (c.stage == Client::Joining && !c.creator) due = std::min(due, c.joinRetryAt);
        if (c.stage == Client::InRoom && shared->sending) {
          if (now >= c.nextSend) {
            sendLags.push_back(float((now - c.nextSend) * 1e6));
            c.nextSend = std::max(c.nextSend + period, now - 0.5 * period);
            SendTick(c);
          }
          due = std::min(due, c.nextSend);
        }
      }
      enet_host_flush(host);
    }
    if (paced) kelto::bench::UnpaceAcks();
  }
};

struct ServerProcess {
  pid_t pid = -1;
  // The server's output goes to the settings' log file, appended to, one run after another.
  bool Start(const Settings& s, int maxPlayers) {
    std::vector<std::string> args = {
        s.server,    "--port",        std::to_string(s.port),     "--bind",
        "127.0.0.1", "--max-players", std::to_string(maxPlayers), "--http",
        "0"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, s.serverLog.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(s.serverCore, &set);
    sched_setaffinity(pid, sizeof set, &set);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return waitpid(pid, nullptr, WNOHANG) == 0;
  }
  double CpuSeconds() const {
    std::ifstream in(Cat("/proc/", pid, "/stat"));
    std::string text((std::istreambuf_iterator<char>(in)), {});
    auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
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
  int run = 0;
  bool measured = false;  // every client joined and the window ran
  bool delivered = false;
  float p99 = 0;
  double cpuShare = 0;
  double cpuUsPerMessage = 0;
  bool Ok() const { return measured && delivered && p99 < kKneeP99Ms; }
};

StepResult RunStep(const Settings& s, const Shape& shape, int count, const std::string& label) {
  StepResult result;
  int threads = s.threads > 0 ? s.threads : int(s.clientCores.size());
  threads = std::max(1, std::min(threads, count));
  ServerProcess server;
  if (!server.Start(s, s.serverSlots > 0 ? std::max(s.serverSlots, count) : count + 64)) {
    std::printf("cannot start %s (see %s)\n", s.server.c_str(), s.serverLog.c_str());
    return result;
  }
  Shared shared;
  std::vector<Worker> workers(static_cast<std::size_t>(threads));
  ENetAddress address{};
  enet_address_set_host_ip(&address, "127.0.0.1");
  address.port = uint16_t(s.port);
  for (int t = 0; t < threads; ++t) {
    auto& w = workers[std::size_t(t)];
    w.settings = &s;
    w.shape = &shape;
    w.shared = &shared;
    for (int i = t; i < count; i += threads) {
      Client c;
      c.index = i;
      c.room = i / shape.roomSize;
      c.creator = i % shape.roomSize == 0;
      c.members = std::min(shape.roomSize, count - c.room * shape.roomSize);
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
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t)
    running.emplace_back([&, t] {
      PinThread(s.clientCores[std::size_t(t) % s.clientCores.size()]);
      workers[std::size_t(t)].Loop();
    });
  bool allJoined = false;
  for (int i = 0; i < 3000 && !allJoined; ++i) {
    allJoined = shared.joined >= count;
    if (!allJoined) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  double joinTime = Now() - joinStart;
  if (!allJoined) {
    std::printf("%-10s %5d clients: only %d joined in 30 s\n", label.c_str(), count,
                shared.joined.load());
  } else {
    double cpu0 = server.CpuSeconds();
    double t0 = Now();
    // Players do not send in lockstep: each starts at its own phase of the period.
    for (auto& w : workers)
      for (auto& c : w.clients)
        c.nextSend = t0 + (s.randomPhases ? ScatteredUnit(uint64_t(c.index))
                                          : std::fmod(c.index * 0.6180339887, 1.0)) /
                              shape.TickRate();
    shared.sending = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(s.steady));
    shared.sending = false;
    double window = Now() - t0;
    double cpuWindow = server.CpuSeconds() - cpu0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // drain what is in flight
    // Every delivery of the window's calls, the last ones' included, against all the CPU
    // the server spent on them.
    double cpuAll = server.CpuSeconds() - cpu0;
    long rss = server.RssKb();
    shared.stop = true;
    for (auto& th : running) th.join();
    running.clear();
    std::vector<float> all;
    for (auto& w : workers) all.insert(all.end(), w.latencies.begin(), w.latencies.end());
    double expected = double(shared.expected);
    double received = double(shared.received);
    double ratio = expected > 0 ? received / expected : 0;
    float p50 = Percentile(all, 0.50) / 1000, p99 = Percentile(all, 0.99) / 1000,
          p999 = Percentile(all, 0.999) / 1000;
    std::vector<float> lags;
    for (auto& w : workers) lags.insert(lags.end(), w.sendLags.begin(), w.sendLags.end());
    float lagP99 = Percentile(lags, 0.99) / 1000;
    result.measured = true;
    result.delivered = ratio > 0.999 && ratio < 1.001 && shared.wrong == 0;
    result.p99 = p99;
    result.cpuShare = 100 * cpuWindow / window;
    result.cpuUsPerMessage = received > 0 ? cpuAll * 1e6 / received : 0;
    std::printf(
        "%-10s %5d clients: %8.0f delivered/s  ratio %.5f  wrong %lld  latency ms p50 %.2f "
        "p99 %.2f p999 %.2f  server cpu %3.0f%% %.2f us/msg  rss %ld MB  joins %.0f/s  "
        "send lag p99 %.2f ms%s\n",
        label.c_str(), count, received / window, ratio, (long long)shared.wrong.load(), p50, p99,
        p999, result.cpuShare, result.cpuUsPerMessage, rss / 1024, count / joinTime, lagP99,
        result.Ok() ? "" : "  (over the knee)");
    std::fflush(stdout);
  }
  shared.stop = true;
  for (auto& th : running) th.join();
  for (auto& w : workers) enet_host_destroy(w.host);
  server.Stop();
  return result;
}

void RunRoomEvents(const Settings& s) {
  constexpr int kRoomSize = 8;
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
  std::atomic<bool> never{false};
  auto pump = [&](double seconds, const std::function<bool()>& done) {
    double end = Now() + seconds;
    std::vector<ServerMessage> msgs;
    std::string error;
    while (Now() < end && !done()) {
      WaitReadable(host->socket, std::min(end, Now() + 0.001), s.receive, never);
      ENetEvent e;
      if (enet_host_service(host, &e, 0) > 0) {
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
  for (int i = 0; i < kRoomSize; ++i) add();
  pump(5,
       [&] { return std::all_of(peers.begin(), peers.end(), [](auto& p) { return p.welcomed; }); });
  send(peers[0], PacketOf({Framed(CreateRoomMsg{"events", {}})}));
  pump(2, [&] { return peers[0].inRoom; });
  for (int i = 1; i < kRoomSize; ++i)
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

// Every run of every step, by shape and client count, and the figures across the runs.
struct Results {
  std::map<std::string, std::map<int, std::vector<StepResult>>> steps;

  static std::string Spread(const std::vector<StepResult>& runs, double StepResult::*field,
                            const char* format) {
    double lo = 1e300, hi = -1e300;
    for (auto& r : runs)
      if (r.measured) lo = std::min(lo, r.*field), hi = std::max(hi, r.*field);
    if (lo > hi) return "-";
    char a[32], b[32];
    std::snprintf(a, sizeof a, format, lo);
    std::snprintf(b, sizeof b, format, hi);
    return lo == hi ? std::string(a) : Cat(a, "..", b);
  }

  void Print(const Settings& s) const {
    std::printf("\nsummary (%d run%s of %.0f s windows; ranges are min..max over the runs)\n",
                s.repeat, s.repeat == 1 ? "" : "s", s.steady);
    for (auto& shape : s.shapes) {
      PrintShape(s, shape.name);
      if (s.reference) PrintShape(s, ReferenceLabel(shape));
    }
  }

  // A run's knee is the most clients within the knee with every smaller count tried in that
  // run within it too; the shape's knee is the smallest over the runs.
  void PrintShape(const Settings& s, const std::string& label) const {
    auto found = steps.find(label);
    if (found == steps.end()) return;
    std::vector<int> kneeByRun(std::size_t(s.repeat), 0);
    std::vector<bool> failed(std::size_t(s.repeat), false);
    for (auto& [count, runs] : found->second) {
      int ok = 0;
      for (auto& r : runs) {
        auto run = std::size_t(r.run);
        if (r.Ok()) {
          ++ok;
          if (!failed[run]) kneeByRun[run] = count;
        } else {
          failed[run] = true;
        }
      }
      double lo = 1e300, hi = -1e300;
      for (auto& r : runs)
        if (r.measured) lo = std::min(lo, double(r.p99)), hi = std::max(hi, double(r.p99));
      std::printf(
          "%-10s %5d clients: %d/%zu runs within the knee  p99 ms %s  cpu %s%%  %s us/msg\n",
          label.c_str(), count, ok, runs.size(),
          lo > hi ? "-" : Cat(Fixed(lo), lo == hi ? "" : Cat("..", Fixed(hi))).c_str(),
          Spread(runs, &StepResult::cpuShare, "%.0f").c_str(),
          Spread(runs, &StepResult::cpuUsPerMessage, "%.2f").c_str());
    }
    int knee = *std::min_element(kneeByRun.begin(), kneeByRun.end());
    std::string perRun;
    for (int k : kneeByRun) perRun += Cat(perRun.empty() ? "" : ", ", k);
    std::string atKnee = "-";
    if (knee) atKnee = Spread(found->second.at(knee), &StepResult::cpuUsPerMessage, "%.2f");
    std::printf(
        "knee %-10s (most clients with every call delivered and p99 < %.0f ms, in every run): "
        "%d (per run: %s), server cpu %s us per delivered message there\n",
        label.c_str(), kKneeP99Ms, knee, perRun.c_str(), atKnee.c_str());
  }
  static std::string ReferenceLabel(const Shape& shape) { return shape.name + "/ref"; }
  static std::string Fixed(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
  }
};

// The server on the idlest core, the generator's threads on the next idlest ones: those at
// least 60% idle, up to eight, and on a machine without that many, the idlest others up to
// four (the figures then carry the machine's load; the run says so).
bool ChooseCores(Settings& s) {
  auto cores = kelto::bench::CoresByIdleness(0.5);
  if (cores.empty()) return false;
  auto given = [&](int core) {
    return std::find(s.clientCores.begin(), s.clientCores.end(), core) != s.clientCores.end();
  };
  if (s.serverCore < 0)
    for (auto& c : cores)
      if (!given(c.core)) {
        s.serverCore = c.core;
        break;
      }
  if (s.clientCores.empty()) {
    for (auto& c : cores)
      if (c.core != s.serverCore && c.idle >= 0.6 && s.clientCores.size() < 8)
        s.clientCores.push_back(c.core);
    for (auto& c : cores)
      if (c.core != s.serverCore && !given(c.core) && s.clientCores.size() < 4)
        s.clientCores.push_back(c.core);
  }
  std::string idle;
  int busy = 0;
  for (auto& c : cores) {
    idle += Cat(idle.empty() ? "" : " ", c.core, ":", int(c.idle * 100), "%");
    if ((c.core == s.serverCore || given(c.core)) && c.idle < 0.6) ++busy;
  }
  std::printf("idle share per core: %s\n", idle.c_str());
  if (busy)
    std::printf("warning: %d of the chosen cores are busy with other work; figures include it\n",
                busy);
  return !s.clientCores.empty();
}

constexpr const char* kUsage =
    "usage: bench_net_load [options]\n"
    "  --full               ramp 100..3200 clients with 15 s windows (default: 100,200; 3 s)\n"
    "  --clients 800,1600   client counts of every shape's ramp\n"
    "  --only rooms8|br     one of the two default shapes\n"
    "  --room N --rate HZ   one custom shape instead: rooms of N, each calling the others at HZ\n"
    "  --steady S           seconds of each measured window\n"
    "  --repeat N           N runs of every step, interleaved; the summary gives the spread\n"
    "  --threads N          generator threads (default: one per client core)\n"
    "  --server-core C      the server's core (default: the idlest)\n"
    "  --client-cores LIST  the generator's cores, e.g. 4-7,9 (default: the next idlest)\n"
    "  --client-fps F       the players' frame rate: what each acknowledges leaves once a\n"
    "                       frame, as from the game client (default 60; 0: every datagram\n"
    "                       is acknowledged as soon as it is read)\n"
    "  --phases spread|random  where each player's calls fall in the send period: spread\n"
    "                       evenly (default), or at random as independent clients are\n"
    "  --receive busy|wait  busy-poll the sockets (default), or block until a datagram or a\n"
    "                       send is due\n"
    "  --server-log FILE    where the server's output goes (default bench_net_server.log)\n"
    "  --server PATH        the server binary\n"
    "  --reference          run every step on the reference relay too (one ENet packet per\n"
    "                       delivered message), right after kelto-server\n"
    "  --knee-steps N       halve the gap around each run's knee N times (default 0; 3 with\n"
    "                       --full)\n"
    "  --port N             the server's UDP port (default 27555)\n"
    "  --server-slots N     the server's --max-players, as deployed (default: the clients\n"
    "                       and 64 more; ENet walks every slot on each pass)\n"
    "  --help               this text\n";

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  std::vector<int> counts = {100, 200};
  bool full = false, countsGiven = false, kneeStepsGiven = false;
  std::string only;
  int room = 0, rate = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&] {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n%s", a.c_str(), kUsage);
        std::exit(2);
      }
      return std::string(argv[++i]);
    };
    auto number = [&] {
      std::string v = next();
      try {
        return std::stoi(v);
      } catch (...) {
        std::fprintf(stderr, "%s: not a number: %s\n", a.c_str(), v.c_str());
        std::exit(2);
      }
    };
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--full") {
      full = true;
    } else if (a == "--clients") {
      counts.clear();
      countsGiven = true;
      std::stringstream list(next());
      for (std::string item; std::getline(list, item, ',');)
        counts.push_back(std::atoi(item.c_str()));
      if (std::any_of(counts.begin(), counts.end(), [](int n) { return n < 1; })) {
        std::fprintf(stderr, "--clients: counts must be positive\n");
        return 2;
      }
    } else if (a == "--only") {
      only = next();
    } else if (a == "--room") {
      room = number();
    } else if (a == "--rate") {
      rate = number();
    } else if (a == "--steady") {
      s.steady = std::atof(next().c_str());
    } else if (a == "--repeat") {
      s.repeat = std::max(1, number());
    } else if (a == "--threads") {
      s.threads = std::max(1, number());
    } else if (a == "--server-core") {
      s.serverCore = number();
    } else if (a == "--client-cores") {
      if (!kelto::bench::ParseCoreList(next(), s.clientCores)) {
        std::fprintf(stderr, "--client-cores: expected a list like 4-7,9\n");
        return 2;
      }
    } else if (a == "--receive") {
      std::string mode = next();
      if (mode != "busy" && mode != "wait") {
        std::fprintf(stderr, "--receive: busy or wait\n");
        return 2;
      }
      s.receive = mode == "busy" ? Receive::Busy : Receive::Wait;
    } else if (a == "--client-fps") {
      s.clientFps = std::atof(next().c_str());
      if (!(s.clientFps >= 0)) {
        std::fprintf(stderr, "--client-fps: a frame rate, or 0\n");
        return 2;
      }
    } else if (a == "--server-log") {
      s.serverLog = next();
    } else if (a == "--server-slots") {
      s.serverSlots = std::max(0, number());
    } else if (a == "--port") {
      s.port = number();
    } else if (a == "--phases") {
      std::string v = next();
      if (v != "spread" && v != "random") {
        std::fprintf(stderr, "--phases: spread or random\n");
        return 2;
      }
      s.randomPhases = v == "random";
    } else if (a == "--reference") {
      s.reference = true;
    } else if (a == "--knee-steps") {
      s.kneeSteps = std::max(0, number());
      kneeStepsGiven = true;
    } else if (a == "--server") {
      s.server = next();
    } else {
      std::fprintf(stderr, "unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    }
  }
  if (full) {
    if (!countsGiven) counts = {100, 200, 400, 800, 1200, 1600, 2400, 3200};
    if (s.steady == 3) s.steady = 15;
    if (!kneeStepsGiven) s.kneeSteps = 3;
  }
  if (room > 0 || rate > 0) {
    s.shapes.push_back(
        {Cat("rooms", room ? room : 8), room ? room : 8, rate ? rate : 20, 0, 0, counts});
  } else {
    if (only.empty() || only == "rooms8") s.shapes.push_back({"rooms8", 8, 20, 0, 0, counts});
    if (only.empty() || only == "br") s.shapes.push_back({"br", 50, 5, 10, 6, counts});
    if (s.shapes.empty()) {
      std::fprintf(stderr, "--only: rooms8 or br\n");
      return 2;
    }
  }
  signal(SIGPIPE, SIG_IGN);
  if (!ChooseCores(s)) {
    std::fprintf(stderr, "no core to run the generator on\n");
    return 1;
  }
  if (std::find(s.clientCores.begin(), s.clientCores.end(), s.serverCore) != s.clientCores.end())
    std::printf("warning: the server shares core %d with the generator\n", s.serverCore);
  if (s.receive == Receive::Busy && s.threads > int(s.clientCores.size()))
    std::printf("warning: %d busy-polling threads on %zu cores measure the generator\n", s.threads,
                s.clientCores.size());
  std::string clientCores;
  for (int c : s.clientCores) clientCores += Cat(clientCores.empty() ? "" : ",", c);
  std::printf(
      "server on core %d (log: %s), generator on cores %s, %s receive, %.0f s windows, %s "
      "phases, %s\n",
      s.serverCore, s.serverLog.c_str(), clientCores.c_str(),
      s.receive == Receive::Busy ? "busy-poll" : "blocking", s.steady,
      s.randomPhases ? "random" : "spread",
      s.clientFps > 0 ? Cat("acknowledgements once a frame at ", s.clientFps, " fps").c_str()
                      : "every datagram acknowledged at once");
  for (auto& shape : s.shapes)
    std::printf("%-10s rooms of %d, calls to all at %d Hz%s\n", shape.name.c_str(), shape.roomSize,
                shape.rate,
                shape.nearRate
                    ? Cat(", to the ", shape.near, " nearest at ", shape.nearRate, " Hz").c_str()
                    : "");
  std::fflush(stdout);
  enet_initialize();
  Results results;
  // Runs interleave: each run goes through every shape's ramp before the next run starts (and
  // with --reference, each step on kelto-server is followed by the same step on the reference
  // relay). A shape's ramp stops after two steps in a row over the knee; with --knee-steps the
  // gap between the last step within the knee and the first over it is then halved that many
  // times, in steps of whole rooms.
  Settings referenceSettings = s;
  referenceSettings.server = s.referenceServer;
  auto step = [&](const Shape& shape, int count, int run) {
    StepResult r = RunStep(s, shape, count, shape.name);
    r.run = run;
    results.steps[shape.name][count].push_back(r);
    if (s.reference) {
      StepResult ref = RunStep(referenceSettings, shape, count, Results::ReferenceLabel(shape));
      ref.run = run;
      results.steps[Results::ReferenceLabel(shape)][count].push_back(ref);
    }
    return r.Ok();
  };
  for (int run = 0; run < s.repeat; ++run)
    for (auto& shape : s.shapes) {
      int over = 0, within = 0, firstOver = 0;
      for (int count : shape.clients) {
        if (over >= 2) break;
        if (step(shape, count, run)) {
          over = 0;
          if (!firstOver) within = count;
        } else {
          ++over;
          if (!firstOver) firstOver = count;
        }
      }
      for (int k = 0; k < s.kneeSteps && firstOver; ++k) {
        int middle = (within + firstOver) / 2 / shape.roomSize * shape.roomSize;
        if (middle <= within) break;
        (step(shape, middle, run) ? within : firstOver) = middle;
      }
    }
  results.Print(s);
  RunRoomEvents(s);
  enet_deinitialize();
  return 0;
}
