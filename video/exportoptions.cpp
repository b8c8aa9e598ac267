/*
 * Turns a command line into ExportOptions and back again. Parsing goes through one Reader, which
 * converts single values and writes the error text, while readFraming, readNumbers and readMarks,
 * run in that order, copy the results into the options and stop at the first failure. The check
 * for even sides comes last, as it needs both the size and the choice between video and pictures.
 * The help text is built from the same option list that parsing uses, so a new option has to be
 * added in optionList, in a reading function and in arguments().
 */
#include "video/exportoptions.h"

#include "link/protocol.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace {

// Free functions have no tr() of their own, so the translation context is named here; parse() uses
// this one too.
QString tr(const char *text)
{
    return QCoreApplication::translate("ExportOptions", text);
}

// Fifteen significant digits in the C locale: 0.1 is written as 0.1, without the binary tail a
// longer form would show, and with a decimal point whatever the user's language, as readNumber
// expects.
QString number(double value)
{
    return QLocale::c().toString(value, 'g', 15);
}

// A finite number, or none.
std::optional<double> readNumber(const QString &text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    // Texts such as "inf" and "nan" can convert without an error, and a nan would slip past a test
    // like `< 0`, so only finite values go on.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int> readRobot(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    // Negative numbers are refused, as -1 stands for no robot in followRobot and ringRobot.
    return ok && value >= 0 ? std::optional<int>(value) : std::nullopt;
}

// Holds references only, so it must not outlive the parser and the error text given to parse().
// Each method returns the value or none, and touches `error` only when it returns none.
struct Reader
{
    const QCommandLineParser &parser;
    QString &error;

    std::optional<double> positive(const QString &name, double most)
    {
        const auto value = readNumber(parser.value(name));
        // Zero is refused and the limit itself accepted: with a limit of 240, 240 passes and 240.5
        // does not.
        if (value && *value > 0 && *value <= most)
            return value;
        // All three texts go in with one arg() call, so a %1 typed by the user is not taken for a
        // place to fill.
        error = tr("--%1 takes a number above 0 and at most %2, not \"%3\"")
                    .arg(name, number(most), parser.value(name));
        return std::nullopt;
    }

    std::optional<double> seconds(const QString &name)
    {
        const auto value = readNumber(parser.value(name));
        if (!value || *value < 0)
            error = tr("--%1 takes seconds from the capture's start, not \"%2\"")
                        .arg(name, parser.value(name));
        return value && *value >= 0 ? value : std::nullopt;
    }

    std::optional<int> robot(const QString &name, const QString &text)
    {
        const auto value = readRobot(text);
        if (!value)
            error = tr("--%1 takes a robot number, not \"%2\"").arg(name, text);
        return value;
    }

