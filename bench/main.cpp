#include "bench/benchreport.h"
#include "bench/framebench.h"
#include "bench/parsebench.h"

#include <QApplication>

#include <cstring>

int main(int argc, char *argv[])
{
    // Frames are drawn into offscreen surfaces: no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const bool quick = QCoreApplication::arguments().contains(QStringLiteral("--quick"));

    BenchReport report;
    runParseBench(report, quick);
    runFrameBench(report, quick);
    report.print();
    return 0;
}
