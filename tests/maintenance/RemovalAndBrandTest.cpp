/*
 * Covers removal of installed parts, the vendor's uninstaller package, the audio conditions for
 * maintenance, and custom branding. Removal is a conversation: review opens a sheet, ending the
 * sheet gives the answer, and completion reports a sentence. Branding goes through dispatch with a
 * revision that must match, and its result is kept in Defaults. Scripts stand in for the signature
 * tool, and sheets are answered by the tests themselves.
 */
#include "Sollerin/maintenance/AppRemoval.h"
#include "Sollerin/maintenance/BrandControls.h"
#include "Sollerin/maintenance/BrandPanel.h"
#include "Sollerin/maintenance/MaintenanceAudio.h"
#include "Sollerin/maintenance/VendorUninstaller.h"
#include "platform/audio/AudioGraph.h"
#include "platform/core/Defaults.h"
#include "platform/core/Folders.h"
#include "platform/core/Text.h"
#include "platform/security/Digest.h"
#include "platform/ui/Sheet.h"
#include "tests/support/main/Testing.h"

#include <QBuffer>

using namespace sollerin;

// Idleness is asked for twice, when the review begins and again when the sheet is confirmed,
// because a session can start while the sheet is open.
TEST(AppRemoval, TrashesTheRuntimeOnlyWhenStillIdleAtConfirmation)
{
    ui::Window window("Room", {400, 300});
    AppRemoval removal;
    QStringList reports;
    removal.completion = [&](const QString& sentence) { reports.append(sentence); };
    const QString runtime = folders::applicationSupport() + "/Sollerin/Runtime";
    writeTestFile(runtime + "/other/file", "x");
    // The folder alone does not make the runtime removable; the voice models do.
    EXPECT_EQ(removal.available(), QStringList());
    writeTestFile(runtime + "/voice-models/model", "x");
    EXPECT_EQ(removal.available(), QStringList{"runtime"});

    // No idle callback is set yet, and that counts as not idle. This gives the first refusal, and
    // the unavailable "trashApp" gives the second.
    removal.review("runtime", &window);
    removal.idle = [] { return true; };
    removal.review("trashApp", &window);
    removal.review("runtime", &window);
    removal.idle = [] { return false; };
    ui::endSheet(ui::attachedSheet(&window), 1);
    removal.idle = [] { return true; };
    // Declining with 0 leaves no report and lets the review be opened again. Confirming with 1
    // starts the move, which finishes later.
    for (const int response : {0, 1}) {
        removal.review("runtime", &window);
        ui::endSheet(ui::attachedSheet(&window), response);
    }
    ASSERT_TRUE(waitUntil([&] { return !removal.busy(); }));

    const QString refused = "Finish calls and close active tools first. Check the installed location.";
    EXPECT_EQ(reports, (QStringList{refused, refused, "Session changed. Removal cancelled.", "Moved to Trash."}));
    // The Runtime folder was moved whole, with its contents in place.
    EXPECT_TRUE(QFile::exists(folders::applicationSupport() + "/Trash/files/Runtime/voice-models/model"));
}

TEST(VendorUninstaller, NeedsItsDigestItsSignerAndNotarisation)
{
    const QTemporaryDir folder;
    // The expected digest comes from the settings, so the bytes "package" are the only ones that
    // can be accepted here.
    auto vendor = *VendorUninstaller::of(
        "blackhole16",
        {{"SLVendorHost", "vendor.test"}, {"SLVendorDigest16", sha256Hex("package")}, {"SLVendorTeam", "ABCDE12345"}});
    EXPECT_EQ(vendor.address, "https://vendor.test/downloads/BlackHole16ch-Uninstaller.pkg");
    vendor.signatureTool = folder.filePath("tool");
    const QByteArray signer = "echo 'Developer ID Installer: Existential Audio Inc. (ABCDE12345)'";
    writeTestScript(vendor.signatureTool, signer);
    // The right digest and signer are not enough without the line about notarisation.
    EXPECT_FALSE(vendor.storeVerified("package"));
    writeTestScript(vendor.signatureTool, signer + "; echo 'Notarization: trusted by the Apple notary service'");
    EXPECT_TRUE(vendor.storeVerified("package"));
    EXPECT_FALSE(vendor.storeVerified("another package"));

    vendor.signatureToolLimit = 1s;
    // The tool prints all the right lines but does not finish within the limit of one second, and
    // its output must not count. With exec the started process itself is the one that sleeps, not
    // a child of it.
    writeTestScript(vendor.signatureTool,
                    signer + "; echo 'Notarization: trusted by the Apple notary service'; exec sleep 600");
    EXPECT_FALSE(vendor.storeVerified("package"));
}

