#include "tripwire.h"

#include "platform/dialogs.h"
#include "platform/eventpump.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QStandardPaths>

namespace {

int s_expected = 0;

class Tripwire : public ::testing::EmptyTestEventListener {
    int m_before = 0;
    void OnTestStart(const ::testing::TestInfo &) override
    {
        m_before = kv::EventPump::nestedExchanges();
        s_expected = 0;
    }
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        const int nested = kv::EventPump::nestedExchanges() - m_before;
        if (s_expected >= 0 && nested != s_expected)
            ADD_FAILURE() << nested << " exchange(s) began inside another exchange's wait (expected " << s_expected
                          << "); the last sent " << kv::EventPump::lastNestedExchange().toStdString()
                          << ": its entry point is not an action";
        // Put back at rest here, so that a test that returned early while it held the link
        // fails itself rather than the next test of the binary.
        const QString held = kv::EventPump::restAfterTest();
        if (!held.isEmpty())
            ADD_FAILURE() << "the test ended with the action gate held: " << held.toStdString()
                          << " (a scope that takes or owns the link was left without its end)";
    }
};

} // namespace

void kv::test::expectNestedExchanges(int count) { s_expected = count; }
void kv::test::allowNestedExchanges() { s_expected = -1; }

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Last in the list, so first at a test's end: its failure is the test's own.
    ::testing::UnitTest::GetInstance()->listeners().Append(new Tripwire);
    // gtest_discover_tests runs the binary at build time, without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("KELM_NET_DISCOVERY", "off");
    qputenv("KELM_SERIAL_PORTS", "folder");
    QApplication app(argc, argv);
    // A scripted box answered with a button it lacks: the test relies on what no person could do.
    kv::ScriptedDialogs::impossibleAnswer = [](const QString &what) { ADD_FAILURE() << what.toStdString(); };
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    return RUN_ALL_TESTS();
}
