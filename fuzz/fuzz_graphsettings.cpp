// A graph-settings file as the operator opens it by name. A file that loads must save as text
// that loads back to the same settings.
#include "fuzzinput.h"
#include "link/programstate.h"
#include "link/settingsio.h"
#include "platform/settingsstore.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

struct Rig {
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("graph settings.txt"));
    kv::SettingsStore store{dir.filePath(QStringLiteral("settings.ini"))};

    void put(const char *bytes, qsizetype size) const
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes, size) != size)
            abort();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace kv;
    static Rig rig;
    rig.put(reinterpret_cast<const char *>(data), qsizetype(size));

    ProgramState state;
    MainWindowSettings main;
    SettingsIO io(rig.store, state, main);
    const SettingsLoadResult r = io.LoadSettings(rig.file);
    KV_FUZZ_CHECK(r.defaultsApplied == !r.problem.isEmpty());
    KV_FUZZ_CHECK(state.scale.SampleTime >= 2 && state.scale.SampleTime <= 600);
    if (r.defaultsApplied)
        return 0;

    const QByteArray saved = io.graphSettingsText();
    rig.put(saved.constData(), saved.size());
    ProgramState again;
    MainWindowSettings mainAgain;
    SettingsIO ioAgain(rig.store, again, mainAgain);
    const SettingsLoadResult r2 = ioAgain.LoadSettings(rig.file);
    KV_FUZZ_CHECK(!r2.defaultsApplied);
    // The second save is the fixed point: values are stored at single precision.
    const QByteArray resaved = ioAgain.graphSettingsText();
    rig.put(resaved.constData(), resaved.size());
    ProgramState third;
    MainWindowSettings mainThird;
    SettingsIO ioThird(rig.store, third, mainThird);
    KV_FUZZ_CHECK(!ioThird.LoadSettings(rig.file).defaultsApplied);
    KV_FUZZ_CHECK(ioThird.graphSettingsText() == resaved);

    SettingsIO::parseDateTime(QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
