#include "link/settingsio.h"
#include "link/settingkeys.h"
#include "platform/boundedfile.h"
#include "platform/wholefile.h"
#include "link/cipher.h"

#include "platform/datetime.h"
#include "platform/paths.h"
#include "link/sealedsecret.h"
#include "platform/settingsstore.h"
#include "link/unitsettings.h"

#include <QFile>
#include <QLocale>
#include <cmath>
#include <algorithm>
#include <limits>
#include <variant>
#include <vector>

namespace kv {

QString MailPasswordFromSetting(const SettingsStore &store, const QString &stored)
{
    if (IsSealedSecret(stored))
        return OpenSecret(stored, dataPath()).value_or(QString());
    // Written by an earlier version, or typed into the file by hand; sealed at the next save.
    return DecryptText(Keystream(Keystream::seedFromSettings(store)), stored);
}

namespace {

// A line of a graph-settings file longer than any value is cut here.
constexpr qsizetype MaxGraphLineBytes = 4095;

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

// What one kept setting points at; its type decides how the value is written and parsed.
struct SecretText {
    QString *text;
};
using SettingTarget = std::variant<double *, quint32 *, int *, bool *, QString *, SecretText>;

// Writes and parses each kind of value in one place, for the store and the graph-settings file alike.
struct SettingForm {
    const QString &text;
    // False when the text does not convert; the target keeps its value.
    bool operator()(double *v) const { return take(SettingsStore::parseNumber(text), v); }
    bool operator()(quint32 *v) const { return take(parseColor(text), v); }
    bool operator()(int *v) const { return take(parseInt(text), v); }
    bool operator()(bool *v) const { return take(SettingsStore::parseFlag(text), v); }
    bool operator()(QString *v) const { *v = text; return true; }
    bool operator()(SecretText v) const { *v.text = text; return true; }

