#include "platform/wholefile.h"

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
    if (!out.open(QIODevice::WriteOnly))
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

} // namespace kv
