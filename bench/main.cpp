#include "bench/benchreport.h"
#include "bench/framebench.h"
#include "bench/historybench.h"
#include "bench/ingestbench.h"
#include "bench/parsebench.h"
#include "bench/simbench.h"
#include "bench/statisticsbench.h"
#include "bench/zoombench.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryFile>

#include <cstring>

namespace {

// Screens at device pixel ratios 1, 2 and 1.5, side by side, each with room for a 1280 x 800
// view: their sizes in device pixels, and Qt told to scale them.
bool writeScreens(QTemporaryFile &file)
{
    if (!file.open())
        return false;
    QJsonArray screens;
    QStringList scaling;
    int x = 0;
    for (const double ratio : {1.0, 2.0, 1.5}) {
        const QString name = QStringLiteral("ratio%1").arg(ratio);
        screens.append(QJsonObject{{"name", name},
                                   {"x", x},
                                   {"y", 0},
                                   {"width", int(1400 * ratio)},
                                   {"height", int(900 * ratio)},
                                   {"logicalDpi", 96},
                                   {"logicalBaseDpi", 96}});
        x += int(1400 * ratio);
        scaling.append(QStringLiteral("%1=%2").arg(name).arg(ratio));
    }
    file.write(QJsonDocument(QJsonObject{{"screens", screens}}).toJson());
    if (!qEnvironmentVariableIsSet("QT_SCREEN_SCALE_FACTORS"))
        qputenv("QT_SCREEN_SCALE_FACTORS", scaling.join(';').toUtf8());
    return file.flush();
}

// The offscreen platform says, each time a window's docks or status bar change its size
// limits, that it cannot pass them on: nothing a figure depends on, and it buries the report.
QtMessageHandler reportMessage = nullptr;

void dropSizeHintWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (!text.contains(QLatin1String("does not support propagateSizeHints")))
        reportMessage(type, context, text);
}

} // namespace

int main(int argc, char *argv[])
{
    // Frames are drawn into offscreen surfaces: no display is needed. Its screens are a plain
    // one and two scaled ones, as laptops and large monitors scale them.
    QTemporaryFile screens;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        QByteArray platform = "offscreen";
        if (writeScreens(screens))
            platform += ":configfile=" + QFile::encodeName(screens.fileName());
        qputenv("QT_QPA_PLATFORM", platform);
    }
    QApplication application(argc, argv);
    reportMessage = qInstallMessageHandler(dropSizeHintWarnings);
    const bool quick = QCoreApplication::arguments().contains(QStringLiteral("--quick"));
    // With --check, a missed goal makes the exit code 1.
    const bool check = QCoreApplication::arguments().contains(QStringLiteral("--check"));

    // Naming sections (parse, frame, zoom, cap, ingest, sim, statistics,
    // history, export) runs only those.
    QStringList sections = QCoreApplication::arguments().mid(1);
    sections.removeAll(QStringLiteral("--quick"));
    sections.removeAll(QStringLiteral("--check"));
    const auto wanted = [&sections](const char *name) {
        return sections.isEmpty() || sections.contains(QLatin1String(name));
    };

    BenchReport report;
    if (wanted("parse"))
        runParseBench(report, quick);
    if (wanted("frame"))
        runFrameBench(report, quick);
    if (wanted("zoom"))
        runZoomBench(report, quick);
    if (wanted("cap")) {
        runCapBench(report, quick);
        runCapIngestBench(report, quick);
    }
    if (wanted("ingest"))
        runIngestBench(report, quick);
    if (wanted("sim"))
        runSimBench(report, quick);
    if (wanted("statistics")) {
        runStatisticsBench(report);
        runDetailsBench(report);
        runSwarmStatisticsBench(report);
    }
    if (wanted("history"))
        runHistoryBench(report, quick);
    if (wanted("export"))
        runExportBench(report, quick);
    report.print();
    return check && !report.allMet() ? 1 : 0;
}
