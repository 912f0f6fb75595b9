// Serial port numbers to devices, and which ports count as present.
#include "platform/paths.h"
#include "link/serialports.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Sets an environment variable for the scope and puts the old value back.
class EnvVar {
public:
    EnvVar(const char *name, const QByteArray &value) : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~EnvVar()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    QByteArray m_old;
    bool m_had;
};

} // namespace

TEST(SerialPorts, DevicePathsByNumber)
{
    TestEnv env;
    // Only path arithmetic here: no device is opened or listed.
    EnvVar all("KELM_SERIAL_PORTS", "");
    const std::pair<int, const char *> cases[] = {
        {1, "/dev/ttyS0"},    {32, "/dev/ttyS31"},  {33, "/dev/ttyUSB0"}, {64, "/dev/ttyUSB31"},
        {65, "/dev/ttyACM0"}, {96, "/dev/ttyACM31"}, {97, ""},            {0, ""},
        {-3, ""},
    };
    for (const auto &[n, dev] : cases)
        EXPECT_EQ(SerialDevicePath(n), QString::fromLatin1(dev)) << n;
}

TEST(SerialPorts, PortsFolderComesFirstAndAloneWhenAsked)
{
    TestEnv env;
    EnvVar folderOnly("KELM_SERIAL_PORTS", "folder");
    QDir().mkpath(portsFolder());
    const QString com3 = portsFolder() + QStringLiteral("/COM3");
    const QString com150 = portsFolder() + QStringLiteral("/COM150");
    QFile(com3).open(QIODevice::WriteOnly);
    // A link whose target is gone still names the port the operator set up.
    QFile::link(env.path(QStringLiteral("no-such-pty")), com150);

    EXPECT_TRUE(ComPortExists(3));
    EXPECT_TRUE(ComPortExists(150));
    EXPECT_FALSE(ComPortExists(15)) << "150 is not 15";
    EXPECT_FALSE(ComPortExists(1)) << "/dev does not count in folder mode";
    EXPECT_FALSE(ComPortExists(0));
    EXPECT_EQ(SerialDevicePath(3), com3);
    EXPECT_EQ(SerialDevicePath(150), com150);
    EXPECT_TRUE(SerialDevicePath(1).isEmpty());
}
