/*
 * Takes messages through the wire format in both directions: they are encoded, framed and gathered
 * into a packet, then decoded as a client's or a server's packet and compared with what went in.
 * Packet and RoundTripClient carry the valid path, while RawPacket and RejectClient feed the
 * decoder bodies written byte by byte that it must refuse with a reason. Further tests cover the
 * packet header, the limits the encoder applies itself, random damage to a valid packet, and the
 * exact typing of property tables.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "platform/net/protocol.h"

namespace kelto::net {
namespace {

// A refused encode is recorded as a non-fatal failure, so the packet is still built and the
// calling test goes on. Works for client and server messages alike.
template <class M>
std::vector<uint8_t> Packet(const M& message) {
  std::vector<uint8_t> framed;
  EXPECT_TRUE(EncodeMessage(message, framed));
  PacketWriter writer;
  writer.AppendFramed(framed);
  return writer.Take();
}

// Insists on exactly one decoded message. A failure yields nullopt, which callers must test before
// dereferencing; a message of another type makes std::get throw and fails the test.
template <class M>
std::optional<M> RoundTripClient(const M& message) {
  std::vector<ClientMessage> out;
  std::string error;
  auto packet = Packet(message);
  if (DecodeClientPacket(packet, out, error) != PacketError::None || out.size() != 1) {
    ADD_FAILURE() << error;
    return std::nullopt;
  }
  return std::get<M>(out[0]);
}

// Builds a packet by hand from raw body bytes, for bodies the writer refuses to produce.
std::vector<uint8_t> RawPacket(uint8_t type, const std::vector<uint8_t>& body) {
  // The type and body are framed as given, which lets an unknown type or a cut-off body get as far
  // as the decoder.
  std::vector<uint8_t> framed;
  FrameMessage(type, body, framed);
  PacketWriter writer;
  writer.AppendFramed(framed);
  return writer.Take();
}

// Hands back the decoder's error text so that a caller can check the cause. The output list must
// stay empty too, even when messages ahead of the bad one were readable.
std::string RejectClient(const std::vector<uint8_t>& packet) {
  std::vector<ClientMessage> out;
  std::string error;
  EXPECT_NE(DecodeClientPacket(packet, out, error), PacketError::None);
  EXPECT_TRUE(out.empty());
  return error;
}

TEST(NetCodec, EveryValueTypeRoundTrips) {
  PropertyTable nested{{"hp", uint8_t(7)}, {"gone", nullptr}};
  // Holds the edges of each type: the largest byte, empty strings and arrays, tables within
  // values. The lowest int32 is written as a subtraction because 2147483648 does not fit an int,
  // so its negation would have a wider type.
  std::vector<NetValue> values = {
      NetValue(),
      NetValue(uint8_t(255)),
      NetValue(true),
      NetValue(false),
      NetValue(int32_t(-2147483647 - 1)),
      NetValue(1.5f),
      NetValue(std::string("Ann|1,2")),
      NetValue(std::string()),
      NetValue(Vec3{1, -2, 3.25f}),
      NetValue(Quat{0.5f, 0.5f, -0.5f, 0.5f}),
      NetValue(ByteArray{0, 1, 254, 255}),
      NetValue(nested),
      NetValue(NetArray{NetValue(int32_t(1)), NetValue("two"), NetValue(NetArray{})}),
  };
  RpcMsg rpc;
  rpc.netId = 1000001;
  rpc.method = "RpcdoDamagebyItemIndex";
  rpc.target = RpcTarget::OthersBuffered;
  rpc.targetActor = 3;
  rpc.args = values;
  auto back = RoundTripClient(rpc);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->netId, rpc.netId);
  EXPECT_EQ(back->method, rpc.method);
  EXPECT_EQ(back->target, RpcTarget::OthersBuffered);
  EXPECT_EQ(back->targetActor, 3);
  // Fatal on purpose: the loop below indexes both lists by the same i.
  ASSERT_EQ(back->args.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(back->args[i], values[i]) << i << ": " << back->args[i].Describe();
}

// std::any_cast needs the exact type, so a byte must come out as uint8_t and not widened to int. A
// null value comes out as an empty any.
TEST(NetCodec, ValuesBecomeTheHandlersCppTypes) {
  EXPECT_EQ(NetValue(uint8_t(3)).ToAny().type(), typeid(uint8_t));
  EXPECT_EQ(NetValue(int32_t(3)).ToAny().type(), typeid(int));
  EXPECT_EQ(NetValue(3.0f).ToAny().type(), typeid(float));
  EXPECT_EQ(NetValue("x").ToAny().type(), typeid(std::string));
  EXPECT_EQ(NetValue(Vec3{}).ToAny().type(), typeid(Vec3));
  EXPECT_EQ(NetValue(QuatIdentity).ToAny().type(), typeid(Quat));
  EXPECT_EQ(NetValue(ByteArray{1}).ToAny().type(), typeid(ByteArray));
  EXPECT_EQ(NetValue(PropertyTable{}).ToAny().type(), typeid(PropertyTable));
  EXPECT_FALSE(NetValue().ToAny().has_value());
  EXPECT_EQ(NetValue::FromAny(std::any(int(4))), NetValue(int32_t(4)));
  EXPECT_FALSE(NetValue::FromAny(std::any(4.0)));  // a double has no wire form
}

TEST(NetCodec, SeveralMessagesShareOnePacketInOrder) {
  PacketWriter writer;
  std::vector<uint8_t> framed;
  JoinedRoomMsg joined;
  joined.created = true;
  joined.name = "room-1";
  joined.localActor = 2;
  joined.masterActor = 1;
  joined.options.maxPlayers = 8;
  joined.options.lobbyProperties = {"R", "Id", "P", "S", "MM", "St"};
  joined.options.customProperties.Set("MM", false);
  joined.scene = "Level1";
  joined.players = {{1, "Ann", "u1", {{"St", uint8_t(1)}}}, {2, "Bob", "u2", {}}};
  ASSERT_TRUE(EncodeMessage(joined, framed));
  writer.AppendFramed(framed);
  // Starts again from an empty buffer so that the second append holds just the new message.
  framed.clear();
  ASSERT_TRUE(EncodeMessage(MasterChangedMsg{2}, framed));
  writer.AppendFramed(framed);

  std::vector<ServerMessage> out;
  std::string error;
  ASSERT_EQ(DecodeServerPacket(writer.Take(), out, error), PacketError::None) << error;
  ASSERT_EQ(out.size(), 2u);
  // std::get also checks the order: it throws if the first message out is not the first one put
  // in.
  auto& j = std::get<JoinedRoomMsg>(out[0]);
  EXPECT_EQ(j.name, "room-1");
  EXPECT_EQ(j.options.lobbyProperties.size(), 6u);
  ASSERT_EQ(j.players.size(), 2u);
  EXPECT_EQ(j.players[0].nickname, "Ann");
  EXPECT_EQ(*j.players[0].properties.Get<uint8_t>("St"), 1);
  EXPECT_EQ(std::get<MasterChangedMsg>(out[1]).actor, 2);
}

TEST(NetCodec, EveryTruncationIsRejected) {
  InstantiateMsg msg;
  msg.netId = 2000001;
  msg.templateName = "PlayerCharacter";
  // A string and a nested table make the cuts below fall inside lengths, keys and values, not just
  // between fixed fields.
  msg.data = {NetValue("saved"), NetValue(PropertyTable{{"k", int32_t(1)}})};
  auto packet = Packet(msg);
  // Stops one byte short of the full size, since the whole packet is valid and would not be
  // rejected.
  for (std::size_t n = 0; n < packet.size(); ++n) {
    std::vector<uint8_t> cut(packet.begin(), packet.begin() + n);
    if (n == kPacketHeaderBytes) continue;  // a bare header is a valid, empty packet
    RejectClient(cut);
  }
}

TEST(NetCodec, MalformedBodiesAreRejectedWithAReason) {
  // The reason is a fragment the error must contain, so a body refused for some other cause still
  // fails; what merely labels the case in the output.
  struct Case {
    const char* what;
    uint8_t type;
    std::vector<uint8_t> body;
    const char* reason;
  };
  // RpcMsg body: netId (4), method (name), target, targetActor (4), args.
  auto rpcWith = [](std::vector<uint8_t> args) {
    // Little-endian netId 1, a one-byte name "f", target 0 and actor 0 make 11 valid bytes. The
    // bytes in args follow, starting with the argument count, so a fault can lie nowhere else.
    std::vector<uint8_t> body = {1, 0, 0, 0, 1, 'f', 0, 0, 0, 0, 0};
    for (uint8_t b : args) body.push_back(b);  // (insert trips a GCC 12 bounds false positive)
    return body;
  };
  // Lengths carry seven bits a byte, low bits first: 0x81 0x01 is 1 + 128 = 129, one above the
  // name bound. A count of 30 is within the bound of 32 but has no bytes behind it, while 33
  // breaks the bound itself. The float bytes 0, 0, 0xc0, 0x7f are 0x7fc00000, a quiet NaN.
  std::vector<Case> cases = {
      {"unknown message type", 99, {}, "unknown message type"},
      {"server message sent by a client", WelcomeMsg::kType, {0}, "unknown message type"},
      {"trailing bytes", DestroyMsg::kType, {1, 0, 0, 0, 9}, "unread bytes"},
      {"bool that is neither 0 nor 1", LeaveRoomMsg::kType, {2}, "bool holds 2"},
      {"target out of range",
       RpcMsg::kType,
       {1, 0, 0, 0, 1, 'f', 9, 0, 0, 0, 0, 0},
       "out of range"},
      {"name longer than its bound", JoinRoomMsg::kType, {0x81, 0x01}, "exceeds 128"},
      {"count larger than the input", RpcMsg::kType, rpcWith({30}), "overruns"},
      {"too many arguments", RpcMsg::kType, rpcWith({33}), "exceeds 32"},
      {"unknown value tag", RpcMsg::kType, rpcWith({1, 77}), "unknown value type 77"},
      {"NaN float", RpcMsg::kType, rpcWith({1, 4, 0, 0, 0xc0, 0x7f}), "not finite"},
      {"overlong length", JoinRoomMsg::kType, {0xff, 0xff, 0xff, 0xff, 0xff, 0x01}, "overlong"},
      {"duplicate table key", SetRoomPropsMsg::kType, {2, 1, 'a', 0, 1, 'a', 0}, "duplicate key"},
  };
  // Arrays nested past the depth bound.
  std::vector<uint8_t> deep = {1};
  // Each pair 10, 1 opens an array with one element, so the loop goes two levels past the bound;
  // the closing 0 is the innermost element.
  for (int i = 0; i < Limits::kDepth + 2; ++i) deep.insert(deep.end(), {10, 1});
  deep.push_back(0);
  cases.push_back({"nesting too deep", RpcMsg::kType, rpcWith(deep), "nested deeper"});

  for (auto& c : cases) {
    std::string error = RejectClient(RawPacket(c.type, c.body));
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
}

TEST(NetCodec, PacketHeaderIsChecked) {
  auto packet = Packet(PingMsg{1.0});
  std::vector<ClientMessage> out;
  std::string error;
  // Starts at 0 so that the check below proves the decoder reported the sender's version although
  // it refused the packet.
  uint8_t version = 0;

  auto wrongVersion = packet;
  // Byte 2 holds the version and byte 0 belongs to the magic. Each fault is made in its own copy,
  // so neither hides the other.
  wrongVersion[2] = kProtocolVersion + 1;
  EXPECT_EQ(DecodeClientPacket(wrongVersion, out, error, &version), PacketError::Version);
  EXPECT_EQ(version, kProtocolVersion + 1);
  EXPECT_NE(error.find("protocol version"), std::string::npos);

  auto wrongMagic = packet;
  wrongMagic[0] = 'X';
  EXPECT_EQ(DecodeClientPacket(wrongMagic, out, error), PacketError::Malformed);

  // One byte over the limit is enough, and the error must name the size rather than anything in
  // the zero-filled header.
  std::vector<uint8_t> huge(Limits::kPacketBytes + 1, 0);
  EXPECT_EQ(DecodeClientPacket(huge, out, error), PacketError::Malformed);
  EXPECT_NE(error.find("exceeds"), std::string::npos);
}

TEST(NetCodec, OneBadMessageRejectsTheWholePacket) {
  PacketWriter writer;
  std::vector<uint8_t> framed;
  // This message is valid and comes first, so the decoder has to discard it once the second one
  // fails; RejectClient checks that nothing is left.
  ASSERT_TRUE(EncodeMessage(SetRoomPropsMsg{{{"a", int32_t(1)}}}, framed));
  writer.AppendFramed(framed);
  framed.clear();
  FrameMessage(DestroyMsg::kType, std::vector<uint8_t>{1, 0}, framed);  // truncated int
  writer.AppendFramed(framed);
  RejectClient(writer.Take());
}

TEST(NetCodec, WriterRefusesWhatReadersWouldReject) {
  std::vector<uint8_t> framed;
  std::string error;
  JoinRoomMsg longName{std::string(Limits::kNameLength + 1, 'x')};
  EXPECT_FALSE(EncodeMessage(longName, framed, &error));
  EXPECT_NE(error.find("exceeds"), std::string::npos);

  RpcMsg nan;
  nan.args = {NetValue(std::numeric_limits<float>::quiet_NaN())};
  EXPECT_FALSE(EncodeMessage(nan, framed, &error));

  PropertyTable big;
  // The <= adds one entry more than the bound allows, each under its own key.
  for (std::size_t i = 0; i <= Limits::kTableEntries; ++i) big.Set(std::to_string(i), true);
  EXPECT_FALSE(EncodeMessage(SetRoomPropsMsg{big}, framed, &error));
  // Checked after three refusals: a refused message must leave no partial bytes that a later
  // append would send.
  EXPECT_TRUE(framed.empty());
}

// A cheap, deterministic cousin of the fuzz target that runs everywhere (also under the
// sanitizers): mutated valid packets decode or are rejected, never crash.
TEST(NetCodec, MutatedPacketsNeverCrash) {
  InstantiatedMsg created;
  created.creator = 2;
  created.owner = 2;
  created.object.netId = 2000001;
  created.object.templateName = "Crate";
  created.object.data = {NetValue(NetArray{NetValue(PropertyTable{{"x", 1.0f}})})};
  std::vector<uint8_t> framed;
  ASSERT_TRUE(EncodeMessage(created, framed));
  PacketWriter writer;
  writer.AppendFramed(framed);
  auto base = writer.Take();

  // The standard fixes this generator's output for a given seed, so a failing mutation comes back
  // on the next run.
  std::mt19937 rng(1234);
  std::vector<ServerMessage> out;
  std::string error;
  int decoded = 0;
  for (int i = 0; i < 5000; ++i) {
    // Each round damages a fresh copy with one to four byte writes, so damage does not pile up
    // until nothing decodes.
    auto p = base;
    int flips = 1 + int(rng() % 4);
    for (int f = 0; f < flips; ++f) p[rng() % p.size()] = uint8_t(rng());
    if (DecodeServerPacket(p, out, error) == PacketError::None) ++decoded;
  }
  EXPECT_GT(decoded, 0);  // some mutations only change values
}

TEST(NetPropertyTable, MergeSetsAndNullRemoves) {
  PropertyTable room{{"R", "Arena"}, {"St", uint8_t(0)}};
  // Merging overwrites St with 1, removes R because its new value is null, and adds MM. Get
  // returns a pointer, null when the stored type differs from the one asked for.
  room.Merge({{"St", uint8_t(1)}, {"R", nullptr}, {"MM", true}});
  EXPECT_FALSE(room.Contains("R"));
  EXPECT_EQ(*room.Get<uint8_t>("St"), 1);
  EXPECT_TRUE(*room.Get<bool>("MM"));
  EXPECT_EQ(room.Get<int32_t>("St"), nullptr);  // types are exact
}

// A filter matches when each of its keys is present with the same type and value. Keys found only
// in the room are ignored, and an empty filter matches.
TEST(NetPropertyTable, FilterMatchesExactlyOnEveryKey) {
  PropertyTable room{{"MM", true}, {"S", "Level1"}, {"St", uint8_t(0)}};
  EXPECT_TRUE(room.Matches({}));
  EXPECT_TRUE(room.Matches({{"MM", true}, {"S", "Level1"}}));
  EXPECT_FALSE(room.Matches({{"MM", false}}));
  EXPECT_FALSE(room.Matches({{"St", int32_t(0)}}));  // int 0 is not byte 0
  EXPECT_FALSE(room.Matches({{"Mode", "tdm"}}));
}

}  // namespace
}  // namespace kelto::net
