#pragma once

#include "platform/core/FileDescriptor.h"

namespace sollerin {

// A connection to the sound server for a sandboxed child, which takes it over with PipeWireConnection::adopt. The
// server shows it the devices but lets it make no stream, so it can neither record nor play. Invalid without a server.
FileDescriptor openListingSocket();

} // namespace sollerin
