#pragma once

#include <QHostAddress>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>

// What velmora-sim was asked to do, from its command line.
struct SimOptions
{
    QHostAddress listenAddress{QHostAddress::LocalHost};
    quint16 port = 2222;
    int robots = 12;
    double rate = 20;
    QSize arena{560, 340};
    quint32 seed = 1;
    QString recordFile;
    QString replayFile;
    bool loop = false;
    QString tapHost;
    quint16 tapPort = 0;

    bool replaying() const { return !replayFile.isEmpty(); }
    bool tapping() const { return !tapHost.isEmpty(); }
};

struct SimOptionsResult
{
    SimOptions options;
    bool helpRequested = false;
    QString error; // one line; empty when the command line is valid
};

SimOptionsResult parseSimOptions(const QStringList &arguments);
QString simHelpText();
