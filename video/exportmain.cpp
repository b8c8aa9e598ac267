// velmora-export: films a capture to a video from the command line, with no display.

#include "video/exportoptions.h"
#include "video/ffmpegsink.h"
#include "video/pngsequencesink.h"
#include "video/videoexporter.h"

#include <QApplication>
#include <QElapsedTimer>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {

volatile std::sig_atomic_t stopAsked = 0;

void askStop(int)
{
    stopAsked = 1;
}

// Exit codes: bad input (arguments, capture, span, robot, path) is 2, a failure on the way 1.
int fail(int code, const QString &why)
{
    std::fprintf(stderr, "velmora-export: %s\n", qPrintable(why));
    return code;
}

void reportProgress(int done, int total, const QElapsedTimer &clock)
{
    const double left = clock.elapsed() / 1000.0 / done * (total - done);
    std::printf("frame %d of %d, about %.0f s left\n", done, total, left);
    std::fflush(stdout);
}

// The sink the options ask for, opened; null with why in `error` and the exit code in `code`.
std::unique_ptr<FrameSink> openSink(const ExportOptions &options, QString &error, int &code)
{
    code = 2;
    if (options.pngFrames) {
        auto sink = std::make_unique<PngSequenceSink>(options.outputPath);
        error = sink->open();
        return error.isEmpty() ? std::move(sink) : nullptr;
    }
    if (FfmpegSink::program().isEmpty()) {
        code = 1;
        error = QApplication::translate("velmora-export",
                                        "the ffmpeg program is not installed; install it, "
                                        "or pass --png for numbered pictures");
        return nullptr;
    }
    auto sink = std::make_unique<FfmpegSink>(options.outputPath, options.size,
                                             options.framesPerSecond);
    error = sink->open();
    return error.isEmpty() ? std::move(sink) : nullptr;
}

} // namespace

int main(int argc, char *argv[])
{
    // Frames are drawn off screen: no display is needed, nor used where there is one.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        std::printf("%s", qPrintable(ExportOptions::usage()));
        return 0;
    }
    QString error;
    const auto options = ExportOptions::parse(arguments, error);
    if (!options)
        return fail(2, error);
    VideoExporter exporter(*options);
    error = exporter.prepare();
    if (!error.isEmpty())
        return fail(2, error);
    int code = 0;
    const auto sink = openSink(*options, error, code);
    if (!sink)
        return fail(code, error);
    std::signal(SIGINT, askStop);
    std::signal(SIGTERM, askStop);
    QElapsedTimer clock;
    clock.start();
    qint64 reportedMs = -1000;
    error = exporter.run(*sink, [&](int done) {
        // A line at most every half second, and the last.
        if (done == exporter.frameCount() || clock.elapsed() - reportedMs >= 500) {
            reportedMs = clock.elapsed();
            reportProgress(done, exporter.frameCount(), clock);
        }
        return !stopAsked;
    });
    return error.isEmpty() ? 0 : fail(1, error);
}
