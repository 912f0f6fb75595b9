#pragma once
// The simulator's unit model as an endpoint on the fake clock: the link talks to a real panel
// model in-process, and every time-out runs without real waiting.
#include "chamber-sim/chamber.h"
#include "platform/clock.h"
#include "playedendpoint.h"

namespace kv::test {

class SimEndpoint : public PlayedEndpoint {
public:
    SimEndpoint(FakeClock &clock, sim::Port &port, Plays part) : PlayedEndpoint(part), m_clock(clock), m_port(port) {}

    bool openEndpoint(const QString &) override
    {
        m_port.reset();
        m_open = true;
        m_gone = false;
        return true;
    }
    void closeEndpoint() override
    {
        if (m_open)
            ++closes;
        m_open = false;
        m_gone = false;
    }
    bool isOpen() const override { return m_open && !m_gone; }
    QString errorText() const override { return {}; }
    bool setLineSettings(const QString &settings) override
    {
        m_settings = settings;
        m_port.setLineBaud(settings.startsWith(QLatin1String("19200")) ? 19200 : 9600);
        return true;
    }
    QString lineSettings() const override { return m_settings; }
    bool writeBytes(const QByteArray &data) override
    {
        if (!isOpen())
            return false;
        m_port.receive(data, m_clock.elapsedMs());
        if (m_port.takeDropRequest())
            fail();
        return true;
    }
    // The device is gone (the unit's "drop" fault: a socket's peer that closed, a serial adapter
    // pulled). It says so at once, as the serial port's error does.
    void fail()
    {
        m_gone = true;
        notifyData();
    }
    int closes = 0; // closed while open, gone or not
    QByteArray takeInput() override { return m_port.takeOutput(m_clock.elapsedMs()); }
    // The TCP data-arrival event, raised from the fake pump.
    void deliver()
    {
        const qint64 next = m_port.nextOutputMs();
        if (isOpen() && next >= 0 && next <= m_clock.elapsedMs())
            notifyData();
    }

private:
    FakeClock &m_clock;
    sim::Port &m_port;
    bool m_open = false;
    bool m_gone = false;
    QString m_settings;
};

} // namespace kv::test
