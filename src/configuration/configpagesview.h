#pragma once
// The widgets of "General Configuration 1" and "2": they show ConfigPages::values and hand every
// operator change to ConfigPages.
#include "platform/eventpump.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

class QCheckBox;
class QRadioButton;
class QScrollBar;

class QWidget;

namespace kv {
class LeaveCommitEdit;
}

namespace kv::conf {

class ConfigPages;
struct Untaken;

class ConfigPagesView : public QObject {
    Q_OBJECT
public:
    ConfigPagesView(ConfigPages &pages, QWidget *tabParent);
    QWidget *page1() const { return m_page1; }
    QWidget *page2() const { return m_page2; }
    // All controls from the values.
    void refresh();
    // "Refresh All".
    void readAll();
    // The same awaited, as part of `action` when one is given; false when it was refused or the
    // window went on the way (the reads shown otherwise).
    static QCoro::Task<bool> readAwaited(QPointer<ConfigPagesView> view, const EventPump::AwaitedAction *action);
    // A change given by the person, awaited as their action to its last exchange; what it did not
    // get the unit to take is told, and the pages show it, once it goes on as that action.
    static QCoro::Task<> carryOut(QPointer<ConfigPagesView> view,
                                  std::function<QCoro::Task<Untaken>(ConfigPages &, std::function<bool()>)> change);

private:
    void build1();
    void build2();
    // The box commits what the operator typed when it is left inside the window (or on Enter).
    LeaveCommitEdit *valueBox(QWidget *parent, const QString &name, std::function<void(const QString &)> commit);
    // A box or option that writes through `set`/`choose` and shows the values at each refresh.
    QCheckBox *addCheck(QWidget *parent, const QString &name, const QString &caption, std::function<bool()> get,
                        std::function<void(bool)> set, std::function<bool()> enabled);
    QRadioButton *addOption(QWidget *parent, const QString &name, const QString &caption,
                            std::function<bool()> selected, std::function<void()> choose,
                            std::function<bool()> enabled);
    template <typename F> void act(F f);
    template <typename F> void personGivesLatest(QObject *control, F f);
    void showBoardValue(QScrollBar *bar, int value);

    ConfigPages &m_pages;
    QWidget *m_page1 = nullptr;
    QWidget *m_page2 = nullptr;
    std::vector<std::function<void()>> m_fill; // one per control: its state from the values
    bool m_filling = false;
    QHash<QObject *, std::function<void()>> m_latest; // a bar's latest step, waiting for the link
};

} // namespace kv::conf
