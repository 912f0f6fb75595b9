#pragma once
// A test's endpoint takes the part of the program's serial port or of its socket: what the link
// asks an endpoint about how an exchange goes over it is answered as the real one answers.
#include "link/endpoint.h"

namespace kv::test {

enum class Plays { SerialPort, Socket };

class PlayedEndpoint : public Endpoint {
public:
    explicit PlayedEndpoint(Plays part) : m_part(part) {}
    Plays part() const { return m_part; }

    bool failureBreaksExchange() const override { return m_part == Plays::SerialPort; }
    bool keepsArrivals() const override { return m_part == Plays::Socket; }
    bool tracesExchanges() const override { return m_part == Plays::Socket; }
    QString settingsFor(const QString &cmd) const override
    {
        return m_part == Plays::SerialPort ? SerialSettingsFor(lineSettings(), cmd) : QString();
    }

private:
    Plays m_part;
};

} // namespace kv::test
