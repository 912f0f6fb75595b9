#include "windows/formregistry.h"
#include "windows/windowlife.h"

#include <QApplication>
#include <QEvent>

namespace kv {

namespace {
const char *UnloadedProperty = "kvUnloaded";

// A window that goes on its close stops being the form's window as its close hides it, not when
// its deletion runs: that may wait for a handler of its own, and a showing meanwhile would bring
// back a window that then goes. The next showing builds it afresh.
class LeavesOnClose : public QObject {
public:
    explicit LeavesOnClose(FormRegistry &registry, QObject *parent) : QObject(parent), m_registry(registry) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *w = qobject_cast<QWidget *>(watched);
        if (event->type() == QEvent::Hide && w && w->isWindow() && qt_qwidget_data(w)->is_closing
            && w->testAttribute(Qt::WA_DeleteOnClose))
            m_registry.release(w);
        return false;
    }

private:
    FormRegistry &m_registry;
};

// Menus and tooltips are top-level widgets too, but no window of the program.
bool isLive(const QWidget *w)
{
    return w && !w->property(UnloadedProperty).toBool() && w->windowType() != Qt::Popup
        && w->windowType() != Qt::ToolTip;
}
} // namespace

QEvent::Type RightsChangedEvent()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

FormRegistry::~FormRegistry() { deleteAll(); }

void FormRegistry::rightsChanged()
{
    const auto created = m_created;
    for (const auto &p : created)
        if (isLive(p.data())) {
            QEvent e(RightsChangedEvent());
            QCoreApplication::sendEvent(p.data(), &e);
        }
}

void FormRegistry::deleteAll()
{
    const auto created = m_created;
    const auto released = m_released;
    m_created.clear();
    m_released.clear();
    // Owned windows too: their owner may outlive the parts they were built on. A window deleted
    // with one deleted before it is skipped.
    for (const auto &p : created)
        if (p)
            deleteQuietly(p.data());
    for (const auto &p : released)
        if (p)
            deleteQuietly(p.data());
}

void FormRegistry::deleteQuietly(QWidget *w)
{
    // A window deleted while it stands is hidden by QWidget's own destructor, after the window's
    // members went: the focus leaving a box then would run the window's handlers (a commit) on
    // what is no longer there. At the program's end nothing is given any more.
    w->blockSignals(true);
    for (QObject *o : w->findChildren<QObject *>())
        o->blockSignals(true);
    delete w;
}

void FormRegistry::registerForm(Form f, Factory factory)
{
    m_factories.insert(f, std::move(factory));
}

void FormRegistry::unregisterForm(Form f)
{
    m_factories.remove(f);
}

QWidget *FormRegistry::form(Form f) const
{
    const auto p = m_created.value(f);
    if (isLive(p))
        return p;
    // A window built elsewhere (the main window) is known by its object name.
    const QLatin1String name = formName(f);
    for (QWidget *w : QApplication::topLevelWidgets())
        if (isLive(w) && w->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

bool FormRegistry::IsFormLoaded(Form f) const
{
    return form(f) != nullptr;
}

QWidget *FormRegistry::loadForm(Form f, QWidget *owner)
{
    if (QWidget *w = form(f))
        return w;
    const auto factory = m_factories.value(f);
    if (!factory)
        return nullptr;
    QWidget *w = factory();
    if (!w)
        return nullptr;
    if (w->objectName().isEmpty())
        w->setObjectName(formName(f));
    m_created.insert(f, w);
    w->installEventFilter(new LeavesOnClose(*this, w));
    if (m_prepare)
        m_prepare(f, w, owner);
    return w;
}

QWidget *FormRegistry::showForm(Form f, QWidget *owner)
{
    QWidget *w = loadForm(f, owner);
    if (w) {
        if (w->isVisible())
            WindowLife::shownAgain(w);
        w->show();
        w->raise();
        w->activateWindow();
    }
    return w;
}

bool FormRegistry::unloadForm(Form f)
{
    QWidget *w = form(f);
    if (!w)
        return true;
    QPointer<QWidget> guard(w);
    if (!w->close())
        return false;
    m_created.remove(f);
    if (!guard) // it deleted itself on close
        return true;
    // Released later: the caller may be inside one of the window's own handlers.
    release(w);
    w->deleteLater();
    return true;
}

void FormRegistry::release(QWidget *w)
{
    w->setProperty(UnloadedProperty, true);
    for (auto it = m_created.begin(); it != m_created.end();)
        it = it.value() == w ? m_created.erase(it) : std::next(it);
    m_released.removeAll(nullptr);
    if (!m_released.contains(w))
        m_released.append(w);
}

} // namespace kv
