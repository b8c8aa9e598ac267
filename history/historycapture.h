#pragma once

#include <QString>
#include <QtGlobal>

class RecordHistory;

// Writes the records kept from `fromMs` to `toMs` as a capture file, the records of each
// instant as one chunk, times counted from `fromMs`. The file appears whole or not at all.
// On failure returns false and says why in `error`.
bool saveHistoryCapture(const RecordHistory &history, qint64 fromMs, qint64 toMs,
                        const QString &path, QString &error);