TEST(MaintenanceAudio, OutputBlocksOnlyWhenSilenceIsRequired)
{
    // The first process uses no device and the second only plays. Playing matters only on request,
    // whereas a process that records blocks even with the default options.
    const AudioGraph playing{.processes = {{}, {.outputDevices = {1}}}};
    EXPECT_TRUE(MaintenanceAudio::canProceed(playing, {}));
    EXPECT_FALSE(MaintenanceAudio::canProceed(playing, {.requireSilentOutput = true}));
    EXPECT_FALSE(MaintenanceAudio::canProceed({.processes = {{.inputDevices = {1}}}}, {}));
    EXPECT_FALSE(MaintenanceAudio::clear());
}

TEST(BrandControls, TheAssistantSetsABrandThatSurvivesARestart)
{
    ui::Window window("Room", {400, 300});
    Defaults defaults;
    BrandControls controls(&window, defaults);
    const BrandControls::Caller caller{true, [] { return true; }};
    // Sends the revision that is next in turn. Members are merged last, so a test can replace that
    // revision with its own.
    const auto ask = [&](const QString& action, const Json& members = {}) {
        const Reply reply =
            controls.dispatch(merged({{"action", action}, {"revision", controls.changes() + 1}}, members), caller);
        return textAt(reply, "error").value_or("ok");
    };
    QImage logo(32, 32, QImage::Format_RGB32);
    logo.fill(Qt::blue);
    QBuffer png;
    logo.save(&png, "PNG");

    // A first brand needs a logo. Once one is stored, a new name alone is enough and the logo is
    // kept.
    EXPECT_EQ(ask("configure", {{"name", "Acme"}}), "invalid");
    EXPECT_EQ(ask("configure", {{"name", "Acme"}, {"logoPNG", encodeBase64(png.data())}}), "ok");
    EXPECT_EQ(ask("configure", {{"name", "Acme Two"}}), "ok");
    // The revision given as text replaces the computed one and is refused as stale.
    EXPECT_EQ(ask("reset", {{"revision", "3"}}), "stale");
    // Fresh controls on the same Defaults play the part of a restart.
    EXPECT_EQ(BrandControls(&window, defaults).brand()->name, "Acme Two");

    EXPECT_EQ(ask("preview", {{"name", "Draft"}}), "ok");
    // While the panel is open the brand cannot be switched off, and the draft does not touch the
    // brand in use. Closing the panel ends that state.
    EXPECT_EQ(ask("disable"), "busy");
    EXPECT_EQ(controls.brand()->name, "Acme Two");
    controls.close();
    EXPECT_EQ(ask("choose_logo", {{"name", "Picked"}}), "ok");
    EXPECT_TRUE(controls.isOpen());
    controls.close();
    EXPECT_EQ(ask("disable"), "ok");
    EXPECT_EQ(BrandControls(&window, defaults).brand(), nullptr);
}

TEST(BrandPanel, TheExampleLogoCannotBeApplied)
{
    BrandPanel panel;
    panel.edit(Brand::create("Cedar & Co.", samplePNG()));
    // Qt takes an ampersand in many texts as a shortcut mark, so the name must come back with it
    // intact.
    EXPECT_EQ(panel.name(), "Cedar & Co.");
    EXPECT_FALSE(panel.findChild<QWidget*>("brand.apply")->isEnabled());
}
