/*
 * Pairs a PortSelector, which holds the lists, the selection and the address parts, with the
 * widgets that mirror them. The selector gets this window as its PortView, and refreshView copies
 * its state into the widgets. Showing the window queues the scan that fills the lists.
 */
#pragma once
// `frmPort`, "Select Port": shows the selector's lists and forwards the operator's events.
#include "mainwindow/port/portselector.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kv {


class PortWindow : public QWidget, public PortView {
    Q_OBJECT
public:
    PortWindow(PortSelector::Parts parts, QWidget *owner);
    ~PortWindow() override;

    PortSelector &selector() { return *m_selector; }

    void refreshView() override;
    void showView() override;
    void hideView() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Blocks the list's signals, so setting a row here is not taken for the operator's choice.
    static void fillList(QListWidget *list, const QStringList &lines, int selected);

    std::unique_ptr<PortSelector> m_selector;
    QListWidget *m_list1 = nullptr;
    QListWidget *m_list2 = nullptr;
    QCheckBox *m_chkChoose = nullptr;
    QLineEdit *m_ip[4] = {};
    QLabel *m_dots[3] = {};
    QPushButton *m_refresh = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    bool m_loadQueued = false;
};

} // namespace kv
