#pragma once
// A command channel answered by the simulated chamber in-process, on the fake clock: one
// transaction per command, the reply framed as the unit frames it and parsed as the link parses
// it (echo, three characters, value, three characters ending in DC1; a write acknowledgement is
// the echo and four characters). No repeats, so tests see exactly what the caller asked for.
#include "answeredatonce.h"
#include "stateaccess.h"
#include "chamber-sim/chamber.h"
#include "platform/clock.h"
#include "link/linkinterfaces.h"
#include "link/programstate.h"

namespace kv::test {

class SimChannel : public CommandChannel {
public:
    void betweenCycles() override {} // no polling cycle runs here
    QCoro::Task<Sent> send(QString cmd) override { return answeredAtOnce(*this, m_state.link, std::move(cmd)); }
    SimChannel(ProgramState &state, FakeClock &clock, sim::Chamber &unit) : m_state(state), m_clock(clock), m_unit(unit) {}

    bool SendCommand(QString &cmd, CallSite = CallSite::current()) override
    {
        const QByteArray c = cmd.toLatin1();
        const QByteArray mn = c.mid(1, 2);
        const qint64 timeoutMs = (mn == "MM" || mn == "AM" || mn == "PR") ? 1500 : 400;
        const qint64 start = m_clock.elapsedMs();
        m_unit.takeOutput(start); // the link flushes what came before
        m_unit.receive(c, start);
        QByteArray answer;
        for (;;) {
            const qint64 next = m_unit.nextOutputMs();
            if (next < 0 || next - start > timeoutMs) {
                m_clock.advanceMs(start + timeoutMs + 1 - m_clock.elapsedMs());
                break;
            }
            if (next > m_clock.elapsedMs())
                m_clock.advanceMs(next - m_clock.elapsedMs());
            answer += m_unit.takeOutput(m_clock.elapsedMs());
            if (answer.endsWith('\x11'))
                break;
        }
        QString value;
        bool answered = false;
        const QByteArray upper = answer.toUpper();
        if (!answer.endsWith('\x11')) {
            answered = false;
        } else if (upper.contains("VER") || upper.contains("REQUEST")) {
            answered = true;
        } else if (answer.size() > c.size() + 5 && answer.left(3) == c.left(3)) {
            answered = true;
            value = QString::fromLatin1(answer.mid(c.size() + 3, answer.size() - c.size() - 6)).trimmed();
            if (value.endsWith(QLatin1Char('%')))
                value.chop(1);
        } else if (answer.size() == c.size() + 4) {
            answered = true;
        }
        test::writableLink(m_state).Reply = value;
        return answered;
    }

private:
    ProgramState &m_state;
    FakeClock &m_clock;
    sim::Chamber &m_unit;
};

} // namespace kv::test
