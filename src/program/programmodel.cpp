#include "program/programmodel.h"
#include "link/memorymap.h"

#include "link/commands.h"
#include "link/conversions.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace kv {

bool ProgramModel::anyHoldOrStandby() const
{
    for (int i = 0; i < SegmentCount && i < MaxProgramSegments; ++i)
        if (HoldForControl[size_t(i)] || GoToStandby[size_t(i)])
            return true;
    return false;
}

QString TwoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

std::vector<int> ProfileWalk(int S, int F, int T, int segmentCount)
{
    std::vector<int> out;
    const int L = std::min(segmentCount, MaxProgramSegments) - 1;
    if (L < 0)
        return out;
    int first = std::min(S, T);
    int last = (F < T || (F > T && S > F)) ? L : F;
    if (F < T)
        first = 0;
    last = std::min(last, L);
    for (int i = std::max(first, 0); i <= last; ++i) {
        if (F < T && F < i && i < T) {
            if (F < S && S < T && i < S)
                i = S;
            else if (S > F && S <= i)
                ; // keep
            else if (S < F || S > T)
                i = T;
        } else if (S > F && i == F + 1) {
            i = S;
        }
        if (i > L)
            break;
        out.push_back(i);
    }
    return out;
}

int ModeCodeOf(const QString &controlMode, bool tempOnlyCounts)
{
    if (controlMode == RhCascadeName)
        return 4;
    if (controlMode == TwoTempName)
        return 5;
    if (controlMode == DryerName)
        return 6;
    if (controlMode == SlowDamperName)
        return 7;
    if (tempOnlyCounts && controlMode == TempOnlyName)
        return 8;
    return 0;
}

QString RestoreModeCommand(const QString &rememberedMode)
{
    switch (ModeCodeOf(rememberedMode, false)) {
    case 4: return cmd::SwitchControlMode(cmd::ControlModeId::RhCascade);
    case 5: return cmd::SwitchControlMode(cmd::ControlModeId::TwoTemperature);
    case 6: return cmd::SwitchControlMode(cmd::ControlModeId::Dryer);
    case 7: return cmd::SwitchControlMode(cmd::ControlModeId::SlowDamper);
    default: return {};
    }
}

std::optional<QString> ControlModeFromReply(const QString &reply)
{
    if (reply == QLatin1String("RC"))
        return RhCascadeName;
    if (reply == QLatin1String("TT"))
        return TwoTempName;
    if (reply == QLatin1String("DY"))
        return DryerName;
    if (reply == QLatin1String("SD"))
        return SlowDamperName;
    if (reply == QLatin1String("TO"))
        return TempOnlyName;
    return std::nullopt;
}

QString ComputeSegmentModes(ProgramModel &m, const QString &controlMode)
{
    QString caption = QStringLiteral("Rh sp");
    const int base = ModeCodeOf(controlMode, false);
    if (base == 5)
        caption = QStringLiteral("Wat sp");
    const int S = m.Start, F = m.From, T = m.To;
    const int count = std::min(m.SegmentCount, MaxProgramSegments);
    const int first = F <= T ? S : std::min(S, T);
    int mode = base;
    auto step = [&](int i) {
        if (i < 0 || i >= count)
            return;
        const int nibble = m.ProgramChange[size_t(i)] & 0x0F;
        if (nibble != 0)
            mode = nibble;
        m.SegmentMode[size_t(i)] = mode;
    };
    for (int i = first; i < count; ++i)
        step(i);
    if (F < T)
        for (int i = 0; i < S; ++i)
            step(i);
    return caption;
}

QString Ch2Caption(int segmentMode)
{
    if (segmentMode == 5)
        return QStringLiteral("Wat sp");
    return segmentMode != 0 ? QStringLiteral("Rh sp") : QStringLiteral("Ch2 sp");
}

