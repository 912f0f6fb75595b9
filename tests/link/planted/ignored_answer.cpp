// Must not compile: a command sent and its answer dropped without a word.
#include "link/linkinterfaces.h"

void poke(kv::CommandChannel &channel)
{
    QString cmd = QStringLiteral("?AP\r");
    channel.SendCommand(cmd);
}
