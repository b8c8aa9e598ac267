#pragma once

#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

// What a video export is asked to make: from which capture, of which span, at what rate and
// size, framed how, with what drawn over the swarm. Read from the exporter's command line,
// and written back to one by the window, which runs the exporter as a program of its own.
class ExportOptions
{
public:
    enum class Framing { Fit, Follow, Area };

    static constexpr double maxFramesPerSecond = 240;
    static constexpr int maxSide = 7680;

    QString capturePath;
    QString outputPath;
    double framesPerSecond = 30;
    QSize size{1280, 720};
    // Seconds from the capture's start (its time 0); unset: its start and its end.
    std::optional<double> fromSeconds;
    std::optional<double> toSeconds;
    Framing framing = Framing::Fit;
    int followRobot = -1;
    // Framing::Area: the part of the scene shown, widened to the picture's shape.
    QRectF area;
    // Framing::Follow: picture pixels per scene unit.
    double scale = 1;
    bool allTrails = false;
    QList<int> trailRobots;
    int ringRobot = -1;
    bool clock = false;
    // The position of the carried value that colours the bodies, with its legend; unset: the
    // records' own colours.
    std::optional<int> colourBy;
    // A folder of numbered PNG pictures instead of a video.
    bool pngFrames = false;

    // Reads arguments (the program's name first); none when they do not make a valid export,
    // with why in `error`, a single line.
    static std::optional<ExportOptions> parse(const QStringList &arguments, QString &error);
    // The arguments (without the program's name) that parse reads back as these options.
    QStringList arguments() const;
    static QString usage();
};
