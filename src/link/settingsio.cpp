#include "settingsio.h"
#include "wholefile.h"
#include "cipher.h"

#include "datetime.h"
#include "paths.h"
#include "sealedsecret.h"
#include "settingsstore.h"
#include "unitsettings.h"

#include <QFile>
#include <QLocale>
#include <cmath>
#include <functional>
#include <limits>

namespace kv {

QString MailPasswordFromSetting(const SettingsStore &store, const QString &stored)
{
    if (IsSealedSecret(stored))
        return OpenSecret(stored, dataPath()).value_or(QString());
    // Written by an earlier version, or typed into the file by hand; sealed at the next save.
    return DecryptText(Keystream(Keystream::seedFromSettings(store)), stored);
}

namespace {

constexpr quint32 DefaultDarkColor = 0xE0E0DE;
constexpr quint32 DefaultLightColor = 0xEFEFF2;
constexpr quint32 MaxColor = 0xFFFFFF;

std::optional<qint64> parseWhole(const QString &text, qint64 lo, qint64 hi)
{
    const auto v = SettingsStore::parseNumber(text);
    if (!v || *v < double(lo) - 0.5 || *v > double(hi) + 0.5)
        return std::nullopt;
    return qBound(lo, static_cast<qint64>(std::llround(*v)), hi);
}

std::optional<quint32> parseColor(const QString &text)
{
    const auto v = parseWhole(text, 0, MaxColor);
    if (!v)
        return std::nullopt;
    return static_cast<quint32>(*v);
}

std::optional<int> parseInt(const QString &text)
{
    const auto v = parseWhole(text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    if (!v)
        return std::nullopt;
    return static_cast<int>(*v);
}

QString quoted(const QString &text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

QString notConverted(const QString &where, const QString &text, const char *form)
{
    if (text.trimmed().isEmpty())
        return where + QStringLiteral(" is missing");
    return QStringLiteral("%1 holds %2, which is not %3").arg(where, quoted(text), QLatin1String(form));
}

// Stage one of the store is all or nothing: the first key that fails ends it.
class StageOneReader {
public:
    explicit StageOneReader(const SettingsStore &store) : m_store(store) {}

    bool number(const QString &key, double &out) { return take(key, SettingsStore::parseNumber(m_store.get(key)), out, "a number"); }
    bool flag(const QString &key, bool &out) { return take(key, SettingsStore::parseFlag(m_store.get(key)), out, "True or False"); }
    bool colour(const QString &key, quint32 &out) { return take(key, parseColor(m_store.get(key)), out, "a colour number"); }
    bool whole(const QString &key, int &out) { return take(key, parseInt(m_store.get(key)), out, "a whole number"); }
    // Text keys always succeed; a missing one reads as empty text.
    void text(const QString &key, QString &out) { out = m_store.get(key); }

    QString problem() const { return m_problem; }

private:
    template <class T>
    bool take(const QString &key, const std::optional<T> &v, T &out, const char *form)
    {
        if (!v) {
            m_problem = notConverted(QStringLiteral("The setting ") + quoted(key), m_store.get(key), form);
            return false;
        }
        out = *v;
        return true;
    }

    const SettingsStore &m_store;
    QString m_problem;
};

} // namespace

SettingsIO::SettingsIO(SettingsStore &store, ProgramState &state, MainWindowSettings &main,
                       UnitSettingsSaver *unitSaver)
    : m_store(store), m_state(state), m_main(main), m_unitSaver(unitSaver)
{
}

double SettingsIO::sanitizeSampleTime(double seconds)
{
    const double whole = std::round(seconds);
    if (!std::isfinite(whole) || whole < 2 || whole > 600)
        return 10;
    return whole;
}

QString SettingsIO::dateTimeText(double dateSerial) { return formatDateSerial(dateSerial); }

std::optional<double> SettingsIO::parseDateTime(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    if (const auto n = SettingsStore::parseNumber(t))
        return n;
    for (const QLocale &loc : {QLocale::system(), QLocale()}) {
        for (const auto fmt : {QLocale::ShortFormat, QLocale::LongFormat}) {
            const QDateTime dt = loc.toDateTime(t, fmt);
            if (dt.isValid())
                return toDateSerial(dt);
            const QDate d = loc.toDate(t, fmt);
            if (d.isValid())
                return toDateSerial(QDateTime(d, QTime(0, 0)));
            const QTime tm = loc.toTime(t, fmt);
            if (tm.isValid())
                return tm.msecsSinceStartOfDay() / 86400000.0;
        }
    }
    return std::nullopt;
}

void SettingsIO::ApplyDefaults()
{
    GraphScale &g = m_state.scale;
    g.SampleTime = 10;
    g.TimeLine = 20.0 / 60.0;
    g.TimeDivision = 1.0 / 60.0;
    g.TempUpper = 80;
    g.TempLower = 10;
    g.MinorDiv = 1;
    g.RHUpper = 100;
    g.RHLower = 0;
    m_state.link.CommPort = QStringLiteral("0");
    m_main.PromptOn = false;
    g.DarkColor = DefaultDarkColor;
    g.LightColor = DefaultLightColor;
    m_main.iFontSize = DefaultFontSize;
}

SettingsLoadResult SettingsIO::LoadSettings(const QString &FileName)
{
    return FileName.isEmpty() ? loadFromStore() : loadFromFile(FileName);
}

SettingsLoadResult SettingsIO::loadFromStore()
{
    GraphScale &g = m_state.scale;
    EmailSettings &e = m_state.email;
    MenuMarks &m = m_main.marks;
    StageOneReader r(m_store);

    const bool stageOne = [&] {
        if (!(r.number("sample", g.SampleTime) && r.number("timeline", g.TimeLine)
              && r.number("division", g.TimeDivision) && r.number("upper", g.TempUpper)
              && r.number("lower", g.TempLower) && r.number("minor", g.MinorDiv)
              && r.number("rhupper", g.RHUpper) && r.number("rhlower", g.RHLower)))
            return false;
        g.SampleTime = sanitizeSampleTime(g.SampleTime);
        r.text(QStringLiteral("port"), m_state.link.CommPort);
        if (!(r.colour("dark", g.DarkColor) && r.colour("light", g.LightColor)))
            return false;
        if (!(r.flag("getswitch", m.cmdPoll) && r.flag("getaux", m.cmdPollx) && r.flag("getdry", m.cmdPollDry)
              && r.flag("thick", m.cmdThick) && r.flag("largear", m.cmdLargeAR)
              && r.flag("chkFahrenheit", m.cmdFahrenheit) && r.flag("chkCelsius", m.cmdCelsius)))
            return false;
        for (int i = 0; i < 5; ++i)
            r.text(QStringLiteral("ToAddress%1").arg(i + 1), e.ToAddress[size_t(i)]);
        for (int i = 0; i < 5; ++i)
            r.text(QStringLiteral("ToName%1").arg(i + 1), e.ToName[size_t(i)]);
        for (int i = 0; i < 5; ++i)
            if (!r.flag(QStringLiteral("EmailFlg%1").arg(i + 1), e.EmailFlg[size_t(i)]))
                return false;
        for (int i = 0; i < 5; ++i)
            if (!r.flag(QStringLiteral("AlmEmailFlg%1").arg(i + 1), e.AlmEmailFlg[size_t(i)]))
                return false;
        r.text(QStringLiteral("FromName"), e.FromName);
        r.text(QStringLiteral("FromAddress"), e.FromAddress);
        r.text(QStringLiteral("ServerName"), e.ServerName);
        r.text(QStringLiteral("SMTPUsername"), e.SMTPUsername);
        r.text(QStringLiteral("SMTPPassword"), e.SMTPPassword);
        e.SMTPPassword = MailPasswordFromSetting(m_store, e.SMTPPassword);
        return r.whole("MaxEmailCount", e.MaxEmailCount) && r.number("AlarmEmailFrequency", e.AlarmEmailFrequency);
    }();
    if (!stageOne) {
        ApplyDefaults();
        return {true, r.problem()};
    }

    loadStageTwo();
    m_main.PrevPath = m_store.get(QStringLiteral("PrevPath"));
    return {};
}

// Each key on its own: one that is missing or unreadable leaves its value as it was and
// keeps none of the others from being read.
void SettingsIO::loadStageTwo()
{
    auto number = [this](const char *key) { return m_store.getNumber(QLatin1String(key)); };
    auto flag = [this](const char *key, bool &out) {
        if (const auto v = m_store.getFlag(QLatin1String(key)))
            out = *v;
    };

    if (const auto v = number("iFormHeight"))
        m_main.FormHeight = *v;

    WindowPlacement &p = m_main.placement;
    const auto state = parseWhole(m_store.get(QStringLiteral("WindowState")), 0, 2);
    p.WindowState = state ? static_cast<int>(*state) : 0;
    if (p.WindowState != 2) {
        if (auto top = number("Form1Top")) {
            if (*top < 0 || (m_main.ScreenHeight > 0 && *top > m_main.ScreenHeight))
                *top = 0;
            p.Top = top;
        }
        if (auto left = number("Form1Left"))
            p.Left = qMax(0.0, *left);
        if (const auto w = number("Form1Width"))
            p.Width = w;
        if (const auto h = number("Form1Height"))
            p.Height = h;
    }

    flag("frmCLState", m_main.CmdLineShown);
    if (m_main.CmdLineShown) {
        if (const auto v = number("frmCLtop"))
            m_main.CmdLineTop = v;
        if (const auto v = number("frmCLleft"))
            m_main.CmdLineLeft = v;
    }

    flag("SegNotes", m_main.SegNotes);
    flag("FindAllTaviks", m_main.FindAllTaviks);

    if (const auto v = number("DefaultFontSize"))
        m_main.iFontSize = *v == 0 ? DefaultFontSize : *v;

    if (const auto v = parseDateTime(m_store.get(QStringLiteral("PasswordExpiration"))))
        m_state.user.PasswordExpiration = *v;
    flag("SpikeFilter", m_main.SpikeFilter);
    flag("FileEncryption", m_main.FileEncryption);
    flag("FwspAlm", m_main.FwspAlm);
    flag("VantrelReadOnly", m_state.link.ReadOnlyMode);
}

SettingsLoadResult SettingsIO::loadFromFile(const QString &fileName)
{
    GraphScale &g = m_state.scale;
    MenuMarks &m = m_main.marks;
    auto number = [](double &out) {
        return [&out](const QString &t) {
            const auto v = SettingsStore::parseNumber(t);
            if (v)
                out = *v;
            return v.has_value();
        };
    };
    auto flag = [](bool &out) {
        return [&out](const QString &t) {
            const auto v = SettingsStore::parseFlag(t);
            if (v)
                out = *v;
            return v.has_value();
        };
    };
    auto colour = [](quint32 &out) {
        return [&out](const QString &t) {
            const auto v = parseColor(t);
            if (v)
                out = *v;
            return v.has_value();
        };
    };
    struct Line {
        const char *form;
        std::function<bool(const QString &)> take;
    };
    const Line lines[GraphFileLines] = {
        {"a number", number(g.SampleTime)},
        {"a number", number(g.TimeLine)},
        {"a number", number(g.TimeDivision)},
        {"a number", number(g.TempUpper)},
        {"a number", number(g.TempLower)},
        {"a number", number(g.MinorDiv)},
        {"a number", number(g.RHUpper)},
        {"a number", number(g.RHLower)},
        {"a port", [this](const QString &t) { m_state.link.CommPort = t; return true; }},
        {"True or False", flag(m_main.PromptOn)},
        {"a colour number", colour(g.DarkColor)},
        {"a colour number", colour(g.LightColor)},
        {"True or False", flag(m.cmdPoll)},
        {"True or False", flag(m.cmdPollx)},
        {"True or False", flag(m.cmdPollDry)},
        {"True or False", flag(m.cmdThick)},
        {"True or False", flag(m.cmdLargeAR)},
        {"True or False", flag(m.cmdCelsius)},
        {"True or False", flag(m.cmdFahrenheit)},
    };

    auto fail = [this](const QString &problem) {
        ApplyDefaults();
        return SettingsLoadResult{true, problem};
    };

    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot open %1: %2").arg(fileName, f.errorString()));
    for (int i = 0; i < GraphFileLines; ++i) {
        if (f.atEnd())
            return fail(QStringLiteral("%1 ends after line %2 of %3").arg(fileName).arg(i).arg(GraphFileLines));
        // A line longer than any value is cut; what is left of it fails on the next line.
        QByteArray raw = f.readLine(4096);
        while (raw.endsWith('\n') || raw.endsWith('\r'))
            raw.chop(1);
        const QString text = QString::fromLatin1(raw);
        if (!lines[i].take(text))
            return fail(notConverted(QStringLiteral("Line %1 of %2").arg(i + 1).arg(fileName), text, lines[i].form));
        if (i == 0)
            g.SampleTime = sanitizeSampleTime(g.SampleTime);
    }
    f.close();
    m_main.PrevPath = m_store.get(QStringLiteral("PrevPath"));
    return {};
}

QByteArray SettingsIO::graphSettingsText() const
{
    const GraphScale &g = m_state.scale;
    const MenuMarks &m = m_main.marks;
    const QString values[GraphFileLines] = {
        SettingsStore::numberText(g.SampleTime),
        SettingsStore::numberText(g.TimeLine),
        SettingsStore::numberText(g.TimeDivision),
        SettingsStore::numberText(g.TempUpper),
        SettingsStore::numberText(g.TempLower),
        SettingsStore::numberText(g.MinorDiv),
        SettingsStore::numberText(g.RHUpper),
        SettingsStore::numberText(g.RHLower),
        m_state.link.CommPort,
        SettingsStore::flagText(m_main.PromptOn),
        QString::number(g.DarkColor),
        QString::number(g.LightColor),
        SettingsStore::flagText(m.cmdPoll),
        SettingsStore::flagText(m.cmdPollx),
        SettingsStore::flagText(m.cmdPollDry),
        SettingsStore::flagText(m.cmdThick),
        SettingsStore::flagText(m.cmdLargeAR),
        SettingsStore::flagText(m.cmdCelsius),
        SettingsStore::flagText(m.cmdFahrenheit),
    };
    QByteArray text;
    for (const QString &v : values)
        text += v.toLatin1() + "\r\n";
    return text + "\r\n";
}

bool SettingsIO::SaveSettings(const QString &FileName, QString *error)
{
    if (m_unitSaver)
        m_unitSaver->SaveUnitSettings();
    return FileName.isEmpty() ? saveToStore(error) : saveToFile(FileName, error);
}

bool SettingsIO::saveToStore(QString *error)
{
    SettingsStore &s = m_store;
    const GraphScale &g = m_state.scale;
    const EmailSettings &e = m_state.email;
    const MenuMarks &m = m_main.marks;

    s.saveNumber(QStringLiteral("sample"), g.SampleTime);
    s.saveNumber(QStringLiteral("timeline"), g.TimeLine);
    s.saveNumber(QStringLiteral("division"), g.TimeDivision);
    s.saveNumber(QStringLiteral("upper"), g.TempUpper);
    s.saveNumber(QStringLiteral("lower"), g.TempLower);
    s.saveNumber(QStringLiteral("minor"), g.MinorDiv);
    s.saveNumber(QStringLiteral("rhupper"), g.RHUpper);
    s.saveNumber(QStringLiteral("rhlower"), g.RHLower);
    s.save(QStringLiteral("port"), m_state.link.CommPort);
    s.saveFlag(QStringLiteral("prompt"), m_main.PromptOn);
    s.saveWhole(QStringLiteral("dark"), g.DarkColor);
    s.saveWhole(QStringLiteral("light"), g.LightColor);

    s.saveFlag(QStringLiteral("getswitch"), m.cmdPoll);
    s.saveFlag(QStringLiteral("getaux"), m.cmdPollx);
    s.saveFlag(QStringLiteral("getdry"), m.cmdPollDry);
    s.saveFlag(QStringLiteral("thick"), m.cmdThick);
    s.saveFlag(QStringLiteral("largear"), m.cmdLargeAR);
    s.saveFlag(QStringLiteral("ChkCelsius"), m.cmdCelsius);
    s.saveFlag(QStringLiteral("ChkFahrenheit"), m.cmdFahrenheit);

    for (int i = 0; i < 5; ++i)
        s.save(QStringLiteral("ToAddress%1").arg(i + 1), e.ToAddress[size_t(i)]);
    for (int i = 0; i < 5; ++i)
        s.save(QStringLiteral("ToName%1").arg(i + 1), e.ToName[size_t(i)]);
    for (int i = 0; i < 5; ++i)
        s.saveFlag(QStringLiteral("EmailFlg%1").arg(i + 1), e.EmailFlg[size_t(i)]);
    for (int i = 0; i < 5; ++i)
        s.saveFlag(QStringLiteral("AlmEmailFlg%1").arg(i + 1), e.AlmEmailFlg[size_t(i)]);
    s.save(QStringLiteral("FromName"), e.FromName);
    s.save(QStringLiteral("FromAddress"), e.FromAddress);
    s.save(QStringLiteral("ServerName"), e.ServerName);
    s.save(QStringLiteral("SMTPUsername"), e.SMTPUsername);
    // The mail server needs the password back as typed, so it is kept sealed, never plain. With
    // no key to be had the stored value stays as it was rather than holding the plain text.
    // An unchanged password keeps its sealed text, so saving what was read changes nothing.
    const QString current = s.get(QStringLiteral("SMTPPassword"));
    if (!(IsSealedSecret(current) && OpenSecret(current, dataPath()) == e.SMTPPassword))
        if (const auto sealed = SealSecret(e.SMTPPassword, dataPath()))
            s.save(QStringLiteral("SMTPPassword"), *sealed);
    s.saveWhole(QStringLiteral("MaxEmailCount"), e.MaxEmailCount);
    s.saveNumber(QStringLiteral("AlarmEmailFrequency"), e.AlarmEmailFrequency);

    const WindowPlacement &p = m_main.placement;
    s.saveNumber(QStringLiteral("iFormHeight"), m_main.FormHeight);
    s.saveWhole(QStringLiteral("WindowState"), p.WindowState);
    // A minimised or maximised window keeps the place saved while it was normal.
    if (p.WindowState == 0) {
        const std::pair<const char *, const std::optional<double> &> place[] = {
            {"Form1Top", p.Top}, {"Form1Left", p.Left}, {"Form1Width", p.Width}, {"Form1Height", p.Height}};
        for (const auto &[key, v] : place)
            if (v)
                s.saveNumber(QLatin1String(key), *v);
    }

    s.saveFlag(QStringLiteral("frmCLState"), m_main.CmdLineShown);
    if (m_main.CmdLineTop)
        s.saveNumber(QStringLiteral("frmCLtop"), *m_main.CmdLineTop);
    if (m_main.CmdLineLeft)
        s.saveNumber(QStringLiteral("frmCLleft"), *m_main.CmdLineLeft);

    s.save(QStringLiteral("PasswordExpiration"), dateTimeText(m_state.user.PasswordExpiration));
    s.saveFlag(QStringLiteral("SpikeFilter"), m_main.SpikeFilter);

    return savePrevPath(error);
}

bool SettingsIO::saveToFile(const QString &fileName, QString *error)
{
    // Written beside and renamed over, so a failed save leaves the old file whole.
    QString reason;
    if (!WriteWholeFile(fileName, graphSettingsText(), &reason)) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(fileName, reason);
        return false;
    }
    return savePrevPath(error);
}

bool SettingsIO::savePrevPath(QString *error)
{
    m_store.save(QStringLiteral("PrevPath"), m_main.PrevPath);
    // The store holds the mail password, which the mail server needs back as typed: the file is
    // the owner's alone. Made so before the first write; rewrites keep the permissions.
    const QString path = m_store.filePath();
    if (!QFile::exists(path)) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
            f.close();
    }
    if (!m_store.flush()) {
        if (error)
            *error = QStringLiteral("Cannot write the settings file %1.").arg(m_store.filePath());
        return false;
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

void SettingsIO::DeleteAllSettings()
{
    m_store.deleteSection(QStringLiteral("General"));
    m_store.flush();
}

} // namespace kv
