#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QTransform>

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

class QPainter;
class Plotter;
class Robot;

// Where robots have been over the last ten seconds: a fixed number of samples per robot, taken
// at a steady pace, drawn as a line in the robot's colour that fades with age. The lines are
// plotted pixel by pixel into a picture of their own, made again only when a sample is taken
// or the view moves, so that trails on every one of 10,000 robots cost little per frame.
class Trails
{
public:
    static constexpr int sampleMs = 200;
    static constexpr int samplesKept = 50; // ten seconds

    void setAll(bool on);
    bool all() const { return everyRobot; }
    void setFor(int robotNumber, bool on);
    bool isOn(int robotNumber) const { return everyRobot || chosen.contains(robotNumber); }
    bool anyOn() const { return everyRobot || !chosen.isEmpty(); }
    // The robots whose trails were turned on one by one.
    QList<int> chosenRobots() const { return chosen.values(); }

    // One sample of every robot with a trail that is shown; robots not shown leave a gap.
    void sample(const QVector<Robot *> &robots, qint64 nowMs);
    // Draws every trail on the painter's device, through its scene-to-device transform; what
    // is drawn after (the figures) stays on top.
    void draw(QPainter *painter);

    // Forgets every sample; which robots have trails stays.
    void clearSamples();
    // Samples held for a robot (at most samplesKept).
    int length(int robotNumber) const;

private:
    struct Trail
    {
        int robotNumber;
        std::array<QPointF, samplesKept> points; // a ring, oldest overwritten
        std::array<uint32_t, samplesKept> taken; // the sample count at which each was taken
        int next = 0;
        int held = 0;
        QRgb colour = 0;
        QRectF bounds; // of the points held, in the scene
    };

    Trail &trailOf(int robotNumber);
    void remove(int robotNumber);
    void plotAll(const QRect &deviceRect, const QTransform &sceneToDevice);
    // Plots the trails anew within the plotter's rows, cleared first where the picture held
    // any. Bands of rows do not overlap, so two may be plotted at once: the transform is the
    // band's own copy.
    void plotBand(Plotter &plotter, const QRect &deviceRect, QTransform sceneToDevice);

    bool everyRobot = false;
    QSet<int> chosen;
    // Side by side in memory, in no order: drawing them all is one pass through the vector.
    std::vector<Trail> trails;
    std::unordered_map<int, size_t> slotOf;
    uint32_t samples = 0;
    // Bumped on every change to what trails show.
    uint64_t generation = 0;

    // The picture of the trails as last drawn, and what it was drawn for.
    QImage picture;
    QRect pictureDrawn;
    QTransform pictureTransform;
    // Device pixels across a trail: a logical pixel's worth, so that it looks as thick on a
    // scaled screen.
    int lineWidth = 1;
    uint64_t pictureGeneration = 0;
};
