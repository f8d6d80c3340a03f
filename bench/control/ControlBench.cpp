/*
 * Times two kinds of request to a running application: one written straight to its socket and one
 * made through the assistant's tool call. Both go through the same measure() loop, which times
 * requests one by one and notes whether each succeeded. Failed requests stay in the figures, but
 * they make the exit status 1.
 */
#include "bench/support/Bench.h"
#include "platform/core/Folders.h"
#include "platform/core/UnixSocket.h"
#include "tests/support/Assistant.h"
#include "tests/support/InstalledApp.h"

using namespace sollerin;
using namespace sollerin::bench;

// Round trips to the installed application while its host is animating. The verified ones go through the real tool
// server, so they include its share.
int main(int argc, char** argv)
{
    adoptBuildBundle();
    const QApplication application(argc, argv);
    const int requests = argc > 1 ? std::atoi(argv[1]) : 2000;

    const InstalledApp app;
    Assistant assistant;
    // Waits for a frame rate above 0, because an idle application would give better figures than a
    // working one.
    const auto animates = [&] { return numberAt(assistant.call("gpu_status"), "renderedFPS") > 0; };
    if (!waitUntil(animates))
        return 1;

    bool allAnswered = true;
    const auto measure = [&](const std::function<Reply()>& ask) {
        // The pauses spread the requests over the host's frames.
        std::vector<double> times;
        // The default of 2,000 requests pauses for at least 6 seconds in total for each kind.
        for (int count = 0; count < requests; ++count) {
            // Each request is timed alone, so the pause after it stays out of the figure.
            times.push_back(timeEach(1, [&] { allAnswered &= succeeded(ask()); }).front());
            std::this_thread::sleep_for(3ms);
        }
        return times;
    };
    const QString socket = folders::privateRuntime() + '/' + *app.instance() + ".sock";
    // Every request opens its own connection, so connecting is part of the time. The reply is read
    // until the other end closes, and one that cannot be read or parsed becomes null.
    const auto open = measure([&] {
        const auto connection = connectTo(socket, SocketKind::stream).value();
        writeAll(connection.get(), "{\"action\":\"status\",\"params\":{}}\n");
        return parseJson(readToEnd(connection.get(), 65'536).value_or("")).value_or(nullptr);
    });
    const auto verified = measure([&] { return assistant.call("face_status"); });

    report({"Open action, median", percentile(open, 0.5), "ms"});
    report({"Open action, 99th percentile", percentile(open, 0.99), "ms", "at most 5"});
    report({"Verified action, median", percentile(verified, 0.5), "ms"});
    report({"Verified action, 99th percentile", percentile(verified, 0.99), "ms", "at most 15"});
    return allAnswered ? 0 : 1;
}
