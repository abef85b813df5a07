#pragma once
// Adds the navigation component types to the registry. Call once at start-up.
namespace kelto {
void RegisterNavTypes();
}
