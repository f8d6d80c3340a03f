/*
 * Tries DeviceAudio, MicPlayback and SpeakerConverter against a bus that lives in memory, so no
 * driver is needed. run() makes one bus and one owner and passes them through steps in a fixed
 * order: the owner takes the lease, plays a packet, hears the same packet as input, then loses its
 * devices. The steps set the fields of the bus directly, so each one relies on the state that the
 * step before has left. The last step puts a new owner on the same bus, which needs the lease to
 * be free by then.
 */
#include "Sollerin/audio/check/DeviceCheck.h"

#include "Sollerin/audio/DriverProtocol.h"
#include "Sollerin/audio/MicPlayback.h"
#include "Sollerin/audio/SpeakerConverter.h"
#include "Sollerin/video/OverlayCheck.h"
#include "platform/audio/Pcm.h"

namespace sollerin {
namespace {

constexpr AudioDeviceId micId = 100;
constexpr AudioDeviceId speakerId = 101;
constexpr std::int16_t replyLevel = 8'192;

// Answers the driver's lease and its plain reads and writes from fields that the check changes at will.
struct MemoryBus final : DeviceBus {
    std::optional<driver::LeaseRecord> lease;
    QByteArray samples;
    QByteArray input;
    bool available = true;
    bool reader = true;

    bool set(std::string_view selector, const QByteArray& data) override
    {
        if (selector == driver::leaseSelector) {
            // While a lease stands, a record with another token is refused, but the same token may
            // replace its own record.
            const auto record = driver::leaseOf(data);
            if (!record || (lease && lease->token != record->token))
                return false;
            // An empty mask gives the lease back, so another token can take it.
            lease = record->mask == 0 ? std::nullopt : record;
            return true;
        }
        if (selector != driver::directWriteSelector || !lease || driver::headerOf<std::uint64_t>(data) != lease->token)
            return false;
        samples = data.sliced(driver::tokenBytes);
        return true;
    }

    std::optional<QByteArray> read(std::string_view selector) override
    {
        if (lease && selector == driver::holderSelector)
            return driver::bytesOf(*lease);
        if (!lease || selector != driver::directReadSelector)
            return std::nullopt;
        // Hands out at most one block and removes it, so repeated reads drain the input. The token
        // goes in front even when the block is empty.
        const QByteArray block = input.left(driver::blockBytes);
        input.remove(0, block.size());
        return driver::bytesOf(lease->token) + block;
    }

    std::optional<AudioDeviceId> endpoint(std::string_view name) override
    {
        return available ? std::optional(name == "mic" ? micId : speakerId) : std::nullopt;
    }

    bool running(AudioDeviceId) override { return reader; }
};

bool ownsAlone(DeviceAudio& owner)
{
    // The second DeviceAudio has to be refused while the lease stands. The renewal after it shows
    // that the attempt did not disturb the first owner.
    return owner.acquire() && owner.verify() && owner.micID() == micId && owner.speakerID() == speakerId &&
           !DeviceAudio(DeviceSelection::mic, owner.bus()).acquire() && owner.renew();
}

bool playsIntoMicrophone(DeviceAudio& owner, const MemoryBus& bus, const QByteArray& packet)
{
    return packet.size() == 7'680 && owner.write(packet) && bus.samples == packet && owner.write({}) &&
           bus.samples.isEmpty();
}

bool hearsSpeaker(DeviceAudio& owner, MemoryBus& bus, const QByteArray& packet)
{
    // Four blocks of stale silence, which beginInput() has to drain. Left in place, they would
    // come before the packet.
    bus.input = QByteArray(4 * driver::blockBytes, 0);
    if (!owner.beginInput() || !bus.input.isEmpty())
        return false;

    bus.input = packet;
    SpeakerConverter converter;
    const auto frames = owner.read();
    const auto pcm = frames ? converter.convert(*frames) : std::nullopt;
    // 640 bytes are 320 samples of 2 bytes, as many as went into the playback. Sample 100 lies
    // well inside the packet, and conversion may move it by 1.
    return pcm && pcm->size() == 640 && std::abs(samplesOf<std::int16_t>(*pcm)[100] - replyLevel) <= 1 &&
           !converter.convert(QByteArray(1, 0));
}

bool stopsWithItsDevices(DeviceAudio& owner, MemoryBus& bus, const QByteArray& packet)
{
    // The reader goes first, while both devices still exist, so the two failures are told apart.
    bus.reader = false;
    if (owner.micReady() || owner.beginInput())
        return false;
    bus.available = false;
    if (owner.verify())
        return false;
    owner.stop();
    return !bus.lease && !owner.renew() && !owner.read() && !owner.write(packet);
}

bool lostLeaseStaysLost(const std::shared_ptr<MemoryBus>& bus)
{
    DeviceAudio owner(DeviceSelection::mic, bus);
    if (!owner.acquire())
        return false;
    // Takes the lease away behind the owner's back. A renewal that took a new one would hide the
    // loss.
    bus->lease.reset();
    return !owner.renew() && !bus->lease;
}

} // namespace

bool DeviceCheck::run()
{
    const auto bus = std::make_shared<MemoryBus>();
    const auto owner = std::make_shared<DeviceAudio>(DeviceSelection::audio, bus);
    const auto playback = MicPlayback::create(owner, std::vector(320, replyLevel), 16'000);
    if (!ownsAlone(*owner) || !playback)
        return false;

    const QByteArray packet = playback->packet(0, 960);
    return playsIntoMicrophone(*owner, *bus, packet) && hearsSpeaker(*owner, *bus, packet) &&
           stopsWithItsDevices(*owner, *bus, packet) && lostLeaseStaysLost(bus) && checkOverlays();
}

} // namespace sollerin
