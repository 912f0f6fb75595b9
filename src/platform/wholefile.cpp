#include "platform/wholefile.h"

#include <QFile>
#include <QSaveFile>

namespace kv {

bool WriteWholeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile out(path);
    const auto fail = [&] {
        if (error)
            *error = out.errorString();
        out.cancelWriting();
        return false;
    };
    // The new file takes the temporary one's permissions, which are set before a byte is in it.
    if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(OwnerOnly))
        return fail();
    // A full disk takes part of the bytes without an error until they are flushed; committed,
    // the cut copy would replace the whole file.
    if (out.write(bytes) != bytes.size() || !out.flush())
        return fail();
    if (!out.commit()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    return true;
}

bool OpenOwnerOnly(QFile &file, QIODevice::OpenMode mode)
{
    if (!file.open(mode, OwnerOnly))
        return false;
    // An existing file keeps its permissions through open(); one written afresh must not.
    if (mode.testFlag(QIODevice::Truncate))
        file.setPermissions(OwnerOnly);
    return true;
}

} // namespace kv
