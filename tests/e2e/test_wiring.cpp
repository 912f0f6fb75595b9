// The program as it is put together: every hook of every part it builds is connected. A hook
// added to a struct and left unwired fails here instead of doing nothing in the program.
#include "windows/formregistry.h"
#include "windows/windowcatalog.h"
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
    for (const Form f : p.forms().forms())
        p.forms().loadForm(f);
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

// The window catalogue is the program's own: every window the program registers has a row (where
// it opens, what Esc does), every row names a window the program has, and each window's title bar
// says what its row says.
TEST(Wiring, EveryWindowOfTheProgramHasItsRowInTheCatalogue)
{
    ProgramRig rig;
    Program &p = rig.build();
    // The check's own: a window registered without a row (the main window has none) is found.
    p.forms().registerForm(form::Main, [] { return new QWidget; });
    const QList<Form> forms = p.forms().forms();
    QStringList withoutRow;
    for (const Form f : forms)
        if (!windowRow(f))
            withoutRow << formName(f);
    EXPECT_EQ(withoutRow.removeAll(formName(form::Main)), 1) << "the check missed a window without a row";
    EXPECT_TRUE(withoutRow.isEmpty()) << "registered without a row: " << withoutRow.join(QLatin1Char(' ')).toStdString();
    p.forms().unregisterForm(form::Main);

    QStringList stale, miscaptioned;
    for (const WindowRow &row : WindowCatalogue) {
        if (!forms.contains(row.form)) {
            stale << formName(row.form);
            continue;
        }
        const QWidget *w = p.forms().loadForm(row.form);
        // The source viewer asks for its file before it opens; declined here, it does not open.
        if (!w && row.form == form::LogView)
            continue;
        ASSERT_NE(w, nullptr) << formName(row.form).data();
        if (!w->windowTitle().contains(row.caption))
            miscaptioned << QStringLiteral("%1 \"%2\"").arg(formName(row.form), w->windowTitle());
    }
    p.forms().deleteAll();
    EXPECT_TRUE(stale.isEmpty()) << "rows of no window: " << stale.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(miscaptioned.isEmpty()) << "captions not as their rows say: " << miscaptioned.join(QStringLiteral("; ")).toStdString();
}
