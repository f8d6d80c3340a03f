/*
 * Locates the bundled studio folder, and reports it usable only with a GPU and a readable
 * stage.js.
 */
#include "Sollerin/avatar/StudioFolder.h"

#include "platform/core/Bundle.h"
#include "platform/core/PrivateFiles.h"
#include "platform/gpu/Gpu.h"

namespace sollerin {

QString studioFolder()
{
    return Bundle::main().resource("VisualEngine");
}

bool studioAvailable()
{
    return Gpu::shared() && isReadableFile(studioFolder() + "/stage.js");
}

} // namespace sollerin
