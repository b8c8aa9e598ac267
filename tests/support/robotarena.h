#pragma once

#include "link/receivedatafromserver.h"
#include "scene/robot.h"
#include "support/records.h"
#include "view/robotselection.h"
#include "view/robotview.h"

#include <QGraphicsView>
#include <QtTest>

// A robot view as the main window sets it up, twelve robots in a grid, on a clock of the
// test's own: what the view behaviours and panels are tested against.
namespace robotarena {

constexpr qint64 start = 1'800'000'000'000;

struct Arena
{
    Arena()
    {
        link.scene.setClock([this] { return now; });
        configureRobotView(&view, &link.scene);
        view.resize(640, 480);
        for (int i = 0; i < 12; ++i)
            apply(i, QPointF(100 + (i % 4) * 150, 100 + (i / 4) * 150));
        view.show();
    }

    void apply(int number, QPointF at, int tick = 1)
    {
        QByteArray record = records::robot(number, 30 + number * 15, 200, 90, at.x(), at.y(), 0.5);
        record = records::withField(record, 7, QByteArray::number(tick));
        record = records::withField(record, 8, QByteArray::number(40 + number));
        record = records::withField(record, 10, QByteArray::number(87));
        link.receiveBytes(record);
    }

    // Where a point of the robot's own figure is on screen: its origin, or (0, 10) inside its body.
    QPoint onScreen(int number, QPointF local = QPointF()) const
    {
        return view.mapFromScene(link.scene.robots[number]->mapToScene(local));
    }

    void click(QPoint at)
    {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    // Moves with the button held, as a hand drags.
    void drag(QPoint from, QPoint to)
    {
        QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, from);
        for (int i = 1; i <= 10; ++i) {
            const QPoint at = from + (to - from) * i / 10;
            QMouseEvent move(QEvent::MouseMove, at, view.viewport()->mapToGlobal(at), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view.viewport(), &move);
        }
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, to);
    }

    qint64 now = start;
    ReceiveDataFromServer link;
    QGraphicsView view;
    RobotSelection selection{&view, &link.scene};
};

} // namespace robotarena
