/*
 * Keeps settings as text in an INI file through QSettings. Reads, saves and removals of a key
 * first go through actualKey, which finds the spelling already stored, so that a different letter
 * case does not make a second entry. The typed readers pass the text from get to a static parser
 * and give nullopt where it does not convert. A group opened on the shared QSettings must be
 * closed before the method returns, or later keys would resolve inside it.
 */
#include "platform/settingsstore.h"
#include "platform/wholefile.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QLocale>
#include <QSettings>
#include <algorithm>
#include <cmath>
#include <limits>

namespace kv {

namespace {
bool isGeneral(const QString &section) { return section.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0; }
} // namespace

SettingsStore::SettingsStore(const QString &iniPath)
{
    QDir().mkpath(QFileInfo(iniPath).absolutePath());
    // The file holds the mail password and the user database's: it is the owner's alone from its
    // first byte on. Rewrites keep the permissions of the file they replace.
    if (!QFileInfo::exists(iniPath)) {
        // NewOnly makes the open fail if the file has appeared since the check, where WriteOnly
        // alone would empty it.
        QFile f(iniPath);
        if (OpenOwnerOnly(f, QIODevice::WriteOnly | QIODevice::NewOnly))
            f.close();
    } else {
        QFile::setPermissions(iniPath, QFile::ReadOwner | QFile::WriteOwner);
    }
    m_s = std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
}

SettingsStore::~SettingsStore()
{
    if (m_s)
        m_s->sync();
}

QString SettingsStore::filePath() const { return m_s->fileName(); }

// Keys of "General" sit at the top level, which QSettings writes as [General].
QString SettingsStore::actualKey(const QString &section, const QString &key) const
{
    QStringList candidates;
    QString prefix;
    if (isGeneral(section)) {
        candidates = m_s->childKeys();
    } else {
        // With Mail/Host stored, section "mail" and key "HOST" give "Mail/Host". The first match
        // wins; names not found are used as the caller spelled them, which is how a new entry gets
        // its case.
        for (const QString &g : m_s->childGroups())
            if (g.compare(section, Qt::CaseInsensitive) == 0) {
                prefix = g + QLatin1Char('/');
                m_s->beginGroup(g);
                candidates = m_s->childKeys();
                m_s->endGroup();
                break;
            }
        if (prefix.isEmpty())
            prefix = section + QLatin1Char('/');
    }
    for (const QString &k : candidates)
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return prefix + k;
    return prefix + key;
}

QString SettingsStore::get(const QString &key, const QString &section) const
{
    const QVariant v = m_s->value(actualKey(section, key));
    // QSettings splits such a value into a list, whose toString would be empty: 1,5 arrives as "1"
    // and "5" and is joined to "1,5" again.
    if (v.typeId() == QMetaType::QStringList) // an unquoted value with commas
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

bool SettingsStore::contains(const QString &key, const QString &section) const
{
    // Tells a missing key from one stored with empty text, which get returns alike.
    return m_s->contains(actualKey(section, key));
}

void SettingsStore::save(const QString &key, const QString &value, const QString &section)
{
    m_s->setValue(actualKey(section, key), value);
}

void SettingsStore::remove(const QString &key, const QString &section)
{
    m_s->remove(actualKey(section, key));
}

void SettingsStore::deleteSection(const QString &section)
{
    if (isGeneral(section)) {
        // Removed one by one, because these keys share the top level with the groups of the other
        // sections, which must stay.
        for (const QString &k : m_s->childKeys())
            m_s->remove(k);
        return;
    }
    // No break after a match: groups that differ only in letter case all go.
    for (const QString &g : m_s->childGroups())
        if (g.compare(section, Qt::CaseInsensitive) == 0)
            m_s->remove(g);
}

QStringList SettingsStore::keys(const QString &section) const
{
    if (isGeneral(section))
        return m_s->childKeys();
    for (const QString &g : m_s->childGroups())
        if (g.compare(section, Qt::CaseInsensitive) == 0) {
            m_s->beginGroup(g);
            const QStringList k = m_s->childKeys();
            m_s->endGroup();
            return k;
        }
    return {};
}

void SettingsStore::sync() { m_s->sync(); }

bool SettingsStore::flush()
{
    m_s->sync();
    // sync itself returns nothing, so the outcome has to be read from the status.
    return m_s->status() == QSettings::NoError;
}

QString SettingsStore::numberText(double v)
{
    // A finite value beyond single precision would be written "inf", which parseNumber refuses:
    // the next load would throw the whole first stage away.
    const double single = std::clamp(v, -double(std::numeric_limits<float>::max()), double(std::numeric_limits<float>::max()));
    // The round trip through float drops digits that single precision cannot hold: 1234567.8
    // becomes 1234567.75 and is written as "1234568".
    return QString::number(static_cast<double>(static_cast<float>(single)), 'g', 7);
}

std::optional<bool> SettingsStore::parseFlag(const QString &text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    // Any number other than 0 counts as true, so "-1" and "1" both do.
    if (auto n = parseNumber(t))
        return *n != 0.0;
    return std::nullopt;
}

std::optional<double> SettingsStore::parseNumber(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    // The C locale goes first because numberText writes a decimal point; a system locale that
    // groups digits with points could take 1.234 for 1234.
    double v = QLocale::c().toDouble(t, &ok);
    if (!ok)
        v = QLocale::system().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<bool> SettingsStore::getFlag(const QString &key) const { return parseFlag(get(key)); }

std::optional<double> SettingsStore::getNumber(const QString &key) const { return parseNumber(get(key)); }

std::optional<qint64> SettingsStore::getWhole(const QString &key) const
{
    const auto n = parseNumber(get(key));
    // Within this limit a double still holds each whole number exactly and llround cannot
    // overflow. A larger value written by saveWhole reads back as nullopt.
    if (!n || std::fabs(*n) > 9.0e15)
        return std::nullopt;
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    return static_cast<qint64>(std::llround(*n));
}

} // namespace kv
