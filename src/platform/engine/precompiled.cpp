// The one source of the target that builds the engine's precompiled header (precompiled.h); it
// has no code of its own.
