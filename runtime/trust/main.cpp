/*
 * Adds, removes and lists the programs that the user vouches for under a role. main checks the
 * shape of the command line before it calls anything that changes the list. A refused change is
 * reported as a sentence with status 1, a malformed command as the usage with EX_USAGE.
 */
#include "platform/security/Enrolment.h"

#include <QFile>

#include <cstdio>
#include <sysexits.h>

using namespace sollerin;

namespace {

int usage()
{
    std::fputs("usage: sollerin-trust add ROLE PATH     vouch for a program, also after it was updated\n"
               "       sollerin-trust remove ROLE [PATH]\n"
               "       sollerin-trust list\n"
               "ROLE is node, codex, claude or zoom.\n",
               stderr);
    return EX_USAGE;
}

int fail(const QString& sentence)
{
    std::fprintf(stderr, "sollerin-trust: %s\n", qUtf8Printable(sentence));
    return 1;
}

void show(const EnrolledProgram& program)
{
    // The digest is the enrolled one, while isEnrolled is asked anew for the path, so a listed
    // program can turn out changed or missing.
    std::printf("%-6s  %s  %s%s\n", qUtf8Printable(programRoleWords.word(program.role)),
                program.digest.toHex().constData(), qUtf8Printable(program.path),
                isEnrolled(program.path, program.role) ? "" : "  (changed or missing)");
}

int add(ProgramRole role, const QString& path)
{
    const auto program = enrol(role, path);
    if (!program)
        return fail(program.error());
    show(*program);
    return 0;
}

int withdraw(ProgramRole role, const std::optional<QString>& path)
{
    const auto removed = unenrol(role, path);
    if (!removed)
        return fail(removed.error());
    // Removing nothing counts as a failure, so a mistyped path does not end in status 0.
    return *removed > 0 ? 0 : fail("No such program is enrolled.");
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int index = 1; index < argc; ++index)
        arguments.append(QFile::decodeName(argv[index]));

    if (arguments == QStringList{"list"}) {
        const auto programs = readEnrolledPrograms();
        if (!programs)
            return fail(programs.error());
        std::ranges::for_each(*programs, show);
        return 0;
    }
    const auto command = arguments.value(0);
    const auto role = programRoleWords.parse(arguments.value(1));
    const auto path = arguments.size() == 3 ? std::optional(arguments[2]) : std::nullopt;
    if (role && command == "add" && path)
        return add(*role, *path);
    // The count matters because path is also empty with four arguments or more, which would
    // otherwise read as a removal without a path.
    if (role && command == "remove" && arguments.size() <= 3)
        return withdraw(*role, path);
    return usage();
}
