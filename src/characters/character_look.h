#pragma once
// A character's look: the clothing colours (its ColorSwatch's choice) it was created in, which
// every peer reads from the creation data (network/character_creation.h), and the same colours
// on the body it leaves behind when it dies.
namespace kelto {

class GameObject;

// Paints `character` in the palette its creation carried, clamped to the colours its ColorSwatch
// offers. A creation without a palette, or a character without a ColorSwatch, keeps the
// template's colours.
void WearCreationLook(GameObject& character);

// Gives every ColorSwatch in `body` (a dead body's figure) the choice `character` wears.
void WearSameLook(const GameObject& character, GameObject& body);

}  // namespace kelto
