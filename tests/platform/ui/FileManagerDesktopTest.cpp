/*
 * Reveals a file first without a file manager on the bus and then with one, counting launches of
 * the fallback command.
 */
#include "platform/core/PrivateFiles.h"
#include "platform/ui/FileManager.h"
#include "tests/support/file_manager/FakeFileManager.h"
#include "tests/support/main/Testing.h"

using namespace sollerin;

TEST(FileManager, SelectsTheItemOrElseOpensItsFolder)
{
    QTemporaryDir folder;
    const QString launches = folder.filePath("launches");
    // A script placed first in PATH takes the calls to xdg-open and appends each argument to a
    // file.
    writeTestScript(folder.filePath("bin/xdg-open"), "echo \"$1\" >>'" + launches.toUtf8() + "'");
    qputenv("PATH", folder.filePath("bin").toUtf8() + ':' + qgetenv("PATH"));
    const QString item = folder.filePath("Plug-Ins/Sollerin driver.driver");

    revealInFileManager(item);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(launches); }));
    EXPECT_EQ(readFile(launches, 4096), QUrl::fromLocalFile(folder.filePath("Plug-Ins")).toString().toUtf8() + '\n');

    FakeFileManager manager;
    ASSERT_TRUE(manager.isServing());
    revealInFileManager(item);
    ASSERT_TRUE(waitUntil([&] { return !manager.shown.isEmpty(); }));
    EXPECT_EQ(manager.shown, QStringList{QUrl::fromLocalFile(item).toString(QUrl::FullyEncoded)});
    QCoreApplication::processEvents();
    // The count is still one, so the reveal that reached the manager did not open the folder too.
    EXPECT_EQ(readFile(launches, 4096)->count('\n'), 1);
}
