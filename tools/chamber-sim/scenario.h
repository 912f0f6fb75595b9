#pragma once
// What a simulated unit starts as: identity, board, modes, values, memory, program, latency
// and faults. Read from a small INI-style text (see README.md); Scenario() is the default unit.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

namespace kv::sim {

struct Scenario {
    QByteArray serial = "3160527";      // panel B600..B606
    QByteArray panelVersion = "503m";   // panel B62E..B631
    bool board = true;
    QByteArray boardVersion = "123a";   // board 1001, 1002
    QByteArray probeSerial = "6020418735"; // board 107C..1080
    QString controlMode = QStringLiteral("RC");
    QString programMode = QStringLiteral("SS");
    bool running = true;
    int latencyMinMs = 0;
    int latencyMaxMs = 0;
    bool latencyGiven = false;    // latency_ms was in the file
    bool writeReplyValue = false; // set-point writes answered with the value instead of an ack
    bool refuseStop = false;      // "=OO" never stops the unit
    bool unknownRequest = false;  // unknown commands answered with "REQUEST" text, not silence
    bool strictBaud = false;
    int resetMs = 3000;           // "=SR": panel silent this long
    int boardResetMs = 3000;      // bare "=AM": board silent this long
    double trackSeconds = 0;      // process values approach their set points (0 = still)
    double noise = 0;             // +- this much on every process-value query
    quint32 seed = 1;
    int modbusSlave = 1;

    QMap<QString, double> values;              // mnemonic -> value, over the defaults
    QList<QPair<quint16, QByteArray>> panel;   // address -> hex value, applied in order
    QList<QPair<quint16, QByteArray>> panelText; // address -> ASCII text
    QMap<quint16, quint16> boardWords;
    QMap<quint16, quint16> modbus;
    int segments = 40;
    QMap<int, QByteArray> segmentLines;        // "25.0 15.0 00:00:05 00"
    int loopStart = 0, loopFrom = 7, loopTo = 0;
    QStringList faults;                        // fault specs (Fault::parse)

    // Returns false with a message naming the line for anything it cannot use.
    bool parse(const QByteArray &text, QString *error);
    bool load(const QString &path, QString *error);
};

} // namespace kv::sim
