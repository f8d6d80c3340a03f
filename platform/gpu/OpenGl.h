#pragma once

// For this folder's sources only.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

namespace sollerin {

// Whether every call since the last check went through.
inline bool glSucceeded()
{
    bool succeeded = true;
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
        succeeded = false;
        if (error == GL_CONTEXT_LOST)
            break;
    }
    return succeeded;
}

} // namespace sollerin
