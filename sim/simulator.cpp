/*
 * Joins one source to the capture and the server: each chunk the source emits goes through send()
 * to both. start() does the wiring in a fixed order and returns the first error. When the source
 * finishes, the server lets its viewers drain, and the program quits once they are gone or the
 * timeout passes.
 */
#include "sim/simulator.h"

#include "sim/replaysource.h"
#include "sim/simlog.h"
#include "sim/simulationsource.h"
#include "sim/tapsource.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

constexpr int drainTimeoutMs = 5000;

std::unique_ptr<StreamSource> makeSource(const SimOptions &options)
{
    // validate has already refused --replay together with --tap, so the order of these tests
    // decides nothing. The sources get no parent, which leaves the unique_ptr as their only owner.
    if (options.replaying())
        return std::make_unique<ReplaySource>(options.replayFile, options.loop);
    if (options.tapping())
        return std::make_unique<TapSource>(options.tapHost, options.tapPort);
    return std::make_unique<SimulationSource>(options.robots, options.arena, options.seed,
                                              options.rate);
}

} // namespace

Simulator::Simulator(QObject *parent)
    : QObject(parent)
{}

// Defined here because the header only declares StreamSource, and the unique_ptr needs the full
// type to delete it.
Simulator::~Simulator() = default;

QString Simulator::start(const SimOptions &options)
{
    QString error;
    if (!options.recordFile.isEmpty() && !capture.open(options.recordFile, error))
        return error;
    if (!server.listen(options.listenAddress, options.port)) {
        return QStringLiteral("cannot listen on %1:%2: %3")
            .arg(options.listenAddress.toString())
            .arg(options.port)
            .arg(server.errorString());
    }

    source = makeSource(options);
    // Connected before prepare(), so that nothing a source emits from then on is lost.
    connect(source.get(), &StreamSource::bytesReady, this, &Simulator::send);
    connect(source.get(), &StreamSource::finished, this, [this] {
        simLog(QStringLiteral("stream finished: %1").arg(source->describe()));
        server.finish();
        // A viewer that stopped reading must not keep the program alive for ever.
        QTimer::singleShot(drainTimeoutMs, qApp, &QCoreApplication::quit);
    });
    // Queued, so that the quit is carried out by the event loop: called directly before exec()
    // runs, it would have no effect.
    connect(&server, &StreamServer::allViewersClosed, qApp, &QCoreApplication::quit,
            Qt::QueuedConnection);
    error = source->prepare();
    if (!error.isEmpty())
        return error;
    if (source->waitsForViewer())
        connect(&server, &StreamServer::firstViewerArrived, source.get(), &StreamSource::begin);

    // Logged last, when the source is ready too. The port is read back from the server, so a
    // request for port 0 shows the one really given.
    simLog(QStringLiteral("listening on %1:%2, %3, arena %4x%5")
               .arg(server.serverAddress().toString())
               .arg(server.serverPort())
               .arg(source->describe())
               .arg(options.arena.width())
               .arg(options.arena.height()));
    return QString();
}

void Simulator::send(const QByteArray &bytes)
{
    // The capture gets the chunks as the source emitted them, before broadcast() regroups them
    // into records.
    capture.write(bytes);
    server.broadcast(bytes);
}
