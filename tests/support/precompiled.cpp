// The one source of the target that builds the precompiled test header; it has no code of its own.
