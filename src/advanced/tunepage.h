#pragma once
// The "Tune Menu" page, one for older panels and one for newer ones (with "Temp Only"). A mode read
// or chosen on one shows on both, so each page knows its partner.
#include "advanced/settingspage.h"
#include "advanced/tunemenu.h"

#include <array>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kv {

class TunePage : public SettingsPage {
    Q_OBJECT
public:
    TunePage(QWidget *window, TuneMenu &tune, bool newer, QWidget *parent);
    void pairWith(TunePage *other) { m_other = other; }

    // The unit's control mode brings up that mode's tune menu on both pages.
    static void showUnitMode(TunePage &older, TunePage &newer, const QString &mode);

private:
    // A mode option was selected: its mask read into both pages.
    void readMenu(TuneMode mode);
    void saveMenu();
    void showMask(const QString &mask);
    void markChanged();
    // Selects a mode option as the refresh does: its handler runs when it becomes selected.
    void selectOption(TuneMode mode, bool clearFirst);
    void clearOption(TuneMode mode);
    bool isSelected(TuneMode mode) const;
    TunePage &olderPage() { return m_newer ? *m_other : *this; }
    TunePage &newerPage() { return m_newer ? *this : *m_other; }

    TuneMenu &m_tune;
    const bool m_newer;
    TunePage *m_other = this;
    std::array<QCheckBox *, 32> m_varChk{};
    std::array<QRadioButton *, 5> m_tuneOpt{};
    QButtonGroup *m_tuneGroup = nullptr;
    QLineEdit *m_lblReturn = nullptr;
    QPushButton *m_cmdSetTune = nullptr;
};

} // namespace kv
