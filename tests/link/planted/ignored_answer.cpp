// Must not compile: a file written and its outcome dropped without a word.
#include "platform/wholefile.h"

void save(const QString &path) { kv::WriteWholeFile(path, QByteArray("x")); }
