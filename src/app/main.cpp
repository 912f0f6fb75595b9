#include "appinfo.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(kv::AppTitle));
    QApplication::setApplicationVersion(QString::fromLatin1(kv::AppVersion));
    return 0;
}