    std::optional<QSize> size()
    {
        // At most five digits a side, so toInt() cannot overflow. Without a match the captured
        // texts are empty and convert to 0.
        static const QRegularExpression form(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"));
        const auto match = form.match(parser.value(QStringLiteral("size")));
        const QSize size(match.captured(1).toInt(), match.captured(2).toInt());
        const int most = ExportOptions::maxSide;
        if (match.hasMatch() && size.width() >= 16 && size.height() >= 16 && size.width() <= most
            && size.height() <= most)
            return size;
        error = tr("--size takes WIDTHxHEIGHT, each from 16 to %1, not \"%2\"")
                    .arg(most)
                    .arg(parser.value(QStringLiteral("size")));
        return std::nullopt;
    }

    std::optional<QRectF> area()
    {
        const QStringList parts = parser.value(QStringLiteral("area")).split(QLatin1Char(','));
        std::optional<double> values[4];
        // Unless there are exactly four parts the loop does not run and the values stay empty, so
        // 1,2,3 ends in the error.
        for (int i = 0; i < 4 && parts.size() == 4; ++i)
            values[i] = readNumber(parts[i]);
        // An empty optional compares as less than a number, so the tests against 0.0 also refuse a
        // width or height that could not be read. X and Y may be negative.
        if (values[0] && values[1] && values[2] > 0.0 && values[3] > 0.0)
            return QRectF(*values[0], *values[1], *values[2], *values[3]);
        error = tr("--area takes X,Y,WIDTH,HEIGHT in scene units, not \"%1\"")
                    .arg(parser.value(QStringLiteral("area")));
        return std::nullopt;
    }
};

// An entry with a third text takes a value; one without it is a plain flag, asked about with
// isSet() alone.
QList<QCommandLineOption> optionList()
{
    return {
        {QStringLiteral("fps"), tr("Frames per second (default 30)."), QStringLiteral("N")},
        {QStringLiteral("size"), tr("Picture size (default 1280x720)."), QStringLiteral("WxH")},
        {QStringLiteral("from"), tr("Start, in seconds from the capture's start."),
         QStringLiteral("S")},
        {QStringLiteral("to"), tr("End, in seconds from the capture's start (default: its end)."),
         QStringLiteral("S")},
        {QStringLiteral("fit"), tr("Frame every robot shown in the span (the default).")},
        {QStringLiteral("follow"), tr("Keep this robot at the centre."), QStringLiteral("ROBOT")},
        {QStringLiteral("area"), tr("Show this part of the scene."), QStringLiteral("X,Y,W,H")},
        {QStringLiteral("scale"), tr("Pixels per scene unit when following (default 1)."),
         QStringLiteral("S")},
        {QStringLiteral("trails"), tr("Draw every robot's trail.")},
        {QStringLiteral("trail"), tr("Draw this robot's trail (repeatable)."),
         QStringLiteral("ROBOT")},
        {QStringLiteral("ring"), tr("Ring this robot as selected."), QStringLiteral("ROBOT")},
        {QStringLiteral("clock"), tr("Draw the moment's time and a scale bar.")},
        {QStringLiteral("colour-by"),
         tr("Colour the robots by the carried value at this position (7 to 24), with a legend."),
         QStringLiteral("POSITION")},
        {QStringLiteral("png"), tr("Write numbered PNG pictures into the folder OUT instead.")},
    };
}

void describe(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        tr("Renders a stretch of a capture, frame by frame, to an H.264 video in MP4."));
    parser.addPositionalArgument(QStringLiteral("CAPTURE"), tr("The capture to film."));
    parser.addPositionalArgument(QStringLiteral("OUT.mp4"), tr("The video to write."));
    parser.addOptions(optionList());
    parser.addHelpOption();
}

bool readFraming(const QCommandLineParser &parser, Reader &read, ExportOptions &options)
{
    // Counts the framing options given: --follow with --area makes 2 and is refused. With --fit or
    // none of them, the function falls through to the end and framing keeps its default, Fit.
    const int framings = int(parser.isSet(QStringLiteral("fit")))
                         + int(parser.isSet(QStringLiteral("follow")))
                         + int(parser.isSet(QStringLiteral("area")));
    if (framings > 1) {
        read.error = tr("--fit, --follow and --area exclude each other");
        return false;
    }
    if (parser.isSet(QStringLiteral("follow"))) {
        const auto robot = read.robot(QStringLiteral("follow"),
                                      parser.value(QStringLiteral("follow")));
        options.framing = ExportOptions::Framing::Follow;
        // The -1 is stored only when the robot could not be read, and then the false returned
        // makes parse() drop these options.
        options.followRobot = robot.value_or(-1);
        return bool(robot);
    }
    if (parser.isSet(QStringLiteral("area"))) {
        const auto area = read.area();
        options.framing = ExportOptions::Framing::Area;
        options.area = area.value_or(QRectF());
        return bool(area);
    }
    return true;
}

bool readNumbers(const QCommandLineParser &parser, Reader &read, ExportOptions &options)
{
    const auto isSet = [&parser](const char *name) {
        return parser.isSet(QString::fromLatin1(name));
    };
    std::optional<double> value;
    if (isSet("fps")
        && !(value = read.positive(QStringLiteral("fps"), ExportOptions::maxFramesPerSecond)))
        return false;
    options.framesPerSecond = value.value_or(options.framesPerSecond);
    if (isSet("scale") && !(value = read.positive(QStringLiteral("scale"), 1e6)))
        return false;
    // `value` may still hold the rate here, so --scale has to be asked about again: with --fps 25
    // alone, `value` is 25 and the scale must stay 1.
    options.scale = isSet("scale") ? *value : options.scale;
    // The test is whether the optional holds a value, not whether that value is nonzero, so --from
    // 0 is accepted.
    if (isSet("from") && !(options.fromSeconds = read.seconds(QStringLiteral("from"))))
        return false;
    if (isSet("to") && !(options.toSeconds = read.seconds(QStringLiteral("to"))))
        return false;
    // Compared only when both are given, as the capture's own start and end are not known here.
    // Equal times are refused too, since the span would be empty.
    if (options.fromSeconds && options.toSeconds && *options.toSeconds <= *options.fromSeconds) {
        read.error = tr("--to must come after --from");
        return false;
    }
    if (isSet("size")) {
        const auto size = read.size();
        if (!size)
            return false;
        options.size = *size;
    }
    return true;
}

