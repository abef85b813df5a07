#pragma once
// OpenGL 3.3 core entry points, linked directly from the system's GL library (GLVND on Debian).
// Only the renderer's own sources include this.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