QString ProgramChangeText(quint8 programChange)
{
    switch (programChange & 0x0F) {
    case 0: return QStringLiteral("No Change");
    case 4: return QStringLiteral("To Rh Cascade");
    case 5: return QStringLiteral("To Two Temp");
    case 6: return QStringLiteral("To Dryer");
    case 7: return QStringLiteral("To Slow Damper");
    case 8: return QStringLiteral("To Temp Only");
    default: return {};
    }
}

std::optional<quint8> ReadProgramChange(const QString &twoChars)
{
    if (twoChars.size() != 2 || !twoChars[0].isDigit() || !twoChars[1].isDigit() || twoChars[0].unicode() > 127 ||
        twoChars[1].unicode() > 127)
        return std::nullopt;
    return static_cast<quint8>(((twoChars[0].unicode() - '0') << 4) | (twoChars[1].unicode() - '0'));
}

namespace {

std::optional<int> segDigits(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    return text.toInt();
}

bool isSegmentRecord(const QString &v)
{
    return v.size() == 28 && v[2] == QLatin1Char(',') && v[9] == QLatin1Char(',') && v[16] == QLatin1Char(',') &&
           v[25] == QLatin1Char(',');
}

} // namespace

std::optional<SegmentBoxes> SegmentBoxesOf(const QString &value)
{
    if (!isSegmentRecord(value))
        return std::nullopt;
    SegmentBoxes b;
    b.hours = value.mid(17, 2);
    b.minutes = value.mid(20, 2);
    b.seconds = value.mid(23, 2);
    b.ch2 = value.mid(10, 6);
    b.air = value[3] == QLatin1Char('-') ? value.mid(3, 6) : value.mid(4, 5);
    b.programChange = ReadProgramChange(value.right(2));
    return b;
}

SegmentValues SegmentValuesOf(const QString &value)
{
    SegmentValues out;
    const qsizetype c1 = value.indexOf(QLatin1Char(','));
    if (c1 >= 0) {
        const qsizetype c2 = value.indexOf(QLatin1Char(','), c1 + 1);
        if (c2 >= 0) {
            if (auto a = NumericValue(value.mid(c1 + 1, c2 - c1 - 1).trimmed()))
                out.air = float(*a);
            const qsizetype c3 = value.indexOf(QLatin1Char(','), c2 + 1);
            if (c3 >= 0)
                if (auto c = NumericValue(value.mid(c2 + 1, c3 - c2 - 1).trimmed()))
                    out.ch2 = float(*c);
        }
    }
    const auto h = segDigits(value.mid(17, 2)), m = segDigits(value.mid(20, 2)), s = segDigits(value.mid(23, 2));
    if (value.size() >= 25 && h && m && s)
        out.duration = float(*h * 3600 + *m * 60 + *s);
    if (value.size() >= 2)
        out.programChange = ReadProgramChange(value.right(2));
    return out;
}

SplitTime SplitDuration(float seconds)
{
    SplitTime t;
    const double s = std::max(0.0, double(seconds));
    t.hours = int(s / 3600.0);
    const double rest = s - t.hours * 3600.0;
    t.minutes = int(rest / 60.0);
    t.seconds = int(std::lround(rest - t.minutes * 60.0));
    return t;
}

QString DurationText(float seconds)
{
    const SplitTime t = SplitDuration(seconds);
    return TwoDigits(t.hours) + QLatin1Char(':') + TwoDigits(t.minutes) + QLatin1Char(':') + TwoDigits(t.seconds);
}

QString SegmentWriteCommand(int segment, double air, double ch2, int hours, int minutes, int seconds,
                            quint8 programChange)
{
    cmd::Segment s;
    s.number = segment;
    s.airSetPoint = air;
    s.ch2SetPoint = ch2;
    s.hours = hours;
    s.minutes = minutes;
    s.seconds = seconds;
    s.programChange = programChange;
    return cmd::WriteSegment(s);
}

