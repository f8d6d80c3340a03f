// Feeds a target its seeds and then mutations of them: a fixed few thousand, or as many as fit in a given time.
// usage: fuzz_NAME SEED_FOLDER [SECONDS]
// An input that ends the program is left as "crash-input" in the working folder, ready to become a seed.

#include "platform/core/Clock.h"
#include "platform/core/PrivateFiles.h"
#include "tests/fuzz/driver/Fuzz.h"

#include <QDir>
#include <csignal>
#include <cstdio>
#include <random>

#include <fcntl.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

constexpr long mutationsInTests = 3000;
constexpr qsizetype maxInputBytes = 4 << 20;

// Only written before each input, and read by a dying program, so it needs no lock.
const QByteArray* volatile current = nullptr;

// Runs in a signal handler or in the sanitizer's last moments, so it uses only calls that are safe there.
void keepCurrentInput()
{
    const QByteArray* const input = current;
    if (!input)
        return;
    const int file = open("crash-input", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0)
        return;
    for (qsizetype done = 0; done < input->size();) {
        const ssize_t written = write(file, input->constData() + done, input->size() - done);
        if (written <= 0)
            break;
        done += written;
    }
    close(file);
}

void keepAndDie(int signal)
{
    keepCurrentInput();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void keepInputsThatKill()
{
    for (const int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        std::signal(signal, keepAndDie);
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(keepCurrentInput);
#endif
}

void run(const QByteArray& input)
{
    current = &input;
    fuzzOne(input);
    current = nullptr;
}

QByteArray mutated(QByteArray input, const QByteArray& other, std::mt19937& random)
{
    static const QByteArrayList tokens = {"\"",
                                          "\\",
                                          "\n",
                                          "{",
                                          "}",
                                          "[",
                                          "]",
                                          ",",
                                          ":",
                                          "-1",
                                          "1e999",
                                          "null",
                                          "\\ud800",
                                          "99999999999999999999",
                                          "\xff\xff\xff\xff",
                                          QByteArray(4, '\0'),
                                          "<",
                                          "&",
                                          "\r\n"};
    const auto below = [&](qsizetype limit) { return limit > 0 ? static_cast<qsizetype>(random() % limit) : 0; };
    for (qsizetype edits = 1 + below(4); edits > 0; --edits) {
        const qsizetype at = below(input.size());
        switch (below(6)) {
        case 0:
            input.replace(at, 1, QByteArray(1, static_cast<char>(random())));
            break;
        case 1:
            input.remove(at, 1 + below(16));
            break;
        case 2:
            input.insert(at, tokens[below(tokens.size())]);
            break;
        case 3:
            input.insert(at, input.mid(at, 1 + below(32)).repeated(1 + below(300)));
            break;
        case 4:
            input.insert(at, other.mid(below(other.size()), below(64)));
            break;
        default:
            input.truncate(input.size() - below(input.size() / 4 + 2));
        }
    }
    return input.left(maxInputBytes);
}

} // namespace

int main(int argc, char** argv)
{
    using namespace sollerin;
    QByteArrayList seeds;
    for (const QFileInfo& file : QDir(argc > 1 ? argv[1] : "seeds").entryInfoList(QDir::Files, QDir::Name))
        seeds.append(readFile(file.filePath(), maxInputBytes).value_or(QByteArray()));
    if (seeds.isEmpty()) {
        std::fputs("No seeds were found.\n", stderr);
        return 1;
    }
    keepInputsThatKill();
    for (const QByteArray& seed : seeds)
        run(seed);

    const bool timed = argc > 2;
    const Deadline deadline(Seconds(timed ? std::atof(argv[2]) : 0));
    // A timed run looks somewhere new each time; the short run of the tests makes the same inputs everywhere.
    const std::uint32_t start = timed ? std::random_device()() : std::mt19937::default_seed;
    std::mt19937 random(start);
    long count = 0;
    for (; timed ? !deadline.hasPassed() : count < mutationsInTests; ++count) {
        const QByteArray& seed = seeds[random() % seeds.size()];
        run(mutated(seed, seeds[random() % seeds.size()], random));
    }
    std::printf("%lld seeds and %ld mutations from start %u survived.\n", seeds.size(), count, start);
}
