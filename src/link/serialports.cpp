/*
 * Maps a port number to a device path and tells whether that port is usable; both look in the
 * ports folder first, then, unless the environment forbids it, in fixed /dev ranges.
 */
#include "link/serialports.h"

#include "platform/paths.h"

#include <QFileInfo>
#include <QSerialPortInfo>

namespace kv {

namespace {

QString folderEntry(int n)
{
    return portsFolder() + QStringLiteral("/COM") + QString::number(n);
}

bool entryExists(const QString &path)
{
    const QFileInfo fi(path);
    // exists() follows links, so a dangling link needs isSymLink() to still claim its number and
    // block the /dev fallback.
    return fi.exists() || fi.isSymLink();
}

QString devicePath(int n)
{
    if (n >= 1 && n <= 32)
        return QStringLiteral("/dev/ttyS") + QString::number(n - 1);
    // For example, 33 gives /dev/ttyUSB0 and 64 gives /dev/ttyUSB31.
    if (n >= 33 && n <= 64)
        return QStringLiteral("/dev/ttyUSB") + QString::number(n - 33);
    if (n >= 65 && n <= 96)
        return QStringLiteral("/dev/ttyACM") + QString::number(n - 65);
    return {};
}

} // namespace

bool SerialPortsFromFolderOnly()
{
    // Read afresh on each call; an unset variable compares unequal, leaving the fallback on.
    return qEnvironmentVariable("KELM_SERIAL_PORTS").compare(QLatin1String("folder"), Qt::CaseInsensitive) == 0;
}

QString SerialDevicePath(int n)
{
    if (n <= 0)
        return {};
    const QString entry = folderEntry(n);
    if (entryExists(entry))
        return entry;
    if (SerialPortsFromFolderOnly())
        return {};
    // Not checked for presence, unlike in ComPortExists.
    return devicePath(n);
}

bool ComPortExists(int n)
{
    if (n <= 0)
        return false;
    if (entryExists(folderEntry(n)))
        return true;
    if (SerialPortsFromFolderOnly())
        return false;
    const QString dev = devicePath(n);
    if (dev.isEmpty())
        return false;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports)
        if (info.systemLocation() == dev)
            return true;
    return false;
}

} // namespace kv
