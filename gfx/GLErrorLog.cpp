#include "gfx/GLErrorLog.h"

#include "system/Log.h"

#include <GL/glew.h>

#include <set>
#include <string>

namespace {

size_t errorCount = 0;

std::set<std::string>& MessagesSeen() {
    static std::set<std::string> seen;
    return seen;
}

void GLAPIENTRY OnDebugMessage(GLenum /*source*/, GLenum type, GLuint /*id*/, GLenum /*severity*/,
                               GLsizei length, const GLchar* message, const void* /*user*/) {
    if (type != GL_DEBUG_TYPE_ERROR) {
        return;
    }
    ++errorCount;
    std::string text = length >= 0 ? std::string(message, static_cast<size_t>(length)) : std::string(message);
    // A call failing in every frame would otherwise flood the log.
    if (MessagesSeen().insert(text).second) {
        LOG_ERROR("GL error: %s", text.c_str());
    }
}

} // namespace

bool EnableGLErrorLog() {
    if (!GLEW_VERSION_4_3 && !GLEW_KHR_debug) {
        LOG_WARNING("The OpenGL context has no debug output: GL errors are not logged");
        return false;
    }
    glEnable(GL_DEBUG_OUTPUT);
    // Delivered on the calling thread before the failing call returns: the
    // logger is not thread-safe, and the message then belongs to its call.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
    glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_ERROR, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    glDebugMessageCallback(OnDebugMessage, nullptr);
    return true;
}

void DisableGLErrorLog() {
    glDebugMessageCallback(nullptr, nullptr);
    glDisable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDisable(GL_DEBUG_OUTPUT);
}

size_t GLErrorCount() {
    return errorCount;
}
