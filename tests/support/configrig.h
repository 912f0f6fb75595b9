/*
 * Builds the configuration controller over a scripted channel whose replies come from the
 * in-memory unit. Commands that concern mode and on/off state are answered from plain strings,
 * which a test can set beforehand and read back afterwards. What the controller asks of its window
 * goes through hooks that return the rig's fields or count the calls.
 */
#pragma once
// A configuration window's logic on a unit with plain memory: serial 0802286, panel firmware 2051,
// board firmware "12", Rh Cascade Mode, Steady State, the unit off.
#include "stateaccess.h"
#include "configuration/configcontroller.h"
#include "link/controllermemory.h"
#include "nullhooks.h"
#include "configuration/registereditor.h"
#include "testtext.h"
#include "link/unitidentifier.h"
#include "unitrig.h"

namespace kv::test {

struct ConfigRig : UnitRig {
    MemoryUnit unit;
    // A null string in any of these three makes its query return no value, the same result as for
    // a command the handler doesn't know.
    QString cm = QStringLiteral("RC");
    QString sm = QStringLiteral("SS");
    QString oo = QStringLiteral("OFF");
    bool modeCommandsAnswered = true;
    ControllerMemory memory{channel, state.link, test::unitRecord(state), services};
    PollListKeeper polls{test::writablePoll(state), settings, dialogs};
    UnitIdentifier ident{channel, memory, test::unitRecord(state), test::linkControl(state), polls, services, audit};
    bool alarmShown = false;
    double inStat = 0;
    int busyTimerStarts = 0, busyTimerRestarts = 0, killTimerStarts = 0, panelReads = 0;
    QString session;
    // Declared last because its initializer takes references to the members above and calls
    // hooks(), whose lambdas read the rig's fields later through this.
    conf::ConfigController ctl{channel, memory, ident, state, test::linkControl(state), test::unitRecord(state), services, audit, hooks()};

    ConfigRig()
    {
        unit.putText(0xB600, "0802286");
        unit.putText(0xB62E, "2051");
        unit.panel[QStringLiteral("207A")] = QStringLiteral("3F00");
        // Two characters to a word, as hex ASCII: 3132 is "12", and 2020 is two spaces.
        unit.board[QStringLiteral("1001")] = QStringLiteral("3132");
        unit.board[QStringLiteral("1002")] = QStringLiteral("2020");
        unit.other = [this](const QString &c) -> std::optional<QString> {
            const QString t = c.chopped(1);
            if (t == QLatin1String("?CM"))
                return cm.isNull() ? std::optional<QString>() : cm;
            if (t == QLatin1String("?SM"))
                return sm.isNull() ? std::optional<QString>() : sm;
            if (t == QLatin1String("?OO"))
                return oo.isNull() ? std::optional<QString>() : oo;
            // A toggle that replies with the new state: from OFF the first command gives ON, the
            // second OFF. It must stand before the general mode branch, which would otherwise
            // store OO in cm.
            if (t == QLatin1String("=OO")) {
                oo = oo == QLatin1String("ON") ? QStringLiteral("OFF") : QStringLiteral("ON");
                return oo;
            }
            if (t.size() == 3 && t[0] == QLatin1Char('=') && modeCommandsAnswered) {
                const QString code = t.mid(1);
                if (code == QLatin1String("SS") || code == QLatin1String("PG"))
                    sm = code;
                else
                    cm = code;
                // An empty reply still counts as a value, unlike nullopt below.
                return QString();
            }
            return std::nullopt;
        };
        channel.answer = [this](const QString &c) { return unit(c); };
    }

    conf::ConfigHooks hooks()
    {
        conf::ConfigHooks h;
        h.alarmShown = [this] { return alarmShown; };
        // The marker goes among the sent commands, so a test can check where the alarm read fell
        // in their order.
        h.getAlarmCondition = [this] { channel.sent << QStringLiteral("<alarm condition>"); };
        h.inStat = [this] { return inStat; };
        h.sessionName = [this] { return session; };
        h.startBusyTimer = [this](bool restart) {
            ++busyTimerStarts;
            // A restart counts in both counters.
            busyTimerRestarts += restart ? 1 : 0;
        };
        h.startKillTimer = [this] { ++killTimerStarts; };
        h.readPanelRegister = [this] { ++panelReads; };
        return nullHooks(std::move(h));
    }
    QStringList sentTexts() const
    {
        QStringList out;
        // Entries without a CR, such as the alarm marker, are kept whole.
        for (const QString &c : channel.sent)
            out << (c.endsWith(QLatin1Char('\r')) ? c.chopped(1) : c);
        return out;
    }
};

} // namespace kv::test
