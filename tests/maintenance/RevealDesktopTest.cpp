/*
 * Shows that removing the driver only points it out in the file manager and leaves the deletion to
 * the user. A fake file manager records what it is asked to show, and the driver is a small bundle
 * in a temporary folder.
 */
#include "Sollerin/maintenance/AppRemoval.h"
#include "platform/core/Bundle.h"
#include "platform/ui/Sheet.h"
#include "platform/ui/Window.h"
#include "tests/support/file_manager/FakeFileManager.h"
#include "tests/support/main/Testing.h"

using namespace sollerin;

TEST(AppRemoval, LeavesTheDriverSelectedInTheFileManager)
{
    const QTemporaryDir folder;
    const QString driver = folder.filePath("Sollerin.driver");
    // The bundle needs a property list with this identifier to be offered as the driver.
    writeTestFile(driver + "/Contents/Info.plist",
                  writePropertyList({{"CFBundleIdentifier", "com.quorvanestudio.sollerin.audio"}}));
    FakeFileManager manager;
    ASSERT_TRUE(manager.isServing());

    ui::Window window("Room", {400, 300});
    // The folder takes the place of the root below which the driver is looked for.
    AppRemoval removal(folder.path() + '/');
    QStringList reports;
    removal.completion = [&](const QString& sentence) { reports.append(sentence); };
    removal.idle = [] { return true; };
    ASSERT_EQ(removal.available(), QStringList{"driver"});
    removal.review("driver", &window);
    ui::endSheet(ui::attachedSheet(&window), 1);

    EXPECT_EQ(reports, QStringList{"Review the selected driver in Finder."});
    EXPECT_FALSE(removal.busy());
    // The report comes as soon as the sheet ends, but the request reaches the file manager later
    // and has to be waited for.
    ASSERT_TRUE(waitUntil([&] { return !manager.shown.isEmpty(); }));
    EXPECT_EQ(manager.shown, QStringList{QUrl::fromLocalFile(driver).toString(QUrl::FullyEncoded)});
    EXPECT_TRUE(QFileInfo::exists(driver));
}
