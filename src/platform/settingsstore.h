#pragma once
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QSettings;

namespace kv {

// The per-user settings store: text values in section "General" (and a few others), names
// matched without regard to letter case. Readers apply their own defaults: a missing key
// reads as empty text.
class SettingsStore {
public:
    explicit SettingsStore(const QString &iniPath);
    ~SettingsStore();
    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    QString filePath() const;
    QString get(const QString &key, const QString &section = QStringLiteral("General")) const;
    bool contains(const QString &key, const QString &section = QStringLiteral("General")) const;
    void save(const QString &key, const QString &value, const QString &section = QStringLiteral("General"));
    void remove(const QString &key, const QString &section = QStringLiteral("General"));
    void deleteSection(const QString &section = QStringLiteral("General"));
    QStringList keys(const QString &section = QStringLiteral("General")) const;
    void sync();
    // Writes pending changes now; false when the file could not be written.
    bool flush();

    // Typed forms. A value that does not convert (also an empty one) gives nullopt.
    std::optional<bool> getFlag(const QString &key) const;
    std::optional<double> getNumber(const QString &key) const;
    std::optional<qint64> getWhole(const QString &key) const;
    void saveFlag(const QString &key, bool v) { save(key, flagText(v)); }
    void saveNumber(const QString &key, double v) { save(key, numberText(v)); }
    void saveWhole(const QString &key, qint64 v) { save(key, QString::number(v)); }

    static QString flagText(bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); }
    // Single precision, C locale: 0.3333333.
    static QString numberText(double v);
    static std::optional<bool> parseFlag(const QString &text);
    // C locale first, then the system locale.
    static std::optional<double> parseNumber(const QString &text);

private:
    QString actualKey(const QString &section, const QString &key) const;
    std::unique_ptr<QSettings> m_s;
};

} // namespace kv
