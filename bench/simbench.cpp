/*
 * Measures how fast the simulator can supply records, against the 65,536 x 20 = 1,310,720 a second
 * that a full swarm needs. The swarm is first stepped by itself; then a Simulator streams over
 * loopback to a counting reader, once simulating live and once replaying a capture written here.
 * The reader counts on its own thread while the calling thread runs the event loop, and the atomic
 * record count is all that passes between them during a run.
 */
#include "bench/simbench.h"

#include "bench/benchreport.h"
#include "bench/ingestbench.h"
#include "link/capturefile.h"
#include "link/protocol.h"
#include "sim/simulator.h"
#include "sim/swarm.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>

namespace {

constexpr int robots = atTheCap.robots;
constexpr double rate = 20;
const QSize arena = atTheCap.arena;

// A viewer that takes everything: greets, then counts the records it reads, on its own thread.
class CountingReader
{
public:
    // When the connection fails no thread is started and the count stays 0, so the figure becomes
    // 0 and its goal is missed.
    explicit CountingReader(quint16 port)
    {
        connection = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        if (::connect(connection, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            return;
        ::send(connection, protocol::greeting.data(), protocol::greeting.size(), MSG_NOSIGNAL);
        reader = std::thread([this] {
            // Static, so all instances share it: only one reader may be alive at a time.
            static char buffer[1 << 16];
            for (;;) {
                const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                // Counting delimiters rather than parsing means a record split across two reads
                // counts once, when its end arrives.
                records += uint64_t(std::count(buffer, buffer + got, protocol::recordDelimiter));
            }
        });
    }

    // The shutdown wakes a blocked recv so that the join can return; the descriptor is closed only
    // after that, while no thread uses it.
    ~CountingReader()
    {
        ::shutdown(connection, SHUT_RDWR);
        if (reader.joinable())
            reader.join();
        ::close(connection);
    }

    std::atomic<uint64_t> records{0};

private:
    int connection = -1;
    std::thread reader;
};

double madePerSecond(int ms)
{
    Swarm swarm(robots, arena, 3, rate);
    QElapsedTimer clock;
    clock.start();
    uint64_t made = 0;
    while (clock.elapsed() < ms) {
        swarm.step();
        made += uint64_t(swarm.records().count(protocol::recordDelimiter));
    }
    // Divides by the time really taken, since the last tick may end after `ms`.
    return double(made) / (clock.nsecsElapsed() / 1e9);
}

// What velmora-sim sends a reader that takes everything, run with these options.
double sentPerSecond(SimOptions options, int ms)
{
    options.port = 0;
    Simulator simulator;
    if (!simulator.start(options).isEmpty())
        return 0;
    // Declared after the simulator, so it is destroyed first and hangs up while the simulator
    // still exists.
    CountingReader reader(simulator.port());
    runEventLoopFor(1000); // the first ticks, before the rate settles
    const uint64_t before = reader.records;
    QElapsedTimer clock;
    clock.start();
    runEventLoopFor(ms);
    return double(reader.records - before) / (clock.nsecsElapsed() / 1e9);
}

// A second of the swarm's ticks at exactly its rate, about 120 MB, so that a replay of it is
// judged by itself and not by how fast it could be recorded here.
bool writeCaptureOfTicks(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(captureMagicLine);
    const std::vector<QByteArray> ticks = simulatorTicks(int(rate), atTheCap);
    // Tick i is stamped i * 1000 / 20 ms: 0, 50, 100, up to 950 for the twentieth.
    for (size_t i = 0; i < ticks.size(); ++i)
        file.write(captureEntry(qint64(std::lround(i * 1000 / rate)), ticks[i]));
    return file.error() == QFileDevice::NoError;
}

} // namespace

void runSimBench(BenchReport &report, bool quick)
{
    const int ms = quick ? 3000 : 6000;
    const double made = madePerSecond(ms);
    SimOptions simulating;
    simulating.robots = robots;
    simulating.rate = rate;
    simulating.arena = arena;
    const double sent = sentPerSecond(simulating, ms);
    QTemporaryDir folder;
    SimOptions replaying;
    replaying.replayFile = folder.filePath(QStringLiteral("cap.capture"));
    // The capture holds one second, less than the warm-up and measurement together, so it has to
    // repeat.
    replaying.loop = true;
    const double replayed = writeCaptureOfTicks(replaying.replayFile) ? sentPerSecond(replaying, ms)
                                                                      : 0;
    const double goal = robots * rate;
    std::printf("simulator, 65,536 robots at 20 Hz (1.31M records/s asked for):\n");
    std::printf("  records made %.0f/s flat out, sent to a reader that takes all %.0f/s, "
                "replayed in a loop %.0f/s\n",
                made, sent, replayed);
    report.add({"simulator: records made, flat out", made / 1e6, goal / 1e6, "M/s", ">= 1.31 M/s",
                made >= goal});
    // The slack puts the bar at 0.995 x 1,310,720, about 1,304,166 records a second.
    report.add({"simulator: records sent at 65,536 x 20 Hz", sent / 1e6, goal / 1e6, "M/s",
                ">= 1.31 M/s (0.5% timer slack)", sent >= 0.995 * goal});
    report.add({"simulator: its capture replayed in a loop", replayed / 1e6, goal / 1e6, "M/s",
                ">= 1.31 M/s (0.5% timer slack)", replayed >= 0.995 * goal});
}
