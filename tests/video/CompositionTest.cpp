/*
 * Checks how badges, notices and brands are drawn and which pictures and names are accepted, with
 * pictures made in memory. The drawing tests put overlays on plain red, then compare whole frames,
 * read single pixels or use the reported placement. The acceptance tests set values just inside a
 * limit beside values just outside it, so a moved limit shows up.
 */
#include "Sollerin/video/AvatarFeed.h"
#include "Sollerin/video/LogoFile.h"
#include "Sollerin/video/OverlayCheck.h"
#include "platform/core/Text.h"
#include "tests/support/main/Testing.h"

#include <QBuffer>
#include <QtEndian>
#include <zlib.h>

using namespace sollerin;

namespace {

QImage plain(int width, int height, const QColor& color, QImage::Format format = QImage::Format_ARGB32)
{
    QImage image(width, height, format);
    image.fill(color);
    return image;
}

QByteArray png(const QImage& image)
{
    QBuffer buffer;
    image.save(&buffer, "PNG");
    return buffer.data();
}

// The PNG with one more chunk right after its header.
QByteArray withChunk(QByteArray file, const QByteArray& type, quint32 crcError = 0)
{
    // `type` must have four letters. The length written below counts only the six bytes of
    // "secret", while the checksum covers the type as well.
    const QByteArray body = type + "secret";
    const auto word = [](quint32 value) {
        const quint32 swapped = qToBigEndian(value);
        return QByteArray(reinterpret_cast<const char*>(&swapped), 4);
    };
    const auto crc = static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size()));
    // The PNG signature takes 8 bytes and the header chunk 4 + 4 + 13 + 4 = 25, so the next chunk
    // starts at 33. A `crcError` of 1 makes the checksum wrong by one.
    return file.insert(33, word(6) + body + word(crc + crcError));
}

const QByteArray& logo()
{
    static const QByteArray file = png(plain(64, 64, Qt::black));
    return file;
}

} // namespace

TEST(Overlays, PassTheBuiltInCheck)
{
    EXPECT_EQ(firstFailedOverlayCheck(), std::nullopt);
}

TEST(Overlays, ABadgeNarrowsBesideAnEdgeAndSitsBelowTheNotice)
{
    QImage image = plain(1280, 720, Qt::red);
    // The blue band leaves columns 0 to 227 plain. A badge 184 wide that starts at column 28 ends
    // before column 212, so it stays clear of the band.
    QPainter(&image).fillRect(228, 0, 600, 720, Qt::blue);
    BadgeMeasurement measured;
    AvatarFeed::pixels(image, {.badge = AvatarSignalBadge::waitingForName}, &measured);
    EXPECT_EQ(measured.placement, (BadgePlacement{AvatarBadgeCorner::middleLeft, 184}));

    const auto notice = MediaNoticePanel::create("recording", "compact", "en");
    const QImage frame = AvatarFeed::image(*AvatarFeed::pixels(
        image, {.badge = AvatarSignalBadge::listening, .corner = AvatarBadgeCorner::topRight, .notice = notice}));
    // Row 75 still shows the background and row 81 is dark, so the badge's top edge lies between
    // them.
    EXPECT_EQ(frame.pixelColor(1200, 75), QColor(Qt::red));
    EXPECT_LT(frame.pixelColor(1200, 81).red(), 60);
}

TEST(Overlays, AChatObservationKeepsItsOwnCaption)
{
    const QImage image = plain(1280, 720, Qt::red);
    const auto with = [&](const QString& caption) {
        return AvatarFeed::pixels(image, {.badge = AvatarSignalBadge::chatAnswered, .text = BadgeText(caption)});
    };
    // Two different English captions give the same frame, so the wording passed in is not what is
    // drawn. The French one still gives a different frame.
    EXPECT_TRUE(with("All is well") == with("Paired chat replied"));
    EXPECT_FALSE(with("Le chat lié a répondu") == with("Paired chat replied"));
}

TEST(Overlays, TheCodexPanelShowsOurIconBeforeItsText)
{
    const auto codex = BadgeDetails::create({.agentLabel = "Codex", .showModel = false});
    const auto openAI = BadgeDetails::create({.agentLabel = "OpenAI", .showModel = false});
    ASSERT_TRUE(codex && codex->clientIcon && openAI);
    EXPECT_FALSE(openAI->clientIcon);
    // The fixed part is 79 with the icon and 41 without, so the icon takes 38 columns.
    EXPECT_EQ(codex->width, widest(codex->lines) + 79);
    EXPECT_EQ(openAI->width, widest(openAI->lines) + 41);

    // A short caption keeps the block at its natural size: the box from row 304, its panel from row 368 to 416.
    BadgeMeasurement measured;
    const QImage frame = AvatarFeed::image(*AvatarFeed::pixels(
        plain(1280, 720, Qt::red), {.badge = AvatarSignalBadge::listening, .text = BadgeText("On"), .details = codex},
        &measured));
    ASSERT_EQ(measured.placement, (BadgePlacement{AvatarBadgeCorner::middleLeft, static_cast<int>(codex->width)}));
    QRect icon;
    // Starts beyond the last column, so a panel without text fails the upper limit at the end.
    int textColumn = 1280;
    for (int y = 368; y < 416; ++y) {
        for (int x = 28; x < 28 + codex->width; ++x) {
            const QColor pixel = frame.pixelColor(x, y);
            // Green well above red marks the icon; neither the red background nor white text can
            // match. `icon` grows into the box around all such pixels, and other bright pixels
            // count as text.
            if (pixel.green() - pixel.red() > 30)
                icon |= QRect(x, y, 1, 1);
            else if (pixel.lightness() > 200)
                textColumn = std::min(textColumn, x);
        }
    }
    // The icon's square is (37, 370, 44, 44), and the panel shows it whole between its rows 372 and 412.
    EXPECT_NEAR(icon.center().x(), 37 + 22, 1);
    EXPECT_NEAR(icon.center().y(), 370 + 22, 1);
    EXPECT_NEAR(icon.width(), icon.height(), 1);
    EXPECT_GT(icon.top(), 372);
    EXPECT_LT(icon.bottom(), 411);
    EXPECT_GT(icon.width(), 30);
    // The icon's square ends at column 37 + 44 = 81, and the text may start from column 86 to 89,
    // so the two do not touch.
    EXPECT_GE(textColumn, 28 + 58);
    EXPECT_LE(textColumn, 28 + 58 + 3);
}

