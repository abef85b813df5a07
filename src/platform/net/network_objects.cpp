// Networked objects: creation by template name with an id from the creator's block, remote
// creations and destructions, and the registry of network views by id.
#include "platform/engine/content.h"
#include "platform/engine/game_object.h"
#include "platform/net/names.h"
#include "platform/net/network_client_impl.h"

namespace kelto {

using namespace kelto::net;

// Shared last step of local creation and of creations received from peers. It builds the object
// from its template, writes the network identity into its view and registers that view, all inside
// one batch. It returns null, with nothing registered, when the template is unknown or the world
// makes no object.
GameObject* NetworkClient::Impl::Create(const std::string& templateName, const Vec3& position,
                                        const Quat& rotation, int viewId, int owner, int creator,
                                        uint8_t group, std::vector<NetValue> data) {
  World& w = W();
  if (!w.Content().Template(templateName)) {
    Log::Error(Cat("[Net] No template named \"", templateName, "\" for network id ", viewId, "."));
    return nullptr;
  }
  // Creation hooks that ask CurrentSender() get the creator. The earlier value is put back
  // afterwards, because a creation can happen inside a remote call that is still running.
  int previousSender = self.currentSender;
  self.currentSender = creator;
  w.BeginBatch();
  GameObject* object = w.Instantiate(templateName, position, rotation);
  if (object) {
    NetworkView* view = object->GetComponent<NetworkView>();
    // A template without a NetworkView gets one here, since the id, owner and creation data live
    // on the view.
    if (!view) view = object->AddComponent<NetworkView>();
    view->viewId = viewId;
    view->ownerActor = owner;
    view->creatorActor = creator;
    view->group = group;
    view->networkCreated = true;
    view->templateName = templateName;
    view->instantiationData = std::move(data);
    // Must follow the assignments above: the registry files the view under its viewId.
    self.RegisterView(*view);
  }
  w.EndBatch();  // OnCreate hooks run here, with the identity in place
  self.currentSender = previousSender;
  return object;
}

// Creates for this peer, online or offline. The checks, the choice of id and the queued message
// come first, so a failure in any of them returns null before an object exists.
GameObject* NetworkClient::Impl::InstantiateLocal(const std::string& templateName,
                                                  const Vec3& position, const Quat& rotation,
                                                  uint8_t group, std::vector<NetValue> data,
                                                  bool roomObject) {
  if (!self.InRoom()) {
    Log::Error(Cat("[Net] Cannot create \"", templateName, "\": not in a room."));
    return nullptr;
  }
  if (roomObject && !self.IsMasterClient()) {
    Log::Error(Cat("[Net] Cannot create room object \"", templateName,
                   "\": only the master client creates room objects."));
    return nullptr;
  }
  // Ids come from the local actor's own block, so peers pick them without asking each other. If a
  // block held 1000 ids, actor 3 at sequence 7 would get 3007. The limit keeps an id from running
  // into the next actor's block, and the loop skips ids still in the registry.
  int viewId = 0;
  do {
    if (nextViewSeq >= NetIds::kViewIdsPerActor) {
      Log::Error("[Net] Out of network ids for this player.");
      return nullptr;
    }
    viewId = self.localActor * NetIds::kViewIdsPerActor + nextViewSeq++;
  } while (views.contains(viewId));

  InstantiateMsg message;
  message.netId = viewId;
  message.templateName = templateName;
  message.position = position;
  message.rotation = rotation;
  message.group = group;
  message.roomObject = roomObject;
  // Copied, not moved: the same values go into the local object below.
  message.data = data;
  // The creation is queued before the object is made here: its creation hooks may send remote
  // calls or set replicated values, and those must reach the other peers after the creation,
  // not before it (the server would drop calls for an object it does not know yet).
  if (!W().Content().Template(templateName)) {
    Log::Error(Cat("[Net] No template named \"", templateName, "\" for network id ", viewId, "."));
    return nullptr;
  }
  if (!self.offline && !Queue(message)) {
    Log::Error(Cat("[Net] Cannot create \"", templateName, "\": the creation does not encode."));
    return nullptr;
  }
  // Owner 0 stands for the room, while the creator stays the local actor. A room object made by
  // actor 2 has owner 0 and creator 2.
  GameObject* object =
      Create(templateName, position, rotation, viewId, roomObject ? 0 : self.localActor,
             self.localActor, group, std::move(data));
  // The template was there, so this is rare: the others then drop the copy they were told of.
  if (!object && !self.offline) Queue(DestroyMsg{viewId});
  return object;
}

// Removes the objects networked creation made (scene views stay registered).
void NetworkClient::Impl::DestroyNetworkObjects(std::function<bool(const NetworkView&)> which) {
  // Collected first, because UnregisterView erases from the map being walked. Handles are kept
  // instead of pointers, as destroying one object may take a later one with it.
  std::vector<Handle<NetworkView>> doomed;
  for (auto& [id, handle] : views)
    if (NetworkView* v = handle.Get(); v && v->networkCreated && which(*v)) doomed.push_back(v);
  for (auto& handle : doomed) {
    NetworkView* v = handle.Get();
    if (!v) continue;
    self.UnregisterView(*v);
    W().Destroy(&v->gameObject());
  }
}

void NetworkClient::Impl::On(const InstantiatedMsg& m) {
  if (!self.room) return;
  // Checked before building anything: RegisterView would refuse the second view and leave an
  // object without a registered id.
  if (views.contains(m.object.netId)) {
    Warn(m.creator, "id exists",
         Cat("[Net] Network id ", m.object.netId, " already exists; creation of \"",
             Printable(m.object.templateName), "\" from actor ", m.creator, " dropped."));
    return;
  }
  // Create tests this too, but logs an error each time. Testing here sends the message through the
  // per-sender warning limit.
  if (!W().Content().Template(m.object.templateName)) {
    Warn(m.creator, "no template",
         Cat("[Net] No template named \"", Printable(m.object.templateName), "\" for network id ",
             m.object.netId, " from actor ", m.creator, "; dropped."));
    return;
  }
  Create(m.object.templateName, m.object.position, m.object.rotation, m.object.netId, m.owner,
         m.creator, m.object.group, m.object.data);
}

// An id with no live view is ignored, which covers an object this peer has already removed.
void NetworkClient::Impl::On(const DestroyedMsg& m) {
  NetworkView* view = self.FindView(m.netId);
  if (!view) return;
  self.UnregisterView(*view);
  W().Destroy(&view->gameObject());
}

void NetworkClient::Impl::On(const DeniedMsg& m) {
  Log::Warning(Cat("[Net] The server refused: ", m.message));
  NetworkView* view = m.netId ? self.FindView(m.netId) : nullptr;
  // Local creation does not wait for the server, so a refusal has to remove the object again. Only
  // an object created here, with an id from this actor's block, is taken back; a denial with id 0
  // is just logged.
  if (view && view->networkCreated && view->creatorActor == self.localActor &&
      NetIds::ActorOf(m.netId) == self.localActor) {
    self.UnregisterView(*view);
    W().Destroy(&view->gameObject());
  }
}

GameObject* NetworkClient::Instantiate(const std::string& templateName, const Vec3& position,
                                       const Quat& rotation, uint8_t group,
                                       std::vector<NetValue> data) {
  return impl->InstantiateLocal(templateName, position, rotation, group, std::move(data), false);
}

// Passing true brings in the master check and makes the room the owner.
GameObject* NetworkClient::InstantiateRoomObject(const std::string& templateName,
                                                 const Vec3& position, const Quat& rotation,
                                                 uint8_t group, std::vector<NetValue> data) {
  return impl->InstantiateLocal(templateName, position, rotation, group, std::move(data), true);
}

// Removes the object here at once and queues the news for the others, without waiting for an
// answer. A refusal returns false and leaves the object untouched.
bool NetworkClient::Destroy(GameObject& object) {
  NetworkView* view = object.GetComponent<NetworkView>();
  if (!view || !view->registered) {
    Log::Warning(Cat("[Net] Destroy: ", object.name, " has no network identity."));
    return false;
  }
  if (!view->networkCreated) {
    Log::Warning(Cat("[Net] Destroy: ", object.name, " belongs to the scene (network id ",
                     view->viewId, "); destroy it locally."));
    return false;
  }
  // Owner 0 is the room, so it must not match a localActor that is still 0.
  bool mine = view->ownerActor != 0 && view->ownerActor == localActor;
  if (!offline && !mine && !IsMasterClient()) {
    Log::Warning(Cat("[Net] Refused to destroy ", object.name, " (network id ", view->viewId,
                     "): only its owner or the master client may."));
    return false;
  }
  if (!offline && InRoom()) impl->Queue(DestroyMsg{view->viewId});
  UnregisterView(*view);
  OwnerWorld().Destroy(&object);
  return true;
}

// Null both for an unknown id and for an entry whose view no longer exists.
NetworkView* NetworkClient::FindView(int viewId) const {
  auto it = impl->views.find(viewId);
  return it == impl->views.end() ? nullptr : it->second.Get();
}

// The first live view keeps an id. An entry whose view is gone is replaced, and registering the
// same view again changes nothing.
void NetworkClient::RegisterView(NetworkView& view) {
  auto it = impl->views.find(view.viewId);
  if (it != impl->views.end() && it->second && it->second.Get() != &view) {
    Log::Warning(Cat("[Net] Network id ", view.viewId, " is taken by ", it->second->Name(), "; ",
                     view.Name(), " stays without one."));
    return;
  }
  impl->views[view.viewId] = &view;
  view.registered = true;
}

void NetworkClient::UnregisterView(NetworkView& view) {
  auto it = impl->views.find(view.viewId);
  // A view that was refused an id still carries its number. If A holds 12 and B was refused it,
  // unregistering B must leave A's entry in place.
  if (it != impl->views.end() && (!it->second || it->second.Get() == &view)) impl->views.erase(it);
  view.registered = false;
  // Call budgets are kept by network id, so a later object with the same id would otherwise
  // inherit what is left of them.
  if (!view.IsSceneView()) impl->ForgetObject(view.viewId);
}

}  // namespace kelto
