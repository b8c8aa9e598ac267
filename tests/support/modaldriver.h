#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <functional>

// Acts on the next modal widget of type T once it shows, from inside its own event loop.
// Modal dialogs block the test in exec(); this is how the test drives them.
template <typename T>
void whenModalShows(std::function<void(T *)> act, int timeoutMs = 10000)
{
    auto *poll = new QTimer;
    const QDeadlineTimer deadline(timeoutMs);
    QObject::connect(poll, &QTimer::timeout, [poll, act, deadline] {
        T *widget = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!widget && !deadline.hasExpired())
            return;
        poll->stop();
        poll->deleteLater();
        if (widget)
            act(widget);
    });
    poll->start(10);
}
