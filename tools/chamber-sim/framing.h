#pragma once
// The panel's reply shapes, byte for byte.
//
//   query reply:  <command><CR> CR LF '>' <value> CR LF DC1
//   write ack:    <command><CR> CR LF '>' DC1              (exactly four bytes past the echo)
//   ":" frame:    ':' <hex of slave, function, data...> <LRC> CR LF   (no echo)
//
// The filler bytes carry no letters, so a reply never spells "VER" or "REQUEST" by accident,
// and the only DC1 is the last byte.
#include <QByteArray>

namespace kv::sim::Framing {

inline constexpr char DC1 = '\x11';
inline constexpr char kLead[] = "\r\n>";  // three bytes after the echo
inline constexpr char kTrail[] = "\r\n\x11"; // two bytes and DC1

QByteArray queryReply(const QByteArray &command, const QByteArray &value);
QByteArray writeAck(const QByteArray &command);
// Longitudinal redundancy check: the two's complement of the byte sum.
quint8 lrc(const QByteArray &bytes);
// ':' + upper-case hex of the bytes and their LRC + CR LF.
QByteArray modbusFrame(const QByteArray &bytes);

} // namespace kv::sim::Framing
