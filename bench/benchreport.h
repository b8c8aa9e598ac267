#pragma once

#include <QString>
#include <QVector>

// Collects one row per goal and prints the closing summary table.
class BenchReport
{
public:
    struct Row
    {
        QString name;
        double measured;
        double reference;
        QString unit;
        QString goal;
        bool met;
    };

    void add(const Row &row) { rows.append(row); }
    void print() const;
    bool allMet() const;

private:
    QVector<Row> rows;
};
