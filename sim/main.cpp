/*
 * Parses the command line first, so a request for help (exit status 0) or a bad option (2) ends
 * the program before a Simulator exists. A failed start also returns 2; otherwise the event loop
 * runs until something quits the application.
 */
#include "sim/simlog.h"
#include "sim/simoptions.h"
#include "sim/simulator.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora-sim"));

    const SimOptionsResult parsed = parseSimOptions(QCoreApplication::arguments());
    if (parsed.helpRequested) {
        std::fputs(simHelpText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    constexpr int badInput = 2;
    if (!parsed.error.isEmpty()) {
        simLog(QStringLiteral("error: %1 (see --help)").arg(parsed.error));
        return badInput;
    }

    Simulator simulator;
    const QString error = simulator.start(parsed.options);
    if (!error.isEmpty()) {
        simLog(QStringLiteral("error: %1").arg(error));
        return badInput;
    }
    return application.exec();
}