bool readMarks(const QCommandLineParser &parser, Reader &read, ExportOptions &options)
{
    options.allTrails = parser.isSet(QStringLiteral("trails"));
    options.clock = parser.isSet(QStringLiteral("clock"));
    options.pngFrames = parser.isSet(QStringLiteral("png"));
    // Every --trail counts, in the order given and with repeats kept, whereas value() takes the
    // last one of a repeated option.
    for (const QString &text : parser.values(QStringLiteral("trail"))) {
        const auto robot = read.robot(QStringLiteral("trail"), text);
        if (!robot)
            return false;
        options.trailRobots.append(*robot);
    }
    if (parser.isSet(QStringLiteral("colour-by"))) {
        bool ok = false;
        const int position = parser.value(QStringLiteral("colour-by")).toInt(&ok);
        // firstCarried is the first position accepted and fieldCount is one past the last, so the
        // message names fieldCount - 1. The help text in optionList spells the range out and has
        // to be kept in step with the protocol.
        if (!ok || position < protocol::firstCarried || position >= protocol::fieldCount) {
            read.error = tr("--colour-by takes the position of a carried value, %1 to %2, not "
                            "\"%3\"")
                             .arg(protocol::firstCarried)
                             .arg(protocol::fieldCount - 1)
                             .arg(parser.value(QStringLiteral("colour-by")));
            return false;
        }
        options.colourBy = position;
    }
    if (!parser.isSet(QStringLiteral("ring")))
        return true;
    const auto robot = read.robot(QStringLiteral("ring"), parser.value(QStringLiteral("ring")));
    options.ringRobot = robot.value_or(-1);
    return bool(robot);
}

} // namespace

// Fills a local ExportOptions that is returned only when every step succeeds, so a caller never
// gets options half read.
std::optional<ExportOptions> ExportOptions::parse(const QStringList &arguments, QString &error)
{
    QCommandLineParser parser;
    describe(parser);
    // QCommandLineParser::parse() leaves a failure to its caller, where process() would print the
    // message and end the program.
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return std::nullopt;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() != 2) {
        error = tr("expected a capture and a file to write; --help tells more");
        return std::nullopt;
    }
    ExportOptions options;
    options.capturePath = files[0];
    options.outputPath = files[1];
    Reader read{parser, error};
    if (!readFraming(parser, read, options) || !readNumbers(parser, read, options)
        || !readMarks(parser, read, options))
        return std::nullopt;
    // H.264 in 4:2:0 halves the colour in both directions: it takes only even sides.
    if (!options.pngFrames && (options.size.width() % 2 || options.size.height() % 2)) {
        // So 1281x720 is refused for a video, and passes with --png.
        error = tr("--size must be even in both directions for a video");
        return std::nullopt;
    }
    return options;
}

// Rate and size are written even at their defaults, the rest only where set. Fit is left out
// because parse() starts from it, and the scale goes with --follow, the framing it belongs to.
QStringList ExportOptions::arguments() const
{
    QStringList list{QStringLiteral("--fps"), number(framesPerSecond), QStringLiteral("--size"),
                     QStringLiteral("%1x%2").arg(size.width()).arg(size.height())};
    if (fromSeconds)
        list << QStringLiteral("--from") << number(*fromSeconds);
    if (toSeconds)
        list << QStringLiteral("--to") << number(*toSeconds);
    if (framing == Framing::Follow)
        list << QStringLiteral("--follow") << QString::number(followRobot)
             << QStringLiteral("--scale") << number(scale);
    if (framing == Framing::Area)
        list << QStringLiteral("--area")
             << QStringList{number(area.x()), number(area.y()), number(area.width()),
                            number(area.height())}
                    .join(QLatin1Char(','));
    if (allTrails)
        list << QStringLiteral("--trails");
    for (const int robot : trailRobots)
        list << QStringLiteral("--trail") << QString::number(robot);
    if (ringRobot >= 0)
        list << QStringLiteral("--ring") << QString::number(ringRobot);
    if (clock)
        list << QStringLiteral("--clock");
    if (colourBy)
        list << QStringLiteral("--colour-by") << QString::number(*colourBy);
    if (pngFrames)
        list << QStringLiteral("--png");
    // After -- the parser takes everything as positional, so a path that begins with a dash is not
    // read as an option.
    return list << QStringLiteral("--") << capturePath << outputPath;
}

QString ExportOptions::usage()
{
    QCommandLineParser parser;
    describe(parser);
    return parser.helpText();
}
