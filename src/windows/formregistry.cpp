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

void FormRegistry::registerForm(const QString &name, Factory factory)
{
    m_factories.insert(name.toLower(), std::move(factory));
}

void FormRegistry::unregisterForm(const QString &name)
{
    m_factories.remove(name.toLower());
}

QWidget *FormRegistry::form(const QString &name) const
{
    const auto p = m_created.value(name.toLower());
    if (isLive(p))
        return p;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (isLive(w) && w->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

bool FormRegistry::IsFormLoaded(const QString &name) const
{
    return form(name) != nullptr;
}

QStringList FormRegistry::openWindowNames() const
{
    QStringList names;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (isLive(w) && !w->objectName().isEmpty())
            names << w->objectName();
    return names;
}

QWidget *FormRegistry::loadForm(const QString &name, QWidget *owner)
{
    if (QWidget *w = form(name))
        return w;
    const auto f = m_factories.value(name.toLower());
    if (!f)
        return nullptr;
    QWidget *w = f();
    if (!w)
        return nullptr;
    if (w->objectName().isEmpty())
        w->setObjectName(name);
    m_created.insert(name.toLower(), w);
    if (m_prepare)
        m_prepare(name, w, owner);
    return w;
}

QWidget *FormRegistry::showForm(const QString &name, QWidget *owner)
{
    QWidget *w = loadForm(name, owner);
    if (w) {
        w->show();
        w->raise();
        w->activateWindow();
    }
    return w;
}

bool FormRegistry::unloadForm(const QString &name)
{
    QWidget *w = form(name);
    if (!w)
        return true;
    QPointer<QWidget> guard(w);
    if (!w->close())
        return false;
    m_created.remove(name.toLower());
    if (!guard) // it deleted itself on close
        return true;
    // Released later: the caller may be inside one of the window's own handlers.
    w->setProperty(UnloadedProperty, true);
    m_created.remove(name.toLower());
    m_released.removeAll(nullptr);
    m_released.append(w);
    w->deleteLater();
    return true;
}

} // namespace kv
