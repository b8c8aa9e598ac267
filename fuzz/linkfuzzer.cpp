// libFuzzer target: arbitrary bytes, cut into arbitrary pieces, through the same path the
// socket takes: zero-byte rule, buffering and resynchronisation, framing, number reading,
// robot lookup and applyRecord into a real scene.
#include "link/receivedatafromserver.h"
#include "scene/robot.h"

#include <QApplication>
#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Lives until the process ends: libFuzzer leaves through exit(), after Qt's own
    // statics, where destroying the application would crash.
    static QApplication *application = new QApplication(*argc, *argv);
    Q_UNUSED(application);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ReceiveDataFromServer link;
    // The first byte of each piece says how long the piece is, so the fuzzer also
    // explores how the stream is split across arrivals.
    size_t at = 0;
    while (at < size) {
        const size_t piece = std::min(size - at - 1, size_t(data[at]) * 4 + 1);
        link.receiveBytes(QByteArray(reinterpret_cast<const char *>(data + at + 1), int(piece)));
        at += piece + 1;
        // Records beyond a call's share are applied through the event loop, as in the program.
        QCoreApplication::sendPostedEvents();
    }
    // Ask every robot for its ears, as a paint would.
    for (const Robot *robot : link.scene.robots)
        link.scene.collides(robot);
    return 0;
}
