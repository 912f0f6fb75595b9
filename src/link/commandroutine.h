#pragma once
// The one door to the unit: around the single transaction it adds the read-only refusal, the busy
// guard, the stopped state, the Modbus speed switch, reply formulas, the computed commands, the
// repeats, the lost and restored link, the command-line trace and the Fahrenheit conversion.
#include <QObject>
#include "link/linkinterfaces.h"

#include <QString>
#include <QtGlobal>

namespace kv {

struct LinkState;
struct PollList;
struct SampleValues;
struct Services;
class LinkUi;
class ControllerLink;
enum class Door;

inline const QString ReadOnlyNotice =
    QStringLiteral("Vantrel is in read only mode and write commands cannot be transferred. ");
inline const QString LinkLostQuestion = QStringLiteral(
    "No connection to the Tavik has been detected.\r\nWould you like to continue to attempt connection?.");
inline const QString LinkConnectedNotice = QStringLiteral("Tavik connected successfully.");
inline const QString LinkLostEntry = QStringLiteral("Communication with Tavik lost.");
inline const QString LinkEstablishedEntry = QStringLiteral("Communication with Tavik established.");

class CommandRoutine : public CommandChannel {
public:
    // The dew point is computed from slots 0 and 1 of the list and their values; the damper's
    // output goes into the values of slot 12.
    CommandRoutine(LinkState &state, const PollList &poll, SampleValues &values, Services &services, LinkUi &ui,
                   AuditLogger &audit, ControllerLink &link, const LiveSampleSource *samples = nullptr);

    // True when the last transaction was answered; the value is in LinkState::Reply. Computed
    // commands and refusals return false (a computed value is nevertheless in Reply).
    [[nodiscard]] bool SendCommand(QString &cmd,
                                   CallSite where = CallSite::current()) override;

    QCoro::Task<Sent> send(QString cmd) override;

    void betweenCycles() override;

    // The commands given to a routine through either door so far, sent or not: a figure for tests,
    // where a window that asks a link that cannot send again and again shows.
    static int commandsAsked() { return s_asked; }

    // Screen memory, for "?SD" and "?SG" (the graph is built after the link).
    void setLiveSampleSource(const LiveSampleSource *samples) { m_samples = samples; }

private:
    bool refuseReadOnly();
    void stopPolling();
    // The rules around the exchange, one body for both doors; `cmd` may be rewritten.
    // `persons`: awaited, the exchange takes a person's turn.
    QCoro::Task<Sent> rules(QString &cmd, Door door, CallSite where, bool persons = false);
    // The value of "?DP", "?SD" or "?SG" ("" when there is none).
    QString computedCommand(const QString &cmd, const QString &head, bool &fahrenheit);
    bool computeDewPoint(QString &value, bool &fahrenheit);
    bool computeStatistic(const QString &cmd, bool sigma, QString &value);
    void onAnswered(const QString &mnemonic, const QString &value);
    // False when the operator answered No to the lost-link question.
    bool onUnanswered(const QString &mnemonic);
    // The loss with all its signs, its audit entry and its question; false when the answer stops polling.
    bool declareLost();
    // An answered command, late (after a time-out) or prompt: a slow spell begins or ends.
    void notePace(bool late);
    void trace(const QString &cmd, const QString &formula, const QString &valueShown);
    // True when `value` was turned into Fahrenheit.
    bool toFahrenheit(const QString &mnemonic, QString &value) const;

    LinkState &m_ls;
    const PollList &m_poll;
    SampleValues &m_values;
    Services &m_services;
    LinkUi &m_ui;
    AuditLogger &m_audit;
    ControllerLink &m_link;
    const LiveSampleSource *m_samples;
    qint64 m_lastRefusalMs = -1; // monotonic; -1 = never
    int m_promptSinceLate = 0;
    static inline int s_asked = 0;
    QObject m_notices; // a queued notice goes with the routine   // answers in time since the last late one
};

} // namespace kv
