// The settings file as the program reads it at start-up: the first stage all or nothing, then the
// rest key by key. Whatever the file holds, the values that come out are usable, and a file whose
// first stage was read saves as a file that reads back to the same values.
#include "fuzzinput.h"
#include "link/programstate.h"
#include "link/settingsio.h"
#include "platform/settingsstore.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>

namespace {

struct Loaded {
    kv::ProgramState state;
    kv::MainWindowSettings main;
    kv::SettingsLoadResult result;
};

void load(const QString &path, Loaded &out)
{
    kv::SettingsStore store(path);
    kv::SettingsIO io(store, out.state, out.main);
    out.result = io.LoadSettings(QString());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace kv;
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || f.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
            abort();
    }

    Loaded first;
    load(path, first);
    KV_FUZZ_CHECK(first.result.defaultsApplied == !first.result.problem.isEmpty());
    const GraphScale &g = first.state.scale;
    KV_FUZZ_CHECK(g.SampleTime >= 2 && g.SampleTime <= 600 && g.SampleTime == std::round(g.SampleTime));
    KV_FUZZ_CHECK(std::isfinite(g.TimeLine) && std::isfinite(g.TempUpper) && std::isfinite(g.RHLower));
    KV_FUZZ_CHECK(g.DarkColor <= 0xFFFFFF && g.LightColor <= 0xFFFFFF);
    KV_FUZZ_CHECK(std::isfinite(first.main.iFontSize));
    if (first.result.defaultsApplied)
        return 0;

    {
        SettingsStore store(path);
        SettingsIO io(store, first.state, first.main);
        KV_FUZZ_CHECK(io.SaveSettings(QString()));
    }
    Loaded again;
    load(path, again);
    KV_FUZZ_CHECK(!again.result.defaultsApplied);
    KV_FUZZ_CHECK(again.state.scale.SampleTime == g.SampleTime);
    KV_FUZZ_CHECK(again.state.link.CommPort == first.state.link.CommPort);
    KV_FUZZ_CHECK(again.state.scale.DarkColor == g.DarkColor && again.state.scale.LightColor == g.LightColor);
    KV_FUZZ_CHECK(again.main.marks.cmdCelsius == first.main.marks.cmdCelsius);
    KV_FUZZ_CHECK(again.state.email.MaxEmailCount == first.state.email.MaxEmailCount);
    return 0;
}
