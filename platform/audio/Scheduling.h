#pragma once

namespace sollerin {

// Tells the kernel that this thread works in short bursts and should not wait behind long ones. It needs no privilege
// and gives no more processor time. A thread with real-time priority, or a kernel before 6.12, is left as it is.
void preferPromptWaking();

} // namespace sollerin
