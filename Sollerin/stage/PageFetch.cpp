/*
 * Fetches one web page in the background and delivers its document, or nothing, on the main
 * thread. The host is looked up here, ScreenPage picks one address from the result, and the
 * bounded fetch command is given that address. The weak pointer wanted is checked between the
 * lookup and the fetch and again while the command runs, so an unwanted fetch can stop early.
 */
#include "Sollerin/stage/PageFetch.h"

#include "platform/core/SerialQueue.h"

#include <netdb.h>
#include <netinet/in.h>

namespace sollerin {
namespace {

// Only a backstop: curl gives up by itself well before.
constexpr auto fetchLimit = 18s;

// Empty when the lookup fails or names anything but IPv4 addresses.
std::vector<std::uint32_t> resolve(const QString& host)
{
    const addrinfo hints{.ai_family = AF_INET, .ai_socktype = SOCK_STREAM};
    addrinfo* entries = nullptr;
    // The final dot keeps the machine's search domains out of it.
    if (getaddrinfo((host + '.').toUtf8(), nullptr, &hints, &entries) != 0)
        return {};
    // Frees the list on each way out, including the early return inside the loop.
    const std::unique_ptr<addrinfo, void (*)(addrinfo*)> owner(entries, freeaddrinfo);

    std::vector<std::uint32_t> addresses;
    for (const auto* entry = entries; entry; entry = entry->ai_next) {
        // One unexpected entry discards the whole lookup, including addresses already collected.
        if (entry->ai_family != AF_INET || entry->ai_addrlen != sizeof(sockaddr_in))
            return {};
        addresses.push_back(ntohl(reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr));
    }
    return addresses;
}

std::optional<QString> fetch(const ScreenPage::Address& address, const std::weak_ptr<void>& wanted)
{
    const auto pinned = ScreenPage::pinnedAddress(resolve(address.host));
    if (!pinned || wanted.expired())
        return {};
    const auto result =
        runBounded(ScreenPage::fetchCommand(address, *pinned), {.timeout = fetchLimit,
                                                                .maxOutputBytes = ScreenPage::maxResponseBytes,
                                                                .input = ScreenPage::fetchInput(address),
                                                                .isCancelled = [&] { return wanted.expired(); }});
    // A failed run, a non-zero exit status and a response that yields no document all look the
    // same to the caller: no value.
    return result && result->status == 0 ? ScreenPage::document(result->output) : std::nullopt;
}

} // namespace

PageFetch::PageFetch(const ScreenPage::Address& address, std::function<void(std::optional<QString>)> done)
{
    runInBackground([address, wanted = lifetime_.watch(), done = lifetime_.guard(std::move(done))]() mutable {
        // The fetch finishes on the background thread before the post is made; only the callback
        // itself runs on the main thread.
        postToMain([body = fetch(address, wanted), done = std::move(done)]() mutable { done(body); });
    });
}

} // namespace sollerin
