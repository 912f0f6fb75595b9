#pragma once
// A panel with plain memory behind a scripted channel, and the parts the pages of the advanced
// settings window are built on.
#include "advanced/backdoorparts.h"
#include "link/controllermemory.h"
#include "testtext.h"
#include "unitrig.h"

#include <QStringList>

namespace kv::test {

struct AdvancedRig : UnitRig {
    MemoryUnit unit;
    ControllerMemory memory{channel, state.link, test::unitRecord(state), services};
    BackdoorParts parts{state, services, channel, memory, audit};

    AdvancedRig()
    {
        channel.answer = [this](const QString &c) { return unit(c); };
        timer1.setEnabled(true);
    }
    // The commands that wrote to the unit, without their CR.
    QStringList writes() const
    {
        QStringList out;
        for (const QString &c : channel.sent)
            if (c.startsWith(QLatin1Char('=')))
                out << c.chopped(1);
        return out;
    }
    void forget()
    {
        channel.sent.clear();
        audit.entries.clear();
    }
};

} // namespace kv::test
