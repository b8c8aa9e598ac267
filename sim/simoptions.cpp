/*
 * Turns the command line into a SimOptions or a one-line error. One option table feeds both the
 * parser and the help text, so the two cannot list different options. After parsing, validate
 * checks the values one by one, replacing defaults only for options that were given, then checks
 * the combinations. The first problem found ends the work, so the options are complete only when
 * the error is empty.
 */
#include "sim/simoptions.h"

#include "link/protocol.h"

#include <QCommandLineParser>

#include <cmath>

namespace {

// The robot and rate limits are also spelled out in the help texts of optionList, so a change to
// either has to be made there too.
constexpr int maxRobots = int(protocol::maxRobots);
constexpr double maxRate = 1000;
constexpr int maxArenaSide = 1000000;

QList<QCommandLineOption> optionList()
{
    // An option with a third string takes a value, which that string names in the help; "help" and
    // "loop" have none and are plain switches.
    return {
        {"help", "Show this help and exit."},
        {"listen", "Address to listen on (default 127.0.0.1).", "address"},
        {"port", "Port to listen on, 1-65535, or 0 for any free port (default 2222).", "port"},
        {"robots", "Number of simulated robots, 1-65536 (default 12).", "count"},
        {"rate", "Updates per robot per second, above 0 and at most 1000 (default 20).", "hz"},
        {"arena", "Arena size in scene units, WxH (default 560x340, fits the viewer window).",
         "WxH"},
        {"seed", "Seed of the simulation; the same seed gives the same stream (default 1).", "n"},
        {"record", "Also write everything sent, with its timing, to this capture file.", "file"},
        {"replay", "Send a capture file again with its original timing instead of simulating.",
         "file"},
        {"loop", "With --replay: start over at the end."},
        {"tap", "Connect to another simulator as a viewer would and relay its stream.",
         "host:port"},
    };
}

// Reads into a long long so that the range check comes before any narrowing: 65536 as a port is
// refused here, where a quint16 would have wrapped it to 0. Text that is no number or overflows
// fails as well. The value is written even on failure, so callers use it only after true.
bool readInt(const QString &text, long long low, long long high, long long &value)
{
    bool ok = false;
    value = text.toLongLong(&ok);
    return ok && value >= low && value <= high;
}

QString parseArena(const QString &text, QSize &arena)
{
    // "800x600" gives two sides. "800x" gives an empty second side, which readInt refuses, and
    // "8x6x4" gives three. The least side, 50, is twice Swarm::wallMargin: a smaller one would put
    // the lower bound of the clamps in moveRobot above the upper one.
    const QStringList sides = text.split(QLatin1Char('x'));
    long long width = 0;
    long long height = 0;
    if (sides.size() != 2 || !readInt(sides[0], 50, maxArenaSide, width)
        || !readInt(sides[1], 50, maxArenaSide, height))
        return QStringLiteral("--arena wants WxH with sides from 50 to %1, got '%2'")
            .arg(maxArenaSide)
            .arg(text);
    arena = QSize(int(width), int(height));
    return QString();
}

QString parseTap(const QString &text, SimOptions &options)
{
    // Splits at the last colon, so an IPv6 host keeps its own: "::1:2222" gives host "::1" and
    // port 2222. A result of -1 means no colon and 0 an empty host; both are refused. Port 0 is
    // refused too, since it means "any free port" only when listening.
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    long long port = 0;
    if (colon <= 0 || !readInt(text.mid(colon + 1), 1, 65535, port))
        return QStringLiteral("--tap wants HOST:PORT with a port from 1 to 65535, got '%1'")
            .arg(text);
    options.tapHost = text.left(colon);
    options.tapPort = quint16(port);
    return QString();
}

QString validate(const QCommandLineParser &parser, SimOptions &options)
{
    long long value = 0;
    // setAddress parses numeric addresses and looks nothing up, so a name such as "localhost" is
    // an error.
    if (parser.isSet("listen") && !options.listenAddress.setAddress(parser.value("listen")))
        return QStringLiteral("--listen wants a numeric address, got '%1'")
            .arg(parser.value("listen"));
    if (parser.isSet("port")) {
        if (!readInt(parser.value("port"), 0, 65535, value))
            return QStringLiteral("--port must be from 0 to 65535, got '%1'")
                .arg(parser.value("port"));
        options.port = quint16(value);
    }
    if (parser.isSet("robots")) {
        if (!readInt(parser.value("robots"), 1, maxRobots, value))
            return QStringLiteral("--robots must be from 1 to %1, got '%2'")
                .arg(maxRobots)
                .arg(parser.value("robots"));
        options.robots = int(value);
    }
    if (parser.isSet("rate")) {
        bool ok = false;
        options.rate = parser.value("rate").toDouble(&ok);
        if (!ok || !std::isfinite(options.rate) || options.rate <= 0 || options.rate > maxRate)
            return QStringLiteral("--rate must be above 0 and at most %1, got '%2'")
                .arg(maxRate)
                .arg(parser.value("rate"));
    }
    if (parser.isSet("arena")) {
        const QString error = parseArena(parser.value("arena"), options.arena);
        if (!error.isEmpty())
            return error;
    }
    if (parser.isSet("seed")) {
        // The upper bound is the largest quint32, so the cast below loses nothing.
        if (!readInt(parser.value("seed"), 0, 4294967295LL, value))
            return QStringLiteral("--seed must be from 0 to 4294967295, got '%1'")
                .arg(parser.value("seed"));
        options.seed = quint32(value);
    }
    // An option that was not given has an empty value, which replaying() and Simulator::start take
    // as not asked for.
    options.recordFile = parser.value("record");
    options.replayFile = parser.value("replay");
    options.loop = parser.isSet("loop");
    if (parser.isSet("tap")) {
        const QString error = parseTap(parser.value("tap"), options);
        if (!error.isEmpty())
            return error;
    }
    // Checked only now because replaying() and tapping() read the fields filled in above.
    if (options.replaying() && options.tapping())
        return QStringLiteral("--replay and --tap cannot be used together");
    if (options.loop && !options.replaying())
        return QStringLiteral("--loop needs --replay");
    if (!parser.positionalArguments().isEmpty())
        return QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first());
    return QString();
}

} // namespace

SimOptionsResult parseSimOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOptions(optionList());
    SimOptionsResult result;
    // parse() reports a problem to the caller, where process() would print it and exit by itself.
    if (!parser.parse(arguments)) {
        result.error = parser.errorText();
        return result;
    }
    // Help goes before the checks on values: "--help --port x" shows the help. An unknown option
    // has already failed above, even next to --help.
    result.helpRequested = parser.isSet("help");
    if (!result.helpRequested)
        result.error = validate(parser, result.options);
    return result;
}

QString simHelpText()
{
    // This parser never parses anything; it only formats the option table. The usage line takes
    // the program's name from the application object, which must exist by now.
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Companion simulator for VelmoraViewer: streams robot state records to "
                       "every viewer that connects."));
    parser.addOptions(optionList());
    return parser.helpText();
}
