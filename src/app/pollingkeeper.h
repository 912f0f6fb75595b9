#pragma once
// Tool windows switch the poll clock off around their exchanges and hold link flags while they
// talk. Whatever one of them leaves behind, once the last of them has closed polling runs as it
// did before they opened, or the operator is told why it cannot.
#include "link/linkcontrol.h"
#include "platform/hookset.h"
#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>

class QWidget;

namespace kv {

struct LinkState;
struct Services;

class PollingKeeper : public QObject {
public:
    struct Hooks {
        std::function<bool()> running;  // the main window is up and the program not closing
        std::function<bool()> cycleBusy; // a polling cycle or an exchange is under way

        QStringList missing() const
        {
            return hooks::unset<Hooks>({{"running", bool(running)}, {"cycleBusy", bool(cycleBusy)}});
        }
    };
    PollingKeeper(LinkControl link, Services &services, Hooks hooks, QObject *parent = nullptr);

    // Follows this window from now on.
    void watch(QWidget *w);
    // The operator changed the link on purpose (connect or disconnect): that is the state to keep.
    void rebase();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void opened(QObject *w);
    void closed(QObject *w);
    void settle();

    LinkControl m_control;
    const LinkState &m_link;
    Services &m_sv;
    Hooks m_hooks;
    QSet<QObject *> m_open;
    bool m_stoppedBefore = false;
    bool m_settling = false; // the last window closed; decided once the link is free

};

} // namespace kv
