#pragma once
// The program's other windows by form: how the main window opens, finds and discards them
// without knowing their classes. Each window's owner registers a factory for its form.
#include "link/formnames.h"
#include "link/userrights.h"

#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace kv {

// What a window that reads the user's rights hears when they change while it stands; one that
// reads them only as it acts needs nothing.
QEvent::Type RightsChangedEvent();

class FormRegistry : public WindowRegistry {
public:
    using Factory = std::function<QWidget *()>;
    FormRegistry() = default;
    ~FormRegistry() override;
    FormRegistry(const FormRegistry &) = delete;
    FormRegistry &operator=(const FormRegistry &) = delete;

    // The factory builds the window (with its owner as parent, or none); one it leaves unnamed
    // gets the form's object name.
    void registerForm(Form f, Factory factory);
    // Run on every window the registry builds, before it is first shown: what all windows share
    // (owner, placement, keys) is given there, not by each factory. `owner` is the window that
    // opens it when that is not the main window, else nullptr.
    void setPrepare(std::function<void(Form f, QWidget *w, QWidget *owner)> prepare)
    {
        m_prepare = std::move(prepare);
    }
    void unregisterForm(Form f);

    // Whether the window exists, shown or hidden. Looks only: it never creates the window.
    bool IsFormLoaded(Form f) const;
    // The existing window, or nullptr.
    QWidget *form(Form f) const;
    // The existing window, else a new one from its factory, owned by `owner` when given;
    // nullptr when no factory exists.
    QWidget *loadForm(Form f, QWidget *owner = nullptr);
    // The forms with a factory.
    QList<Form> forms() const { return m_factories.keys(); }
    // loadForm, then shown modeless and raised. A window another window opens with itself as
    // owner names it; an open window keeps the owner it has.
    QWidget *showForm(Form f, QWidget *owner = nullptr);
    // Closes and releases the window; the next loadForm builds it afresh. False when the window
    // refused to close.
    bool unloadForm(Form f);

    // The window is no form's any more: it stays until its deletion, which the registry still
    // owes before it goes. Closing a window that deletes itself on close releases it.
    void release(QWidget *w);

    // Deletes every window built here, released ones still waiting for their deferred deletion
    // included. The owner calls it while the parts the windows use still exist.
    void deleteAll();

    // WindowRegistry, for the rights code.
    bool isOpen(Form f) const override { return IsFormLoaded(f); }
    void closeWindow(Form f) override { unloadForm(f); }
    void showWindow(Form f) override { showForm(f); }
    // Sends RightsChangedEvent to every window built here.
    void rightsChanged() override;

private:
    static void deleteQuietly(QWidget *w);
    QHash<Form, Factory> m_factories;
    std::function<void(Form, QWidget *, QWidget *)> m_prepare;
    QHash<Form, QPointer<QWidget>> m_created;  // windows built here
    // Released windows waiting for their deferred deletion; they must not outlive the parts
    // they refer to, which the factories keep alive until the registry goes.
    QList<QPointer<QWidget>> m_released;
};

} // namespace kv
