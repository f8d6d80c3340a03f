/*
 * Checks that the server will not start in a socket folder that others may enter or that is a
 * link, and does start once the link is gone.
 */
#include "Sollerin/control/LocalControlServer.h"

#include "platform/core/Folders.h"
#include "tests/support/main/Testing.h"

#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>

// On a test desktop, whose socket folder no other program uses.

namespace sollerin {
namespace {

TEST(SocketFolder, IsRefusedWhenOthersCanEnterItOrItIsALink)
{
    const auto refused = std::unexpected(LocalControlServer::Failure::directory);
    const QString folder = folders::privateRuntime();
    LocalControlServer server;

    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(chmod(QFile::encodeName(folder), 0755), 0);
    EXPECT_EQ(server.start({}), refused);
    // rmdir removes only an empty folder, so success shows that the refused start left nothing
    // behind.
    ASSERT_TRUE(QDir().rmdir(folder)) << "no socket was made";

    const QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder));
    EXPECT_EQ(server.start({}), refused);
    EXPECT_FALSE(server.id());

    ASSERT_TRUE(QFile::remove(folder));
    EXPECT_TRUE(server.start({}));
}

} // namespace
} // namespace sollerin
