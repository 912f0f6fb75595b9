#pragma once
// The audit-trail viewer "frmATLog": a list of the records of an audit file and a File menu. The
// list holds where each record is, in date order, and reads the records it shows from the file.
#include "platform/hookset.h"
#include "security/auditviewer.h"

#include <QCoro/QCoroTask>
#include <QMainWindow>
#include <QPointer>
#include <functional>

class QListView;

namespace kv {

class AuditRowsModel;

class AuditLogWindow : public QMainWindow {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void()> printAuditTrail; // "Print"

        QStringList missing() const { return hooks::unset<Hooks>({{"printAuditTrail", bool(printAuditTrail)}}); }
    };
    AuditLogWindow(AuditTrailActions &actions, Hooks hooks, QWidget *parent = nullptr);

    // The heading, then a record a row; a row's text and its fields (Qt::UserRole + 1) are read
    // from the file when the list asks for them.
    QListView *lstATLog() const { return m_list; }
    // Fills the list from the file at `path`; what was read stays when the file fails half way. A
    // long file is read on after this returns, the event loop turning between its shares.
    void LoadAuditTrail(const QString &path);
    void OpenAuditTrail();
    void refresh() { LoadAuditTrail(m_actions.currentFile()); }

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    static QCoro::Task<> load(QPointer<AuditLogWindow> w, QString path, int serial);

    AuditTrailActions &m_actions;
    Hooks m_hooks;
    QListView *m_list;
    AuditRowsModel *m_rows;
    bool m_loadOnShow = true; // opening the window (again) reads the current file
    int m_loads = 0;          // the file listed last: a read of an earlier one stops
};

} // namespace kv
