// Vehicles across peers.
#include "vehicles/vehicle_fixture.h"
