#include "windows/formregistry.h"

#include <QApplication>

namespace kv {

namespace {
const char *UnloadedProperty = "kvUnloaded";

// Menus and tooltips are top-level widgets too, but no window of the program.
bool isLive(const QWidget *w)
{
    return w && !w->property(UnloadedProperty).toBool() && w->windowType() != Qt::Popup
        && w->windowType() != Qt::ToolTip;
}
} // namespace

FormRegistry::~FormRegistry() { deleteAll(); }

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
            delete p.data();
    for (const auto &p : released)
        if (p)
            delete p.data();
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
    if (m_prepare)
        m_prepare(f, w, owner);
    return w;
}

QWidget *FormRegistry::showForm(Form f, QWidget *owner)
{
    QWidget *w = loadForm(f, owner);
    if (w) {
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
    w->setProperty(UnloadedProperty, true);
    m_created.remove(f);
    m_released.removeAll(nullptr);
    m_released.append(w);
    w->deleteLater();
    return true;
}

} // namespace kv
