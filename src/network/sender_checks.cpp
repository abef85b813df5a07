#include "network/sender_checks.h"

#include <cmath>
#include <vector>

#include "core/kelto.h"
#include "core/level_manager.h"
#include "network/replicated.h"
#include "platform/engine/content.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"

namespace kelto {

NetworkView* LiveView(const Component& owner) {
  auto* view = owner.gameObject().GetComponent<NetworkView>();
  if (!view || view->ViewId() == 0) return nullptr;
  NetworkClient& net = NetworkClient::Of(owner.GetWorld());
  if (!net.InRoom() || net.FindView(view->ViewId()) != view) return nullptr;
  return view;
}

int MasterActor(const NetworkClient& net) {
  const NetPlayer* master = net.MasterClient();
  return master ? master->actorNumber : 0;
}

int OwnerActor(const NetworkView& view, const NetworkClient& net) {
  return view.IsRoomObject() ? MasterActor(net) : view.OwnerActor();
}

int ControllingActor(const NetworkView& view, const NetworkClient& net) {
  // Room-owned objects (bots, animals) run on the master client and a player's object on that
  // player's peer: in this build control never leaves the owner, so the two policies name the
  // same peer and differ in what they promise the call's handler.
  return OwnerActor(view, net);
}

int CallSender(const Component& receiver) {
  return NetworkClient::Of(receiver.GetWorld()).CurrentSenderActor();
}

bool SentFromHere(const Component& receiver) {
  const NetworkClient& net = NetworkClient::Of(receiver.GetWorld());
  int sender = net.CurrentSenderActor();
  return sender == 0 || sender == net.LocalActor();
}

bool InsideLevel(const Vec3& position) {
  constexpr float kDefaultEdge = 1000;  // a level without a preset: the preset's default
  constexpr float kMargin = 100;        // beyond the map's edge: falling, flying, parachutes
  const LevelManager* levels = Kelto::Current().levelManager.Get();
  const LevelPreset* level = levels ? levels->GetCurrentLevel() : nullptr;
  float edge = level && std::isfinite(level->MinimapSize) && level->MinimapSize > 0
                   ? level->MinimapSize
                   : kDefaultEdge;
  float half = edge / 2 + kMargin;
  return IsFinite(position) && std::abs(position.x) <= half && std::abs(position.z) <= half &&
         std::abs(position.y) <= edge;
}

bool RefuseCall(const Component& receiver, std::string_view call, std::string_view reason) {
  Log::Warning(Cat("[Net] ", call, " on ", receiver.Name(), " from player ", CallSender(receiver),
                   " refused: ", reason, "."));
  return false;
}

namespace {

// The dispatch's check of every remote call whose policy is not Anyone.
bool SenderMayCall(Component& receiver, const From& policy, std::string_view call) {
  NetworkClient& net = NetworkClient::Of(receiver.GetWorld());
  int sender = net.CurrentSenderActor();
  // Not delivered by the network (no room, or a direct call on this peer): nobody else sent it.
  if (sender == 0 || !net.InRoom()) return true;
  const NetworkView* view = receiver.gameObject().GetComponent<NetworkView>();
  int expected = 0;
  std::string_view who;
  switch (policy.kind()) {
    case From::Kind::Anyone: return true;
    case From::Kind::Master:
      expected = MasterActor(net);
      who = "only the master client may send it";
      break;
    case From::Kind::Owner:
      expected = view ? OwnerActor(*view, net) : 0;
      who = "only the owner may send it";
      break;
    case From::Kind::Controller:
      expected = view ? ControllingActor(*view, net) : 0;
      who = "only the controlling peer may send it";
      break;
  }
  if (expected != 0 && sender == expected) return true;
  return RefuseCall(receiver, call, who);
}

// The object's own components carry a NetworkView, or (for a template instance) the root of
// the template it instances does; `depth` bounds a chain of templates as the loader does.
bool HasView(const ContentLibrary& library, const Value& object, int depth = 0) {
  if (!object.IsObject() || depth > kMaxObjectDepth) return false;
  if (const Value* components = object.Find("components"); components && components->IsArray())
    for (const Value& c : components->Items())
      if (const ComponentType* type = ComponentRegistry::Global().Find(c.GetString("type"));
          type && type->IsA(NetworkView::StaticType()))
        return true;
  const Value* name = object.Find("template");
  if (!name || !name->IsString()) return false;
  auto it = library.Templates().find(name->AsString());
  return it != library.Templates().end() && HasView(library, it->second.root, depth + 1);
}

void CheckObjectViews(const ContentLibrary& library, const Value& object, const std::string& path,
                      std::vector<std::string>& errors) {
  if (!object.IsObject()) return;
  const Value* components = object.Find("components");
  if (components && components->IsArray()) {
    std::string problem;
    for (std::size_t i = 0; i < components->Items().size(); ++i) {
      const ComponentType* type =
          ComponentRegistry::Global().Find(components->Items()[i].GetString("type"));
      if (!type) continue;  // reported by the validator itself
      for (const ComponentType* t = type; t && problem.empty(); t = t->base)
        if (!t->remoteCalls.empty())
          problem = Cat(path, "/components/", i, ": ", type->name, " handles remote calls (\"",
                        t->remoteCalls.front().name, "\") but its object has no NetworkView");
    }
    if (!problem.empty() && !HasView(library, object)) errors.push_back(problem);
  }
  const Value* children = object.Find("children");
  if (children && children->IsArray())
    for (std::size_t i = 0; i < children->Items().size(); ++i)
      CheckObjectViews(library, children->Items()[i], Cat(path, "/children/", i), errors);
}

// Installed when this file is linked, which every binary with networked game components does
// (they all reach LiveView or the replicated-value helper).
[[maybe_unused]] const bool kInstalled = [] {
  SetSenderGate(&SenderMayCall);
  AddContentCheck("network views", &CheckRemoteCallViews);
  return true;
}();

}  // namespace

void CheckRemoteCallViews(const ContentLibrary& library, std::vector<std::string>& errors) {
  for (const auto& [name, file] : library.Templates())
    CheckObjectViews(library, file.root, file.path + ":", errors);
}

// --- late joiners ---

LateJoinerResends::~LateJoinerResends() {
  if (!world || token == 0) return;
  // Locals go in reverse creation order: the client, made before this, still exists.
  if (auto* net = world->FindLocal<NetworkClient>()) net->events.playerEntered.Unsubscribe(token);
}

void LateJoinerResends::Track(Component& owner, std::function<void(int)> resend) {
  if (!world) {
    world = &owner.GetWorld();
    token = NetworkClient::Of(*world).events.playerEntered.Subscribe(
        [this](const NetPlayer& player) { ResendTo(player.actorNumber); });
  }
  entries.push_back({Handle<Component>(&owner), std::move(resend)});
}

void LateJoinerResends::ResendTo(int actor) {
  if (!NetworkClient::Of(*world).IsMasterClient()) return;
  std::erase_if(entries, [](const Entry& e) { return !e.owner; });
  // A resend may not add entries (it sends the value it holds), so the list stays put.
  for (const Entry& entry : entries)
    if (entry.owner) entry.resend(actor);
}

}  // namespace kelto
