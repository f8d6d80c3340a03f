#pragma once

#include "Sollerin/voices/LocalHost.h"

namespace sollerin {

// Speaks the text on standard input with the host's system voice, and writes it to standard output as 48 kHz mono
// 16-bit samples. Answers the exit status: 0, or 7 for any failure. It needs no application object.
int renderReplyPCM(LocalHost host);

} // namespace sollerin
