#pragma once

#include <QSize>
#include <QString>
#include <map>
#include <memory>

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

    static bool serverAnswers();
    // Null when there is no server, or it refuses the camera.
    static std::unique_ptr<VideoSource> create(const Description& description);
    ~VideoSource();

    bool isAlive() const;
    // Whether any program is taking frames.
    bool hasConsumers() const;
    // Copies one whole frame, top row first, to the consumers; one that is behind misses it. False once the server is
    // gone.
    bool publish(QByteArrayView pixels, std::uint64_t uptimeNanoseconds);

private:
    struct Stream;
    explicit VideoSource(std::unique_ptr<Stream> stream);

    std::unique_ptr<Stream> stream_;
};

} // namespace sollerin
