#include "weapons/projectile.h"

#include "network/sender_checks.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"
#include "platform/physics/rigid_body.h"

namespace kelto {

void Projectile::Describe(TypeBuilder<Projectile>& type) {
  type.Field("Duration", &Projectile::Duration)
      .Field("Spawn", &Projectile::Spawn)
      .Message("PositionUpdate", &Projectile::PositionUpdate)
      .Message("OnThrown", &Projectile::OnThrown)
      .Remote("RpcLaunch", &Projectile::RpcLaunch, From::Master);
}

void Projectile::OnThrown(Vec3 force) {
  NetworkClient& net = NetworkClient::Of(GetWorld());
  if (!net.IsMasterClient()) return;
  if (NetworkView* view = LiveView(*this)) net.Rpc(*view, "RpcLaunch", RpcTarget::Others, force);
}

void Projectile::RpcLaunch(Vec3 force) {
  // The master's own push, bounded as its throw was; a non-finite one is dropped by the body.
  if (auto* body = gameObject().GetComponent<RigidBody>())
    body->AddForce(force, ForceMode::Impulse);
}

void Projectile::PositionUpdate(Vec3 position, Quat rotation, int id) {
  OwnerID = id;
  gameObject().SetPositionAndRotation(position, rotation);
}

void Projectile::OnStart() {
  timeTemp = float(Clock().time);
}

void Projectile::OnFrame() {
  if (endRequested || Clock().time < timeTemp + Duration) return;
  // A projectile the network created ends for everybody, asked by the one who may (its owner;
  // the master for a room object); the other peers lose their copy when that destruction
  // reaches them. A local projectile, or one the scene holds on every peer, ends locally.
  NetworkClient& net = NetworkClient::Of(GetWorld());
  NetworkView* view = gameObject().GetComponent<NetworkView>();
  bool networked =
      view && view->ViewId() != 0 && !view->IsSceneView() && net.FindView(view->ViewId()) == view;
  if (!networked) {
    endRequested = true;
    GetWorld().Destroy(&gameObject());
  } else if (view->IsMine() || (view->IsRoomObject() && net.IsMasterClient())) {
    endRequested = true;
    if (!net.Destroy(gameObject())) GetWorld().Destroy(&gameObject());
  }
}

void Projectile::OnDestroy() {
  if (isQuitting || !Spawn.IsSet()) return;
  GameObject& self = gameObject();
  GameObject* spawned = GetWorld().Instantiate(Spawn.name, self.Position(), self.Rotation());
  if (!spawned) return;
  if (auto* owner = spawned->GetComponent<DamageBase>()) {
    owner->OwnerID = OwnerID;
    owner->OwnerTeam = OwnerTeam;
  }
}

void Projectile::OnQuit() {
  isQuitting = true;
}

void ProjectileMove::Describe(TypeBuilder<ProjectileMove>& type) {
  type.Field("Speed", &ProjectileMove::Speed).Field("lifeTime", &ProjectileMove::lifeTime);
}

void ProjectileMove::OnStart() {
  GetWorld().Destroy(&gameObject(), lifeTime);
}

void ProjectileMove::OnFrame() {
  GameObject& self = gameObject();
  self.Translate(self.Forward() * (Speed * Clock().deltaTime));
}

}  // namespace kelto
