#pragma once
#include <QString>

namespace kv {

// Serial port number n is <data folder>/ports/COMn when that entry exists (a link made by the
// operator, or by a test to a pseudo-terminal); otherwise /dev/ttyS(n-1) for 1..32,
// /dev/ttyUSB(n-33) for 33..64 and /dev/ttyACM(n-65) for 65..96. Empty for a number with no
// device.
QString SerialDevicePath(int n);

// True when port n can be used: its ports-folder entry exists, or its /dev device is a port the
// system lists (most machines carry placeholder /dev/ttyS nodes with nothing behind them). With
// KELM_SERIAL_PORTS=folder only the ports folder counts, so a scan never writes to a real device.
bool ComPortExists(int n);

// The ports folder is the only place ports come from (KELM_SERIAL_PORTS=folder).
bool SerialPortsFromFolderOnly();

} // namespace kv
