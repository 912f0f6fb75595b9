// Tune statistics with data: the live window over screen memory, the picked-set figures, and the
// label and log-line helpers.
#include "link/conversions.h"
#include "link/linkinterfaces.h"
#include "graph/screenmemory.h"
#include "operator/tunestats.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::tunestats;

TEST(TuneStats, SampleTimeAndSpanLabels)
{
    const struct {
        int value;
        const char *label;
    } cases[] = {{-1, "1 min"}, {-2, "2 mins"}, {-59, "59 mins"}, {-60, "1.00 hour"}, {-90, "1.50 hours"},
                 {-1439, "23.98 hours"}, {-1440, "1.00 days"}, {-10080, "7.00 days"}};
    for (const auto &c : cases)
        EXPECT_EQ(SampleTimeLabel(c.value), QString::fromLatin1(c.label)) << c.value;

    const struct {
        int hours, ntime;
    } bars[] = {{-61, -60}, {-119, -60}, {-7199, -7140}, {-30, -1}, {-60, -60}, {-10080, -10080}};
    for (const auto &b : bars)
        EXPECT_EQ(HoursToNtime(b.hours), b.ntime) << b.hours;

    EXPECT_EQ(PickedSpanLabel(100.0 * 5.0 / 60.0, 1.0), QStringLiteral("5.00 minutes"));
    EXPECT_EQ(PickedSpanLabel(50, 24), QStringLiteral("12.00 hours"));
    EXPECT_EQ(ToleranceItem(0.05), QStringLiteral("+/- 0.05"));
    EXPECT_EQ(ToleranceItem(0.1), QStringLiteral("+/- 0.1"));
}

TEST(TuneStats, GetLogField)
{
    const QString line = QStringLiteral("40000.500000 25.1 50.2 --.--");
    EXPECT_EQ(GetLogField(line, 0), QStringLiteral("25.1"));
    EXPECT_EQ(GetLogField(line, 1), QStringLiteral("50.2"));
    EXPECT_EQ(GetLogField(line, 2), QStringLiteral("--.--"));
    EXPECT_EQ(GetLogField(line, 3), QString());
    EXPECT_EQ(GetLogField(line, -1), QString());
}

namespace {

// 10-second samples of one variable, the newest at `now`.
ScreenMemory tenSecondSamples(int count, double now, const std::function<double(int)> &value)
{
    ScreenMemory m;
    const double step = 10.0 / 86400.0;
    for (int k = 0; k < count; ++k) {
        const double t = now - (count - 1 - k) * step;
        m.store(0, t, value(k), t);
    }
    return m;
}

} // namespace

TEST(TuneStats, LiveOverTheLastHourOfFiveHeld)
{
    const double now = 45000.5;
    // A sawtooth whose last hour differs from the earlier hours.
    const ScreenMemory m = tenSecondSamples(5 * 360, now, [](int k) { return k >= 4 * 360 ? 20.0 + (k % 2) : 30.0; });
    const Labels l = Live(m, 0, -60, 10, now, 0.2);
    // N counted from the times: the samples newer than an hour ago.
    EXPECT_EQ(l.mean, QStringLiteral("20.500"));
    EXPECT_EQ(l.max, QStringLiteral("21.00"));
    EXPECT_EQ(l.min, QStringLiteral("20.00"));
    const int n = 359; // the sample exactly an hour old is not newer than the start
    const double sd = std::sqrt(0.25 * n / (n - 1));
    EXPECT_EQ(l.sd, FormatDecimal(sd, 1, 5));
    EXPECT_EQ(l.sigma, FormatDecimal(0.2 / sd, 1, 2));
    EXPECT_EQ(l.deviation, QStringLiteral("0.500"));
    EXPECT_FALSE(l.sdNarrow);
}

TEST(TuneStats, LiveShorterHistoryAndConstantValues)
{
    const double now = 45000.5;
    {
        // 27 minutes held of a 60-minute window: the share of the window, no sigma, figures over all.
        ScreenMemory m = tenSecondSamples(162, now, [](int k) { return 20.0 + k * 0.01; });
        m.setFirstLiveTime(m.liveTime(0, 1));
        const Labels l = Live(m, 0, -60, 10, now, 0.2);
        EXPECT_EQ(l.sd, QStringLiteral("45 % of samples"));
        EXPECT_TRUE(l.sdNarrow);
        EXPECT_EQ(l.sigma, QStringLiteral("No sigma"));
        EXPECT_EQ(l.max, QStringLiteral("21.61"));
        EXPECT_EQ(l.min, QStringLiteral("20.00"));
    }
    {
        const ScreenMemory m = tenSecondSamples(720, now, [](int) { return 25.0; });
        const Labels l = Live(m, 0, -60, 10, now, 0.2);
        EXPECT_EQ(l.sd, QStringLiteral("0.00000"));
        EXPECT_EQ(l.sigma, QStringLiteral("No sigma"));
    }
    {
        // Nothing held, or nothing inside the window: no figures, no division.
        ScreenMemory empty;
        EXPECT_EQ(Live(empty, 0, -60, 10, now, 0.2).mean, QString());
        const ScreenMemory old = tenSecondSamples(720, now - 1.0, [](int) { return 25.0; });
        const Labels l = Live(old, 0, -60, 10, now, 0.2);
        EXPECT_EQ(l.mean, QString());
        EXPECT_EQ(l.sigma, QStringLiteral("No sigma"));
    }
}

TEST(TuneStats, PickedFigures)
{
    const std::vector<double> three{1, 2, 3};
    const Labels l = Picked(three, 0.5);
    EXPECT_EQ(l.mean, QStringLiteral("2.00"));
    EXPECT_EQ(l.sd, QStringLiteral("1.00000"));
    EXPECT_EQ(l.sigma, QStringLiteral("0.50"));
    EXPECT_EQ(l.max, QStringLiteral("3"));
    EXPECT_EQ(l.min, QStringLiteral("1"));
    EXPECT_EQ(Picked(std::vector<double>{4, 4, 4}, 0.5).sigma, QStringLiteral("No sigma"));
    EXPECT_EQ(Picked({}, 0.5).mean, QString());

    // More samples than a pick may take.
    class Ramp : public LiveSampleSource {
    public:
        int liveCount(int) const override { return 50000; }
        double liveValue(int, int index) const override { return index; }
        double liveTime(int, int index) const override { return 45000 + index / 86400.0; }
        double firstLiveTime() const override { return 45000; }
    } m;
    const auto values = PickedFromMemory(m, 0, PickedSet{1, 50000, 10});
    ASSERT_EQ(values.size(), size_t(MaxPicked));
    EXPECT_EQ(values.front(), 1.0);
    EXPECT_EQ(PickedFromMemory(m, 0, PickedSet{49999, 60000, 10}).size(), 2u); // beyond what is held
}
