#include "Sollerin/shell/entry/Entry.h"
#include "platform/core/ChildProcess.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int index = 1; index < argc; ++index)
        arguments.append(QString::fromUtf8(argv[index]));
    const int status = sollerin::enter(arguments);
    sollerin::ChildProcess::endAll();

    // Threads that belong to the process as a whole (GPU, sound, speech) still run, so statics must not be destroyed.
    std::fflush(nullptr);
    std::_Exit(status);
}
