#pragma once
// The simulator's unit model as an endpoint on the fake clock: the link talks to a real panel
// model in-process, and every time-out runs without real waiting.
#include "chamber-sim/chamber.h"
#include "platform/clock.h"
#include "link/endpoint.h"

namespace kv::test {

class SimEndpoint : public Endpoint {
public:
    SimEndpoint(FakeClock &clock, sim::Port &port) : m_clock(clock), m_port(port) {}

    bool openEndpoint(const QString &) override
    {
        m_port.reset();
        m_open = true;
        return true;
    }
    void closeEndpoint() override { m_open = false; }
    bool isOpen() const override { return m_open; }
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
        if (!m_open)
            return false;
        m_port.receive(data, m_clock.elapsedMs());
        return true;
    }
    QByteArray takeInput() override { return m_port.takeOutput(m_clock.elapsedMs()); }
    // The TCP data-arrival event, raised from the fake pump.
    void deliver()
    {
        const qint64 next = m_port.nextOutputMs();
        if (m_open && next >= 0 && next <= m_clock.elapsedMs())
            notifyData();
    }

private:
    FakeClock &m_clock;
    sim::Port &m_port;
    bool m_open = false;
    QString m_settings;
};

} // namespace kv::test
