/*
 * Owns a windowless OpenGL context and the serial queue whose thread it is current on. The first
 * call to shared creates both, measures the memory and decides whether the GPU is usable; after
 * that, work reaches the context through post or run. At exit a last job sets a flag on the queue,
 * and work that comes later is dropped without being run.
 */
#include "platform/gpu/Gpu.h"

#include "platform/core/SerialQueue.h"
#include "platform/gpu/OpenGl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string_view>

namespace sollerin {
namespace {

// Makes the context current on the calling thread, so it has to run on the queue that will do the
// drawing.
bool makeContextCurrent()
{
    const auto display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_API))
        return false;

    const EGLint attributes[] = {
        EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    const auto context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    // No surface is bound, so drawing needs a framebuffer object as its target.
    return context != EGL_NO_CONTEXT && eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
}

// A core profile has no single extension string, so the names are fetched one by one.
bool hasExtension(std::string_view name)
{
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint index = 0; index < count; ++index) {
        if (name == reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, index)))
            return true;
    }
    return false;
}

std::uint64_t measureWorkingSet()
{
    GLint kibibytes = 0;
    // Asked only with the extension present, since otherwise the query would leave a GL error
    // behind for the next check.
    if (hasExtension("GL_NVX_gpu_memory_info"))
        glGetIntegerv(GL_GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX, &kibibytes);
    if (kibibytes > 0)
        return std::uint64_t(kibibytes) * 1024;
    // A machine with 16 GiB of RAM reports 8 GiB.
    return std::uint64_t(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE) / 2;
}

} // namespace

struct Gpu::State {
    SerialQueue queue{"sollerin.gpu"};
    std::uint64_t workingSetBytes = 0;
    // Atomic, because textures are counted on whichever thread releases them.
    std::atomic<std::int64_t> allocatedBytes = 0;
    // Read and written only on the queue, so it needs no lock.
    bool exiting = false;
};

Gpu::Gpu()
    : state_(std::make_unique<State>())
{
}

Gpu::~Gpu() = default;

Gpu* Gpu::shared()
{
    // Never destroyed, so that a texture may be released at any point of the process's end.
    static Gpu* const gpu = []() -> Gpu* {
        auto* made = new Gpu;
        // Zero stands for failure here. The wait ensures that the figure is in place before
        // another thread can see the object.
        made->run([made] { made->state_->workingSetBytes = makeContextCurrent() ? measureWorkingSet() : 0; });
        if (made->workingSetBytes() == 0) {
            delete made;
            return nullptr;
        }
        // The driver tears itself down at exit and must not be in the middle of a frame then.
        std::atexit([] { shared()->run([] { shared()->state_->exiting = true; }); });
        return made;
    }();
    return gpu;
}

void Gpu::post(std::function<void()> work)
{
    state_->queue.async([this, work = std::move(work)] {
        if (!state_->exiting)
            work();
    });
}

void Gpu::run(const std::function<void()>& work)
{
    state_->queue.sync([&] {
        if (!state_->exiting)
            work();
    });
}

std::uint64_t Gpu::workingSetBytes() const
{
    return state_->workingSetBytes;
}

std::uint64_t Gpu::allocatedBytes() const
{
    return state_->allocatedBytes;
}

void Gpu::countAllocation(std::int64_t bytes)
{
    state_->allocatedBytes += bytes;
}

} // namespace sollerin
