// Windows that talk to the unit, used in the order real operators click, against a chamber that
// is slow or does not answer: no crash, no hang, and the main window keeps polling.
#include "interleaving.h"
#include "windowlife.h"

using namespace kv;
using namespace kv::test;

namespace {

struct WriteCase {
    const char *name;
    const char *menuItem;
    const char *form;
    const char *box;
    const char *value;
    const char *silenced; // the write the unit ignores
};

const WriteCase WriteCases[] = {
    {"Tune", "cmdtune", "frmtune", "txtP", "4.25", "=AH*"},
    {"CurrentData", "cmdsetpoints", "frmSetpoints", "txtair", "31.5", "=AS*"},
    {"Alarms", "cmdAlarm", "frmAlarm", "txtAirUpperLimit", "77", "=MM*"},
};

class ClosedWhileAWriteWaits : public ::testing::TestWithParam<WriteCase> {};

} // namespace

TEST_P(ClosedWhileAWriteWaits, TheWindowGoesAfterItsHandlerAndPollingGoesOn)
{
    const WriteCase &c = GetParam();
    InterleavingRig rig;
    ASSERT_TRUE(rig.startOnTcp());
    QPointer<QWidget> w = rig.open(QString::fromLatin1(c.menuItem), QString::fromLatin1(c.form));
    ASSERT_TRUE(w);
    auto *box = w->findChild<QLineEdit *>(QString::fromLatin1(c.box));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault silence ") + QString::fromLatin1(c.silenced)));

    InterleavingRig::typeInto(w, box, QString::fromLatin1(c.value));
    rig.closeDuring(w, 300, [&] { QTest::keyClick(box, Qt::Key_Return); });
    EXPECT_TRUE(rig.sawStarting(QString::fromLatin1(c.silenced).remove(QLatin1Char('*'))));

    EXPECT_TRUE(rig.waitFor([&] { return w.isNull(); }, 15))
        << "the closed window was never released; visible " << (w && w->isVisible()) << " running "
        << (w ? WindowLife::of(w)->running() : -1);
    rig.sim->ok(QStringLiteral("fault clear"));
    EXPECT_TRUE(rig.stillPolls());
}

INSTANTIATE_TEST_SUITE_P(Windows, ClosedWhileAWriteWaits, ::testing::ValuesIn(WriteCases),
                         [](const auto &info) { return std::string(info.param.name); });
