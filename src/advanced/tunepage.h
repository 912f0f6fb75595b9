#pragma once
// The "Tune Menu" page, one for older panels and one for newer ones (with "Temp Only"). A mode read
// or chosen on one shows on both, so each page knows its partner.
#include "advanced/settingspage.h"
#include "advanced/tunemenu.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <array>
#include <vector>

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

    // A mode's menu to read because the unit's mode selected its option on `page`.
    struct MenuRead {
        TunePage *page;
        TuneMode mode;
    };
    // The unit's control mode selects that mode's option on both pages; the menus of the options
    // it selected are to be read, in this order, and shown with `showMenu`.
    [[nodiscard]] static std::vector<MenuRead> showUnitMode(TunePage &older, TunePage &newer, const QString &mode);
    // A mode's mask, as read, into both pages.
    void showMenu(TuneMode mode, const QString &mask);

private:
    // A mode option was selected: its mask read into both pages, awaited with the event loop at its
    // top; static, as the page may be gone by the answer.
    static QCoro::Task<> readMenu(QPointer<TunePage> page, BackdoorParts parts, TuneMode mode);
    void saveMenu();
    // Save Changes as the person gives it.
    void giveSave();
    void showMask(const QString &mask);
    void markChanged();
    // Selects a mode option as the refresh does: true when it became selected, its menu then due.
    bool selectOption(TuneMode mode, bool clearFirst);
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
    bool m_saveAfterReads = false; // Save Changes given while a menu read was on its way
};

} // namespace kv
