#pragma once

#include <QSize>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace sollerin {

// A camera that other programs can open through PipeWire, with one fixed BGRA format. It exists for as long as this
// object does. One thread at a time.
class VideoSource {
public:
    struct Description {
        // The node's name, and the name that people see.
        QString identifier;
        QString title;
        QSize size;
        int framesPerSecond;
        std::map<QString, QString> properties;
    };

    // One whole frame in memory that the consumers may map: its descriptor, where it begins there, and our own view.
    struct SharedFrame {
        int descriptor;
        std::size_t offset;
        const char* pixels;
    };

    static bool serverAnswers();
    // Null when there is no server, or it refuses the camera. With shared frames, the consumers read those where they
    // lie, and `publishShared` sends them; the descriptors must outlive the source.
    static std::unique_ptr<VideoSource> create(const Description& description, std::vector<SharedFrame> shared = {});
    ~VideoSource();

    bool isAlive() const;
    // Whether any program is taking frames.
    bool hasConsumers() const;
    // How many times programs began taking frames, and whether one still does. A program that came and went between
    // two looks is counted all the same, even when it took a frame on the way.
    struct Consumers {
        std::uint64_t arrivals;
        bool present;
    };
    Consumers consumers() const;
    // Copies one whole frame, top row first, to the consumers; one that is behind misses it. False once the server is
    // gone.
    bool publish(QByteArrayView pixels, std::uint64_t uptimeNanoseconds);
    // What became of a shared frame: `held` when the consumers still have it, or none was offered.
    enum class Delivery { sent, held, unwatched, serverGone };
    // Sends the shared frame of that index, unless nobody watches or the consumers still have it. Without a frame, or
    // when it cannot go, the cycle runs all the same, since that is also what brings used frames back.
    Delivery publishShared(std::optional<std::size_t> frame, std::uint64_t uptimeNanoseconds);
    // Whether the consumers may still be reading that shared frame. Until they are done, it must not change. A frame
    // comes back one cycle after it went out, even from a consumer that keeps it longer: one that reads it where it
    // lies keeps it until the next has come.
    bool isLent(std::size_t frame);

private:
    struct Stream;
    explicit VideoSource(std::unique_ptr<Stream> stream);

    std::unique_ptr<Stream> stream_;
};

} // namespace sollerin
