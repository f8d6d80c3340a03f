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
    const QByteArray body = type + "secret";
    const auto word = [](quint32 value) {
        const quint32 swapped = qToBigEndian(value);
        return QByteArray(reinterpret_cast<const char*>(&swapped), 4);
    };
    const auto crc = static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size()));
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
    QPainter(&image).fillRect(228, 0, 600, 720, Qt::blue);
    BadgeMeasurement measured;
    AvatarFeed::pixels(image, {.badge = AvatarSignalBadge::waitingForName}, &measured);
    EXPECT_EQ(measured.placement, (BadgePlacement{AvatarBadgeCorner::middleLeft, 184}));

    const auto notice = MediaNoticePanel::create("recording", "compact", "en");
    const QImage frame = AvatarFeed::image(*AvatarFeed::pixels(
        image, {.badge = AvatarSignalBadge::listening, .corner = AvatarBadgeCorner::topRight, .notice = notice}));
    EXPECT_EQ(frame.pixelColor(1200, 75), QColor(Qt::red));
    EXPECT_LT(frame.pixelColor(1200, 81).red(), 60);
}

TEST(Overlays, AChatObservationKeepsItsOwnCaption)
{
    const QImage image = plain(1280, 720, Qt::red);
    const auto with = [&](const QString& caption) {
        return AvatarFeed::pixels(image, {.badge = AvatarSignalBadge::chatAnswered, .text = BadgeText(caption)});
    };
    EXPECT_TRUE(with("All is well") == with("Paired chat replied"));
    EXPECT_FALSE(with("Le chat lié a répondu") == with("Paired chat replied"));
}

TEST(Composers, RefusePicturesOfTheWrongKind)
{
    const QString whole = encodeBase64(png(plain(1280, 720, Qt::green)));
    EXPECT_TRUE(AvatarFeed::decode(whole));
    EXPECT_FALSE(AvatarFeed::decode(QString(whole).insert(76, '\n')));
    EXPECT_FALSE(AvatarFeed::decode(encodeBase64(png(plain(1279, 720, Qt::green)))));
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
    feed.setBadgeMaxWidth(300);
    feed.setBrandSize("huge");
    feed.setMediaNotice("recordingAndLive");
    EXPECT_EQ(feed.generation(), before);
    feed.setBadgeLanguage("fr");
    EXPECT_EQ(feed.generation(), before + 2);
    EXPECT_EQ(feed.notice()->caption(), "Enregistrement, Audio en direct · OpenAI");
}

TEST(Brand, ChecksItsName)
{
    for (const QString& name : QStringList{QString(28, 'a'), "L’Atelier & Co.™", "e\u0301cole"})
        EXPECT_TRUE(Brand::create(name, logo())) << name.toStdString();
    for (const QString& name : QStringList{"", QString(29, 'a'), "-a", "a  b", "a ", "a\u200Db", "a\uFE0F", "a<b>",
                                           QString("x\u0301\u0302").repeated(20)})
        EXPECT_FALSE(Brand::create(name, logo())) << name.toStdString();
    EXPECT_EQ(Brand::create("Wonderful Widgets Worldwide Co", logo()), nullptr);
    EXPECT_EQ(Brand::create("WWWWWWWWWWWW MMMMMMMMMMMMMM", logo())->title.at(1).text(), "MMMMMMMMMMMMMM");
}

TEST(Brand, CleansOrRefusesItsLogo)
{
    EXPECT_EQ(cleanPng(withChunk(logo(), "tEXt")), cleanPng(logo()));
    EXPECT_TRUE(Brand::create("A", png(plain(400, 100, Qt::black)))->lightBacking);
    EXPECT_FALSE(Brand::create("A", png(plain(16, 16, Qt::white)))->lightBacking);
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
