#pragma once

#include <QWidget>

#include <memory>

class ReceiveDataFromServer;

namespace Ui {
class SpanChooser;
}

// Which stretch of the history: all that is kept, the moment shown and some seconds around
// it, or from one moment to another. Seconds are counted from the oldest moment kept, and a
// stretch never reaches beyond what is kept.
class SpanChooser : public QWidget
{
    Q_OBJECT

public:
    struct Span
    {
        double fromSeconds = 0;
        double toSeconds = 0;
    };

    // The length of the history and the moment the scene shows, as this chooser counts them.
    struct Kept
    {
        double keptSeconds = 0;
        double shownSeconds = 0;
    };
    static Kept keptBy(const ReceiveDataFromServer &link);
    // The instant, in the history's milliseconds, that many seconds after its oldest.
    static qint64 instantOf(const ReceiveDataFromServer &link, double seconds);

    explicit SpanChooser(QWidget *parent = nullptr);
    ~SpanChooser() override;

    void setKept(double keptSeconds, double shownSeconds);
    Span span() const;

private slots:
    void on_spanBox_currentIndexChanged(int index);

private:
    std::unique_ptr<Ui::SpanChooser> form;
    double keptSeconds = 0;
    double shownSeconds = 0;
};
