#pragma once

#include "video/exportoptions.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class CapturePlayback;
class FrameSink;
class QGraphicsView;
class ReceiveDataFromServer;
class ScaleBar;

// Films a capture: frame k shows the swarm exactly as it stood at start + k / rate, its records
// played front to back into a scene of its own and drawn off screen, whatever the machine's
// pace and however long the capture.
class VideoExporter
{
public:
    explicit VideoExporter(ExportOptions options);
    ~VideoExporter();

    // Reads the capture through and works out the span and the framing; an empty text, or why
    // this export cannot be made (a single line).
    QString prepare();
    int frameCount() const { return frames; }
    // The instant frame k shows, in milliseconds of the scene's clock.
    qint64 frameMs(int k) const;
    // Every frame into the sink, then finishes it. `goOn` hears of each frame done and may
    // stop the export, which then leaves nothing behind. An empty text, or why it failed.
    QString run(FrameSink &sink, const std::function<bool(int done)> &goOn);

private:
    // What a pass through the capture finds: see surveyCapture.
    struct Survey;
    QString surveyCapture(Survey &survey) const;
    QString findSpan(const Survey &survey);
    QString frameSpan(const Survey &survey);
    // Overlays, colouring and trails as asked.
    void dressScene();
    QString startPlayback(const Survey &survey);
    QRectF source();
    QImage draw(int k);
    // A picture to draw the next frame into that no sink holds any more.
    QImage &freeCanvas();
    void drawClock(QPainter &painter, int k, double pixelsPerUnit);

    ExportOptions options;
    std::unique_ptr<ReceiveDataFromServer> link;
    // Never shown: a scene without views reports every move of every robot as a changed
    // area, which costs more than the move itself.
    std::unique_ptr<QGraphicsView> watcher;
    std::unique_ptr<CapturePlayback> playback;
    qint64 startMs = 0;
    int frames = 0;
    // Every robot shown during the span, for Framing::Fit.
    QRectF fitted;
    // Where the followed robot was last seen.
    QPointF followed;
    // Pictures drawn into again once the sink has let go of them: a new one for every frame
    // costs the system a page fault for each 4 KiB of it.
    std::vector<QImage> canvases;
    std::unique_ptr<ScaleBar> scaleBar;
};
