#pragma once
// A peer on the fake clock, in the part of the serial port or of the socket: each command
// written gets the scripted reply (or none) after a delay. The fake event pump moves the clock
// while the exchange waits: the serial wait takes the bytes that are due; as a TCP client, the
// pump's hook delivers them through the data-arrival handler.
#include "platform/clock.h"
#include "playedendpoint.h"

#include <QByteArray>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace kv::test {

struct PeerReply {
    QByteArray bytes;
    int delayMs = 5;
};

// The unit's reply shapes: echo, three characters, the value, two characters and DC1; and the
// write acknowledgement, echo plus four characters ending in DC1.
inline QByteArray QueryReply(const QByteArray &cmd, const QByteArray &value)
{
    return cmd + "=> " + value + " ;\x11";
}
inline QByteArray WriteAck(const QByteArray &cmd) { return cmd + "ok \x11"; }

class ScriptedEndpoint : public PlayedEndpoint {
public:
    using Responder = std::function<std::optional<PeerReply>(const QByteArray &cmd)>;

    ScriptedEndpoint(FakeClock &clock, Plays part) : PlayedEndpoint(part), m_clock(clock) {}

    Responder responder; // none: a silent unit
    bool openSucceeds = true;
    bool failWrites = false;
    int connectAfterMs = 0; // a connection asked for completes this much later

    QStringList opened;
    int closes = 0;
    std::vector<QByteArray> sent;
    std::vector<qint64> sentAtMs;

    int count(const QByteArray &cmd) const
    {
        int n = 0;
        for (const auto &s : sent)
            n += s == cmd ? 1 : 0;
        return n;
    }
    // Bytes that arrive at `atMs` whatever was sent (a late or unsolicited reply).
    void inject(const QByteArray &bytes, qint64 atMs) { m_queue.push_back({atMs, bytes}); }
    // The TCP data-arrival event, as the event loop would raise it.
    void deliver()
    {
        if (hasDue())
            notifyData();
    }

    bool openEndpoint(const QString &target) override
    {
        opened << target;
        m_open = openSucceeds;
        m_openedAtMs = m_clock.elapsedMs();
        return m_open;
    }
    void closeEndpoint() override
    {
        if (m_open)
            ++closes;
        m_open = false;
    }
    bool isOpen() const override { return m_open && m_clock.elapsedMs() - m_openedAtMs >= connectAfterMs; }
    QString errorText() const override { return QStringLiteral("scripted failure"); }
    bool setLineSettings(const QString &settings) override
    {
        m_settings = settings;
        settingsHistory << settings;
        return true;
    }
    QString lineSettings() const override { return m_settings; }
    QStringList settingsHistory;

    bool writeBytes(const QByteArray &data) override
    {
        if (!m_open || failWrites)
            return false;
        sent.push_back(data);
        sentAtMs.push_back(m_clock.elapsedMs());
        if (responder) {
            if (const auto r = responder(data))
                m_queue.push_back({m_clock.elapsedMs() + r->delayMs, r->bytes});
        }
        return true;
    }
    QByteArray takeInput() override
    {
        QByteArray out;
        const qint64 now = m_clock.elapsedMs();
        while (!m_queue.empty() && m_queue.front().dueMs <= now) {
            out += m_queue.front().bytes;
            m_queue.pop_front();
        }
        return out;
    }

private:
    struct Chunk {
        qint64 dueMs;
        QByteArray bytes;
    };
    bool hasDue() const { return !m_queue.empty() && m_queue.front().dueMs <= m_clock.elapsedMs(); }

    FakeClock &m_clock;
    bool m_open = false;
    qint64 m_openedAtMs = 0;
    QString m_settings;
    std::deque<Chunk> m_queue;
};

} // namespace kv::test