    template <class T>
    static bool take(const std::optional<T> &read, T *out)
    {
        if (read)
            *out = *read;
        return read.has_value();
    }
};

const char *formName(const SettingTarget &t)
{
    static const char *const names[] = {"a number", "a colour number", "a whole number", "True or False", "text", "text"};
    return names[t.index()];
}

QString textOf(const SettingTarget &t)
{
    return std::visit(
        [](auto v) -> QString {
            using V = decltype(v);
            if constexpr (std::is_same_v<V, double *>)
                return SettingsStore::numberText(*v);
            else if constexpr (std::is_same_v<V, bool *>)
                return SettingsStore::flagText(*v);
            else if constexpr (std::is_same_v<V, QString *>)
                return *v;
            else if constexpr (std::is_same_v<V, SecretText>)
                return *v.text;
            else
                return QString::number(*v);
        },
        t);
}

// The settings kept both in the store and, for the graph, in the graph-settings file: in the
// order the store's first stage reads them, each with its line in the file (0: not in the file).
struct KeptSetting {
    QString key;
    int fileLine;
    bool readByStore; // "prompt" is saved here but read by the start-up itself
    SettingTarget target;
};

std::vector<KeptSetting> keptSettings(ProgramState &state, LinkState &link, GraphScale &g, MainWindowSettings &main)
{
    MenuMarks &m = main.marks;
    EmailSettings &e = state.email;
    std::vector<KeptSetting> t = {
        {QStringLiteral("sample"), 1, true, &g.SampleTime},
        {QStringLiteral("timeline"), 2, true, &g.TimeLine},
        {QStringLiteral("division"), 3, true, &g.TimeDivision},
        {QStringLiteral("upper"), 4, true, &g.TempUpper},
        {QStringLiteral("lower"), 5, true, &g.TempLower},
        {QStringLiteral("minor"), 6, true, &g.MinorDiv},
        {QStringLiteral("rhupper"), 7, true, &g.RHUpper},
        {QStringLiteral("rhlower"), 8, true, &g.RHLower},
        {QStringLiteral("port"), 9, true, &link.CommPort},
        {settingkey::prompt, 10, false, &main.PromptOn},
        {QStringLiteral("dark"), 11, true, &g.DarkColor},
        {QStringLiteral("light"), 12, true, &g.LightColor},
        {QStringLiteral("getswitch"), 13, true, &m.cmdPoll},
        {QStringLiteral("getaux"), 14, true, &m.cmdPollx},
        {QStringLiteral("getdry"), 15, true, &m.cmdPollDry},
        {QStringLiteral("thick"), 16, true, &m.cmdThick},
        {QStringLiteral("largear"), 17, true, &m.cmdLargeAR},
        // The store reads Fahrenheit first; the file holds Celsius first.
        {QStringLiteral("ChkFahrenheit"), 19, true, &m.cmdFahrenheit},
        {QStringLiteral("ChkCelsius"), 18, true, &m.cmdCelsius},
    };
    for (int i = 0; i < 5; ++i)
        t.push_back({QStringLiteral("ToAddress%1").arg(i + 1), 0, true, &e.ToAddress[size_t(i)]});
    for (int i = 0; i < 5; ++i)
        t.push_back({QStringLiteral("ToName%1").arg(i + 1), 0, true, &e.ToName[size_t(i)]});
    for (int i = 0; i < 5; ++i)
        t.push_back({QStringLiteral("EmailFlg%1").arg(i + 1), 0, true, &e.EmailFlg[size_t(i)]});
    for (int i = 0; i < 5; ++i)
        t.push_back({QStringLiteral("AlmEmailFlg%1").arg(i + 1), 0, true, &e.AlmEmailFlg[size_t(i)]});
    const KeptSetting mail[] = {
        {QStringLiteral("FromName"), 0, true, &e.FromName},
        {QStringLiteral("FromAddress"), 0, true, &e.FromAddress},
        {QStringLiteral("ServerName"), 0, true, &e.ServerName},
        {QStringLiteral("SMTPUsername"), 0, true, &e.SMTPUsername},
        {QStringLiteral("SMTPPassword"), 0, true, SecretText{&e.SMTPPassword}},
        {QStringLiteral("MaxEmailCount"), 0, true, &e.MaxEmailCount},
        {QStringLiteral("AlarmEmailFrequency"), 0, true, &e.AlarmEmailFrequency},
    };
    t.insert(t.end(), std::begin(mail), std::end(mail));
    return t;
}

// The graph-settings file's lines in line order.
std::vector<KeptSetting> fileLines(ProgramState &state, LinkState &link, GraphScale &scale, MainWindowSettings &main)
{
    std::vector<KeptSetting> lines;
    for (KeptSetting &s : keptSettings(state, link, scale, main))
        if (s.fileLine > 0)
            lines.push_back(std::move(s));
    std::sort(lines.begin(), lines.end(), [](const KeptSetting &a, const KeptSetting &b) { return a.fileLine < b.fileLine; });
    Q_ASSERT(lines.size() == size_t(SettingsIO::GraphFileLines) && lines.back().fileLine == SettingsIO::GraphFileLines);
    return lines;
}

} // namespace

SettingsIO::SettingsIO(SettingsStore &store, ProgramState &state, MainWindowSettings &main,
                       UnitSettingsSaver *unitSaver)
    : m_store(store), m_state(state), m_link(state.m_link), m_scale(state.m_scale), m_main(main), m_unitSaver(unitSaver)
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
    GraphScale &g = m_scale;
    g.SampleTime = 10;
    g.TimeLine = 20.0 / 60.0;
    g.TimeDivision = 1.0 / 60.0;
    g.TempUpper = 80;
    g.TempLower = 10;
    g.MinorDiv = 1;
    g.RHUpper = 100;
    g.RHLower = 0;
    m_link.CommPort = QStringLiteral("0");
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
    // Stage one is all or nothing: the first key that fails ends it.
    for (const KeptSetting &k : keptSettings(m_state, m_link, m_scale, m_main)) {
        if (!k.readByStore)
            continue;
        QString text = m_store.get(k.key);
        // Opened as it is read, before any later key can fail: what the defaults keep is the
        // password, never its sealed text.
        if (std::holds_alternative<SecretText>(k.target))
            text = MailPasswordFromSetting(m_store, text);
        if (!std::visit(SettingForm{text}, k.target)) {
            ApplyDefaults();
            return {true, notConverted(QStringLiteral("The setting ") + quoted(k.key), text, formName(k.target))};
        }
    }
    m_scale.SampleTime = sanitizeSampleTime(m_scale.SampleTime);

    loadStageTwo();
    m_main.PrevPath = m_store.get(QStringLiteral("PrevPath"));
    return {};
}

