/*
 * Common base for settings pages: it names the page by its index, shows or hides the service-only
 * controls as one list, and tells a double-click on bare background from one on a child.
 */
#include "advanced/settingspage.h"

#include "windows/leavecommitedit.h"
#include "windows/toolwindow.h"

#include <QApplication>
#include <QMouseEvent>

namespace kv {

SettingsPage::SettingsPage(int index, QWidget *window, QWidget *parent) : QWidget(parent), m_window(window)
{
    setObjectName(QStringLiteral("ChoiceFrame%1").arg(index));
}

void SettingsPage::showServiceFields(bool shown)
{
    for (QWidget *w : std::as_const(m_serviceFields))
        w->setVisible(shown);
}

void SettingsPage::mouseDoubleClickEvent(QMouseEvent *e)
{
    // A double-click that a control or an inner frame left unhandled arrives here too.
    if (childAt(e->position().toPoint())) {
        // The base class ignores the event, so it travels on to the parent widget.
        QWidget::mouseDoubleClickEvent(e);
        return;
    }
    e->accept();
    emit backgroundDoubleClicked();
}

LeaveCommitEdit *SettingsPage::valueBox(const QString &name, QWidget *parent)
{
    auto *box = new LeaveCommitEdit(name, parent);
    sizeToValue(box);
    return box;
}

} // namespace kv
