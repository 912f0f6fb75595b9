// Appends data lines to a log as fast as it can until it is killed, saying after each line how
// many it has written. The crash test kills it at a moment of its choosing.
#include "logrig.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    kv::test::LogRig rig;
    rig.files.FileEncryption = QByteArray(argv[2]) == "enciphered";
    rig.files.FileName = QString::fromLocal8Bit(argv[1]);
    rig.files.filelog = true;
    kv::test::writablePoll(rig.state).PVCount = kv::PollSlots - 1;
    for (long i = 0;; ++i) {
        for (int v = 0; v < kv::PollSlots; ++v)
            kv::test::writableValues(rig.state).PVValue[size_t(v)] = kv::test::childValue(i, v);
        if (rig.logs.AppendLogRecord(kv::test::childTime(i)) != kv::AppendResult::Written)
            return 1;
        std::printf("%ld\n", i + 1);
        std::fflush(stdout);
    }
}
