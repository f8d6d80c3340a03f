/*
 * Packs small folders with the system's tar and checks which of the results extractPackage
 * accepts. Each case runs a shell script in a fresh folder, unpacks the outcome into out/inner,
 * then looks for files that landed outside it. The destination lies two levels deep so that a
 * climb by one level still ends inside the temporary folder, where it can be seen.
 */
#include "platform/archive/Archive.h"
#include "platform/core/ChildProcess.h"
#include "tests/support/main/Testing.h"

using namespace sollerin;

TEST(Package, OnlyPlainFilesInsideTheFolderAreUnpacked)
{
    const std::pair<QString, bool> cases[] = {
        {"tar -czf package file", true},
        {"tar -cPf package --transform s,^,../, file", false},
        {"tar -cPf package --transform \"s,^,$PWD/escaped-,\" file", false},
        {"ln -s /etc link; tar -cf package link", false},
        {"ln file twin; tar -cf package file twin", false},
        {"mkfifo pipe; tar -cf package pipe", false},
        {"head -c 2000 /dev/zero >large; tar -czf package large", false},
        {"tar -cf - file | head -c 515 >package", false},
    };
    for (const auto& [script, accepted] : cases) {
        const QTemporaryDir folder;
        const Command pack{"/bin/sh",
                           {"-ec", "mkdir -p out/inner; echo content >file; " + script},
                           {{"PATH", "/usr/bin:/bin"}},
                           folder.path()};
        ASSERT_EQ(runBounded(pack, {60s})->status, 0);
        EXPECT_EQ(extractPackage(folder.filePath("package"), folder.filePath("out/inner"), 1000, Deadline(60s)),
                  accepted)
            << script.toStdString();
        EXPECT_FALSE(QFile::exists(folder.filePath("out/file")) || QFile::exists(folder.filePath("escaped-file")));
    }
}
