#include "bench/benchreport.h"
#include "bench/framebench.h"
#include "bench/historybench.h"
#include "bench/ingestbench.h"
#include "bench/parsebench.h"
#include "bench/simbench.h"
#include "bench/statisticsbench.h"
#include "bench/zoombench.h"

#include <QApplication>

#include <cstring>

int main(int argc, char *argv[])
{
    // Frames are drawn into offscreen surfaces: no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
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
