// The program as it is put together: every hook of every part it builds is connected. A hook
// added to a struct and left unwired fails here instead of doing nothing in the program.
#include "windows/formregistry.h"
#include "wholeprogramrig.h"

#include <QLoggingCategory>
#include <QMessageLogContext>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

QStringList *g_hookLines = nullptr;

void collectHookLines(QtMsgType, const QMessageLogContext &context, const QString &text)
{
    if (g_hookLines && context.category && QLatin1String(context.category) == QLatin1String("kv.hooks"))
        *g_hookLines << text;
}

// Every message of the "kv.hooks" category while it lives.
class HookLines {
public:
    HookLines()
    {
        g_hookLines = &lines;
        QLoggingCategory::setFilterRules(QStringLiteral("kv.hooks.debug=true"));
        m_previous = qInstallMessageHandler(collectHookLines);
    }
    ~HookLines()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
        g_hookLines = nullptr;
    }
    QStringList lines;

private:
    QtMessageHandler m_previous = nullptr;
};

} // namespace

TEST(Wiring, EveryHookOfTheProgramAndItsWindowsIsConnected)
{
    ProgramRig rig;
    HookLines hooks;
    Program &p = rig.build();
    // Every window the program can open, built as its menu would build it.
    const QStringList names = p.forms().formNames();
    for (const QString &name : names)
        p.forms().loadForm(name);
    p.forms().deleteAll();

    const QStringList unconnected = hooks.lines.filter(QStringLiteral("not connected"));
    EXPECT_TRUE(unconnected.isEmpty()) << unconnected.join(QLatin1Char('\n')).toStdString();

    // Each hook struct the program builds on its way up and in its windows was seen.
    QStringList owners;
    for (const QString &line : hooks.lines)
        owners << line.section(QLatin1Char(':'), 0, 0);
    const QStringList expected{
        QStringLiteral("PollingKeeper"),      QStringLiteral("AutoGenSetup"),     QStringLiteral("SourceDataPrint"),
        QStringLiteral("PortSelector"),       QStringLiteral("CommandLineWindow"), QStringLiteral("ProgramController"),
        QStringLiteral("ConfigController"),   QStringLiteral("ConfigPages"),       QStringLiteral("MemoryBackup"),
        QStringLiteral("AdvancedSettingsWindow"), QStringLiteral("LoginController"), QStringLiteral("AuditLogWindow"),
        QStringLiteral("FileColumnChoice"),   QStringLiteral("SourceViewer"),      QStringLiteral("SourceViewerWindow"),
        QStringLiteral("ScreenDataBackup"),   QStringLiteral("GraphPrint"),        QStringLiteral("TuneController"),
        QStringLiteral("ProgramPrint"),      QStringLiteral("StartUp"),           QStringLiteral("Shutdown"),
        QStringLiteral("ConfigWindow"),       QStringLiteral("CurrentDataWindow"), QStringLiteral("AlarmWindow"),
        QStringLiteral("TuneWindow"),         QStringLiteral("MainWindowAdapter"),
    };
    for (const QString &owner : expected)
        EXPECT_TRUE(owners.contains(owner)) << owner.toStdString() << " was not built; seen: "
                                            << owners.join(QStringLiteral(", ")).toStdString();
}