QString SegmentWriteCommand(int segment, const QString &air, const QString &ch2, const QString &hours,
                            const QString &minutes, const QString &seconds, quint8 programChange)
{
    const auto a = NumericValue(air), c = NumericValue(ch2);
    const auto h = NumericValue(hours), m = NumericValue(minutes), s = NumericValue(seconds);
    if (!a || !c || !h || !m || !s)
        return {};
    return SegmentWriteCommand(segment, *a, *c, int(std::lround(*h)), int(std::lround(*m)), int(std::lround(*s)),
                               programChange);
}

quint8 WithOutputs(quint8 v, bool out1, bool out2, bool out3)
{
    int r = v & 0x0F;
    if (out1)
        r += 0x10;
    if (out2)
        r += 0x20;
    if (out3)
        r += 0x40;
    return quint8(r);
}

quint8 WithModeOption(quint8 v, int option)
{
    int r = v & 0xF0;
    if (option >= 1 && option <= 5)
        r += option + 3;
    return quint8(r);
}

int ModeOptionOf(quint8 v)
{
    const int nibble = v & 0x0F;
    return nibble >= 4 && nibble <= 8 ? nibble - 3 : 0;
}

QString ProgramChangeCaption(quint8 v)
{
    return mem::encodeHexByte(v);
}

namespace {

// Duration boxes take whole numbers without a sign.
std::optional<double> durationNumber(const QString &text)
{
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+')))
        return std::nullopt;
    return NumericValue(t);
}

} // namespace

QString ClampHoursText(const QString &text, bool *notice)
{
    if (notice)
        *notice = false;
    if (text.isEmpty())
        return text;
    const auto v = durationNumber(text);
    if (!v)
        return {};
    if (std::lround(*v) > MaxSegmentHours) {
        if (notice)
            *notice = true;
        return QString::number(MaxSegmentHours);
    }
    return text;
}

QString ClampMinSecText(const QString &text)
{
    if (text.isEmpty())
        return text;
    const auto v = durationNumber(text);
    if (!v)
        return {};
    return *v >= 60 ? QStringLiteral("59") : text;
}

QString FinishDurationText(const QString &text, bool minutesOrSeconds)
{
    const auto v = durationNumber(text);
    if (!v)
        return QStringLiteral("00");
    long n = std::lround(*v);
    if (minutesOrSeconds && *v >= 60)
        n = 59;
    n = std::clamp<long>(n, 0, MaxSegmentHours);
    return TwoDigits(int(n));
}

QString FinishSetPointText(const QString &text)
{
    const auto v = NumericValue(text);
    if (!v)
        return {};
    const double r = std::round(*v);
    if (r < -32768 || r > 32767)
        return {};
    return FormatDecimal(*v, 1, 2);
}

bool WithinTolerance(float value, float setPoint, float tolerance)
{
    const float lo = setPoint - tolerance;
    const float hi = setPoint + tolerance;
    return lo < value && value < hi;
}

QString HoldNoteText(bool release, bool ch2, float value, float setPoint, float tolerance, int segment)
{
    const QString c = ch2 ? QStringLiteral("Ch2") : QStringLiteral("Air");
    const QChar cr(u'\r');
    QString t = release ? QStringLiteral("Control tolerance acheived: ") : QStringLiteral("Hold For Control: ") + c;
    t += cr + c + QStringLiteral(" Value: ") + FormatDecimal(value, 1, 2);
    t += cr + c + QStringLiteral(" Set Point: ") + FormatDecimal(setPoint, 1, 2);
    t += cr + QStringLiteral("Control Tolerance: ") + FormatDecimal(tolerance, 1, 2);
    t += cr + QStringLiteral("Segment ") + QString::number(segment);
    return t;
}

std::optional<int> TimeTextSeconds(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2}):(\\d{1,2}):(\\d{1,2})$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const int h = m.captured(1).toInt(), mi = m.captured(2).toInt(), s = m.captured(3).toInt();
    if (mi > 59 || s > 59)
        return std::nullopt;
    return h * 3600 + mi * 60 + s;
}

QString PathEntry(const QString &head, const QString &path, int maxPath)
{
    if (path.size() > maxPath)
        return head + QLatin1Char('~') + path.right(maxPath - 1);
    return head + path;
}

} // namespace kv
