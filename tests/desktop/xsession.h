#pragma once

#include <QDeadlineTimer>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

// A private X display (Xvfb) on which real programs run and real key events are typed.
class XSession
{
public:
    ~XSession()
    {
        for (QProcess *program : {&viewer, &server}) {
            program->kill();
            program->waitForFinished(5000);
        }
    }

    bool start(const QString &screen = QStringLiteral("1024x768x24"))
    {
        server.start(QStringLiteral("Xvfb"),
                     {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"});
        if (!server.waitForStarted(5000) || !server.waitForReadyRead(10000))
            return false;
        display = QStringLiteral(":") + QString::fromLatin1(server.readLine().trimmed());
        return display.size() > 1;
    }

    // Programs launched here see the screen scaled by this much (1.5 for 150 %, say).
    double scaleFactor = 1;

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        if (scaleFactor != 1)
            env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scaleFactor));
        return env;
    }

    void launch(QProcess &program, const QString &path, const QStringList &arguments = {})
    {
        program.setProcessEnvironment(environment());
        program.start(path, arguments);
    }

    // Runs a helper (xdotool, import) on the display; returns its output, or a null string on
    // failure.
    QByteArray run(const QString &tool, const QStringList &arguments, int timeoutMs = 20000)
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(tool, arguments);
        // Waits with the event loop running: a test's peer sends from it, and a peer that stopped
        // while the helper typed would let the robots go stale.
        const bool finished
            = QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; },
                              timeoutMs);
        if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return QByteArray();
        return process.readAllStandardOutput().trimmed() + ' ';
    }

    // Gives keyboard focus to the window with the given title, then types the keys.
    bool typeInto(const QString &title, const QStringList &keys)
    {
        const QByteArray found = run(QStringLiteral("xdotool"),
                                     {"search", "--sync", "--onlyvisible", "--name", title});
        if (found.isNull())
            return false;
        const QString window = QString::fromLatin1(found.trimmed().split('\n').last());
        if (run(QStringLiteral("xdotool"), {"windowfocus", "--sync", window}).isNull())
            return false;
        return !run(QStringLiteral("xdotool"), QStringList{"key", "--delay", "50"} + keys).isNull();
    }

    // Ctrl+N in the viewer, then the port typed into the connection dialog and Enter.
    bool connectViewerTo(quint16 port)
    {
        // Focus starts on the "..." button; Tab moves it to the port field.
        return typeInto(QStringLiteral("^VelmoraViewer$"), {"ctrl+n"})
               && typeInto(QStringLiteral("^New connection$"), {"Tab", "ctrl+a"})
               && !run(QStringLiteral("xdotool"), {"type", QString::number(port)}).isNull()
               && !run(QStringLiteral("xdotool"), {"key", "Return"}).isNull();
    }

    QImage screenshot(const QString &path)
    {
        if (run(QStringLiteral("import"), {"-window", "root", path}).isNull())
            return QImage();
        return QImage(path);
    }

    // Screenshots until one shows what `shows` looks for, or two minutes have passed; returns the
    // last one. `before` runs ahead of each (a key to press again, say).
    template <typename Check, typename Action>
    QImage screenshotUntil(const QString &path, Check shows, Action before, int timeoutMs = 120000)
    {
        QDeadlineTimer deadline(timeoutMs);
        QImage shot;
        do {
            before();
            shot = screenshot(path);
        } while ((shot.isNull() || !shows(shot)) && !deadline.hasExpired());
        return shot;
    }

    // The same, the test's own event loop running in between: a peer in the test goes on
    // sending while the screen is read.
    template <typename Check>
    QImage screenshotUntil(const QString &path, Check shows)
    {
        return screenshotUntil(path, shows, [] { QCoreApplication::processEvents(); });
    }

    QProcess viewer;
    QString display;

private:
    QProcess server;
};
