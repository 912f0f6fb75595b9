/*
 * Builds the byte strings the simulated unit answers with: two text shapes that echo the command,
 * and a hex frame closed by a check byte.
 */
#include "chamber-sim/framing.h"

namespace kv::sim::Framing {

QByteArray queryReply(const QByteArray &command, const QByteArray &value)
{
    return command + '\r' + kLead + value + kTrail;
}

QByteArray writeAck(const QByteArray &command)
{
    return command + '\r' + kLead + DC1;
}

quint8 lrc(const QByteArray &bytes)
{
    quint8 sum = 0;
    for (char c : bytes)
        sum = static_cast<quint8>(sum + static_cast<quint8>(c));
    // Bytes 01 03 sum to 04 and give FC, so data and check byte together add up to 0 modulo 256.
    return static_cast<quint8>(-sum);
}

QByteArray modbusFrame(const QByteArray &bytes)
{
    QByteArray body = bytes;
    body += static_cast<char>(lrc(bytes));
    return ':' + body.toHex().toUpper() + "\r\n";
}

} // namespace kv::sim::Framing
