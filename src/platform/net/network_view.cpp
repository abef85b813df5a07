/*
 * Ties a game object's view to the world's NetworkClient: creation or a new id registers it, a
 * changed id or destruction unregisters it. These steps are decided from viewId and registered,
 * and a view with id 0 is not registered here. Ownership queries compare ownerActor with the
 * client's player state.
 */
#include "platform/net/network_view.h"

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"

namespace kelto {

void NetworkView::Describe(TypeBuilder<NetworkView>& type) {
  type.Field("viewId", &NetworkView::viewId);
}

NetworkClient* NetworkView::Client() const {
  return &NetworkClient::Of(GetWorld());
}

void NetworkView::SetViewId(int id) {
  if (id == viewId) return;
  // Runs before viewId changes, so the client still sees the old id on the view.
  if (registered) Client()->UnregisterView(*this);
  viewId = id;
  if (id != 0) Client()->RegisterView(*this);
}

bool NetworkView::IsMine() const {
  return ownerActor != 0 && ownerActor == Client()->LocalActor();
}

const NetPlayer* NetworkView::Owner() const {
  return ownerActor == 0 ? nullptr : Client()->FindPlayer(ownerActor);
}

void NetworkView::OnCreate() {
  if (viewId != 0 && !registered) {
    // A level-data id of 1500 ends as 0 and unregistered; only instantiated objects may go beyond
    // the scene range.
    if (!networkCreated && !IsSceneView()) {
      Log::Warning(Cat("[Net] ", Name(), ": view id ", viewId,
                       " is not a scene id (1..999); it is ignored."));
      viewId = 0;
      return;
    }
    Client()->RegisterView(*this);
  }
}

void NetworkView::OnDestroy() {
  if (registered) Client()->UnregisterView(*this);
}

NetworkView& NetworkCallbacks::View() {
  if (auto* view = gameObject().GetComponent<NetworkView>()) return *view;
  return *gameObject().AddComponent<NetworkView>();
}

NetworkClient& NetworkCallbacks::Net() const {
  return NetworkClient::Of(GetWorld());
}

}  // namespace kelto
