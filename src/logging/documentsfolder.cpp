/*
 * Turns the documents folder number into a path, cutting trailing slashes but keeping a lone "/".
 */
#include "logging/documentsfolder.h"
#include "platform/paths.h"

namespace kv {

QString GetFilePath(int lngCSIDL)
{
    if (lngCSIDL != CSIDL_PERSONAL)
        return {};
    QString p = documentsPath();
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

} // namespace kv
