/*
 * Plays a fixed sequence of position, interaction and key events, one step at a time. Each call to
 * Frame turns the frame number into seconds since the first call with a character, then runs at
 * most one branch, chosen by both the time and `step`. The announce lambda logs the branch and
 * moves `step` on, so a branch that left it out would run again every frame.
 */
#include "apps/kelto/scripted_car.h"

#include "characters/character_system.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"
#include "platform/input/input.h"
#include "vehicles/character_driver.h"
#include "vehicles/seat.h"
#include "vehicles/vehicle.h"

namespace kelto {

namespace {

// Compares straight-line distances; on a tie the first one found stays. Null when the world has no
// vehicles.
Vehicle* NearestVehicle(const GameObject& from) {
  Vehicle* nearest = nullptr;
  for (Vehicle* v : from.GetWorld().FindObjectsOfType<Vehicle>())
    if (!nearest || Distance(v->gameObject().Position(), from.Position()) <
                        Distance(nearest->gameObject().Position(), from.Position()))
      nearest = v;
  return nearest;
}

std::string Where(const Vehicle* vehicle) {
  if (!vehicle) return "no vehicle";
  Vec3 p = vehicle->gameObject().Position();
  return Cat(vehicle->Name(), " at (", p.x, ", ", p.y, ", ", p.z, ")");
}

}  // namespace

void ScriptedCarDrive::Frame(CharacterSystem* character, int64_t frame) {
  if (!character) return;
  if (startFrame < 0) startFrame = frame;
  // With startFrame 120, frame 150 gives 0.5 and frame 180 gives 1.0.
  double t = double(frame - startFrame) / 60.0;
  GameObject& self = character->gameObject();
  auto* driver = self.GetComponent<CharacterDriver>();
  Vehicle* vehicle = NearestVehicle(self);
  // The clock is already running by now, so if a vehicle turns up late, the overdue steps run one
  // per frame in order.
  if (!driver || !vehicle) return;
  auto announce = [&](int which, const char* what) {
    if (step > which) return;
    step = which + 1;
    Log::Info(Cat("[Play] Car: ", what, " from frame ", frame, ", ", Where(vehicle), "."));
  };

  Input& input = self.GetWorld().Local<Input>();
  if (t >= 0.5 && step == 0) {
    Seat* first = vehicle->Seats.empty() ? nullptr : vehicle->Seats.front().Get();
    // Without a seat, the spot is two units along negative x in world axes, whichever way the
    // vehicle faces.
    Vec3 beside = first ? first->ExitPosition() : vehicle->gameObject().Position() + Vec3(-2, 0, 0);
    self.SetPosition(beside);
    Vec3 eye = beside + Vec3(0, 1.5f, 0);
    // The direction runs from the eye to a point 0.8 above the vehicle's position, so the
    // interaction is aimed at its body.
    character->Interactive(eye,
                           Normalized(vehicle->gameObject().Position() + Vec3(0, 0.8f, 0) - eye));
    announce(0, "getting in");
  } else if (t >= 1 && step == 1) {
    input.InjectKey(Key::W, true);
    input.InjectKey(Key::D, true);
    // Half a second after the interaction, the seat shows whether boarding worked. The keys go
    // down either way; only the log text differs.
    announce(1, driver->DrivingSeat ? "driving (W and D held)" : "not seated, so not driving");
  } else if (t >= 4 && step == 2) {
    input.InjectKey(Key::D, false);
    announce(2, "straight on (W held)");
  } else if (t >= 5 && step == 3) {
    input.InjectKey(Key::W, false);
    input.InjectKey(Key::Space, true);
    announce(3, "braking (Space held)");
  } else if (t >= 6.5 && step == 4) {
    // Each key pressed in one branch is released in a later one, so none is left held when the
    // sequence ends.
    input.InjectKey(Key::Space, false);
    input.InjectKey(Key::F, true);
    announce(4, "getting out (F)");
  } else if (t >= 7 && step == 5) {
    input.InjectKey(Key::F, false);
    announce(5, driver->DrivingSeat ? "still seated" : "out");
  }
}

}  // namespace kelto
