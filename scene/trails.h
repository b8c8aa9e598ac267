#pragma once

#include <QColor>
#include <QPointF>
#include <QSet>

#include <array>
#include <cstdint>
#include <unordered_map>

class QImage;
class QRect;
class QTransform;
class Robot;

// Where robots have been over the last ten seconds: a fixed number of samples per robot, taken
// at a steady pace, drawn as a line in the robot's colour that fades with age. Drawn pixel by
// pixel under whatever a layer already holds, so that trails stay behind the figures and cost
// little even on every one of 10,000 robots.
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

    // One sample of every robot with a trail that is shown; robots not shown leave a gap.
    void sample(const QVector<Robot *> &robots);
    // Draws every trail under the layer's pixels through the scene-to-device transform, and
    // widens `drawn` by what it touched.
    void drawUnder(QImage &layer, const QTransform &sceneToDevice, QRect &drawn) const;

    // Samples held for a robot (at most samplesKept).
    int length(int robotNumber) const;

private:
    struct Trail
    {
        std::array<QPointF, samplesKept> points; // a ring, oldest overwritten
        std::array<uint64_t, samplesKept> taken; // the sample count at which each was taken
        int next = 0;
        int held = 0;
        QRgb colour = 0;
    };

    bool everyRobot = false;
    QSet<int> chosen;
    std::unordered_map<int, Trail> trails;
    uint64_t samples = 0;
};
