#pragma once
// One page of the advanced settings window: a frame behind the tab strip that builds and owns its
// controls and hands what they do to the page's logic. The window keeps the tabs and the lifetime;
// a page's handlers and actions are the window's.
#include <QList>
#include <QWidget>

namespace kv {

class LeaveCommitEdit;

class SettingsPage : public QWidget {
    Q_OBJECT
public:
    // `window` is the advanced settings window the page belongs to; `parent` what holds the page.
    SettingsPage(int index, QWidget *window, QWidget *parent);

    // The controls only the service mode shows.
    void showServiceFields(bool shown);

signals:
    // A double-click on the page's own background, not on a control or an inner frame on it.
    void backgroundDoubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent *e) override;

    // The window whose handlers these are.
    QWidget *owner() const { return m_window; }
    static LeaveCommitEdit *valueBox(const QString &name, QWidget *parent);
    void addServiceField(QWidget *w) { m_serviceFields << w; }

private:
    QWidget *m_window;
    QList<QWidget *> m_serviceFields;
};

} // namespace kv