TEST(Composers, RefusePicturesOfTheWrongKind)
{
    const QString whole = encodeBase64(png(plain(1280, 720, Qt::green)));
    EXPECT_TRUE(AvatarFeed::decode(whole));
    // A single line break, as in Base64 wrapped at 76 characters, is enough for a refusal.
    EXPECT_FALSE(AvatarFeed::decode(QString(whole).insert(76, '\n')));
    EXPECT_FALSE(AvatarFeed::decode(encodeBase64(png(plain(1279, 720, Qt::green)))));
    // This picture has the wrong shape, and the next has the right size but a grey format. The
    // larger 1920 by 1080 one below is accepted, and its transparent pixels come out as opaque
    // black.
    EXPECT_FALSE(AvatarFeed::projection(plain(1280, 800, Qt::green)));
    EXPECT_FALSE(AvatarFeed::projection(plain(1280, 720, Qt::gray, QImage::Format_Grayscale8)));
    EXPECT_EQ(AvatarFeed::image(*AvatarFeed::projection(plain(1920, 1080, Qt::transparent))).pixelColor(40, 40),
              QColor(Qt::black));
}

TEST(AvatarFeed, OnlyRealChangesAdvanceTheGeneration)
{
    AvatarFeed feed;
    feed.setBadgeMaxWidth(400);
    feed.setMediaNotice("recordingAndLive");
    const auto before = feed.generation();
    // After a maximum of 400, neither 300 nor the size "huge" nor a repeated notice moves the
    // number.
    feed.setBadgeMaxWidth(300);
    feed.setBrandSize("huge");
    feed.setMediaNotice("recordingAndLive");
    EXPECT_EQ(feed.generation(), before);
    feed.setBadgeLanguage("fr");
    // One change of language advances the number by two, and the notice set earlier is now worded
    // in French.
    EXPECT_EQ(feed.generation(), before + 2);
    EXPECT_EQ(feed.notice()->caption(), "Enregistrement, Audio en direct · OpenAI");
}

TEST(Brand, ChecksItsName)
{
    // 28 characters are accepted here and 29 are refused below. An accent written as a separate
    // mark is allowed.
    for (const QString& name : QStringList{QString(28, 'a'), "L’Atelier & Co.™", "e\u0301cole"})
        EXPECT_TRUE(Brand::create(name, logo())) << name.toStdString();
    // The last name shows only 20 letters, but with two marks on each it has 60 UTF-16 units.
    for (const QString& name : QStringList{"", QString(29, 'a'), "-a", "a  b", "a ", "a\u200Db", "a\uFE0F", "a<b>",
                                           QString("x\u0301\u0302").repeated(20)})
        EXPECT_FALSE(Brand::create(name, logo())) << name.toStdString();
    // This name has 30 characters. The next fits, and its title breaks at the space, so the second
    // line is the whole second word.
    EXPECT_EQ(Brand::create("Wonderful Widgets Worldwide Co", logo()), nullptr);
    EXPECT_EQ(Brand::create("WWWWWWWWWWWW MMMMMMMMMMMMMM", logo())->title.at(1).text(), "MMMMMMMMMMMMMM");
}

TEST(Brand, CleansOrRefusesItsLogo)
{
    // A text chunk is dropped, so the cleaned file equals that of the plain logo.
    EXPECT_EQ(cleanPng(withChunk(logo(), "tEXt")), cleanPng(logo()));
    // 400 by 100 and 16 by 16 are accepted, beside the refused 401 by 100 and 15 by 15 below. Only
    // the black logo gets a light backing.
    EXPECT_TRUE(Brand::create("A", png(plain(400, 100, Qt::black)))->lightBacking);
    EXPECT_FALSE(Brand::create("A", png(plain(16, 16, Qt::white)))->lightBacking);
    // The first entry has the chunk accepted above, but with a wrong checksum. "acTL" announces an
    // animation, and the capital E of "EVIL" marks a chunk that a PNG reader must know. Cutting 12
    // bytes removes the whole end chunk: length, type and checksum of 4 bytes each.
    const QByteArrayList refused = {withChunk(logo(), "tEXt", 1),
                                    withChunk(logo(), "acTL"),
                                    withChunk(logo(), "EVIL"),
                                    logo() + 'x',
                                    logo().chopped(12),
                                    png(plain(15, 15, Qt::black)),
                                    png(plain(401, 100, Qt::black)),
                                    png(plain(64, 64, Qt::transparent))};
    for (qsizetype index = 0; index < refused.size(); ++index)
        EXPECT_FALSE(Brand::create("A", refused[index])) << index;
}