// Each key on its own: one that is missing or unreadable leaves its value as it was and
// keeps none of the others from being read.
void SettingsIO::loadStageTwo()
{
    auto number = [this](auto key) { return m_store.getNumber(QLatin1StringView(key)); };
    auto flag = [this](auto key, bool &out) {
        if (const auto v = m_store.getFlag(QLatin1StringView(key)))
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

    flag(settingkey::SegNotes, m_main.SegNotes);
    flag(settingkey::FindAllTaviks, m_main.FindAllTaviks);

    if (const auto v = number(settingkey::DefaultFontSize))
        m_main.iFontSize = *v == 0 ? DefaultFontSize : *v;

    if (const auto v = parseDateTime(m_store.get(settingkey::PasswordExpiration)))
        m_state.m_user.PasswordExpiration = *v;
    flag("SpikeFilter", m_main.SpikeFilter);
    flag(settingkey::FileEncryption, m_main.FileEncryption);
    flag(settingkey::FwspAlm, m_main.FwspAlm);
    flag(settingkey::VantrelReadOnly, m_link.ReadOnlyMode);
}

SettingsLoadResult SettingsIO::loadFromFile(const QString &fileName)
{
    auto fail = [this](const QString &problem) {
        ApplyDefaults();
        return SettingsLoadResult{true, problem};
    };

    FileRead read;
    const std::optional<QByteArray> bytes = ReadWholeFile(fileName, MaxGraphFileBytes, &read);
    if (!bytes)
        return fail(QStringLiteral("Cannot open %1: %2")
                        .arg(fileName, read.outcome == FileRead::TooLarge ? QStringLiteral("the file is too large")
                                                                          : read.error));
    const std::vector<KeptSetting> lines = fileLines(m_state, m_link, m_scale, m_main);
    qsizetype at = 0;
    for (int i = 0; i < GraphFileLines; ++i) {
        if (at >= bytes->size())
            return fail(QStringLiteral("%1 ends after line %2 of %3").arg(fileName).arg(i).arg(GraphFileLines));
        // A line longer than any value is cut; what is left of it fails on the next line.
        const qsizetype room = std::min<qsizetype>(MaxGraphLineBytes, bytes->size() - at);
        const qsizetype nl = QByteArrayView(*bytes).sliced(at, room).indexOf('\n');
        const qsizetype take = nl < 0 ? room : nl + 1;
        QByteArray raw = bytes->mid(at, take);
        at += take;
        while (raw.endsWith('\n') || raw.endsWith('\r'))
            raw.chop(1);
        const QString text = QString::fromLatin1(raw);
        if (!std::visit(SettingForm{text}, lines[size_t(i)].target))
            return fail(notConverted(QStringLiteral("Line %1 of %2").arg(i + 1).arg(fileName), text,
                                     formName(lines[size_t(i)].target)));
    }
    m_scale.SampleTime = sanitizeSampleTime(m_scale.SampleTime);
    m_main.PrevPath = m_store.get(QStringLiteral("PrevPath"));
    return {};
}

QByteArray SettingsIO::graphSettingsText() const
{
    QByteArray text;
    for (const KeptSetting &line : fileLines(m_state, m_link, m_scale, m_main))
        text += textOf(line.target).toLatin1() + "\r\n";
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
    for (const KeptSetting &k : keptSettings(m_state, m_link, m_scale, m_main)) {
        if (!std::holds_alternative<SecretText>(k.target)) {
            s.save(k.key, textOf(k.target));
            continue;
        }
        // The mail server needs the password back as typed, so it is kept sealed, never plain. With
        // no key to be had the stored value stays as it was rather than holding the plain text.
        // A password unchanged since it was read keeps its sealed text, also one that does not
        // open here (another key, an altered text): it is never sealed over or emptied. A sealed
        // text is never sealed again.
        const QString typed = textOf(k.target);
        const QString current = s.get(k.key);
        if (IsSealedSecret(typed) || (IsSealedSecret(current) && MailPasswordFromSetting(s, current) == typed))
            continue;
        if (const auto sealed = SealSecret(typed, dataPath()))
            s.save(k.key, *sealed);
    }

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

    s.save(settingkey::PasswordExpiration, dateTimeText(m_state.user.PasswordExpiration));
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
        if (OpenOwnerOnly(f, QIODevice::WriteOnly | QIODevice::NewOnly))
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

QString SettingsIO::DeleteAllSettings()
{
    m_store.deleteSection(QStringLiteral("General"));
    if (!m_store.flush())
        return QStringLiteral("Cannot write the settings file %1.").arg(m_store.filePath());
    return {};
}

} // namespace kv
