#pragma once
// The audit-trail viewer "frmATLog": a list of the records of an audit file and a File menu.
#include "platform/hookset.h"
#include "security/auditviewer.h"

#include <QMainWindow>
#include <functional>

class QListWidget;

namespace kv {

class AuditLogWindow : public QMainWindow {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void()> pumpOnce;        // pending events every 200 rows
        std::function<void()> printAuditTrail; // "Print"

        QStringList missing() const
        {
            return hooks::unset<Hooks>({
                {"pumpOnce", bool(pumpOnce)}, {"printAuditTrail", bool(printAuditTrail)}
            });
        }
    };
    AuditLogWindow(AuditTrailActions &actions, Hooks hooks, QWidget *parent = nullptr);

    QListWidget *lstATLog() const { return m_list; }
    // Fills the list from the file at `path`; what was read stays when the file fails half way.
    void LoadAuditTrail(const QString &path);
    void OpenAuditTrail();
    void refresh() { LoadAuditTrail(m_actions.currentFile()); }

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    AuditTrailActions &m_actions;
    Hooks m_hooks;
    QListWidget *m_list;
    bool m_loadOnShow = true; // opening the window (again) reads the current file
};

} // namespace kv
