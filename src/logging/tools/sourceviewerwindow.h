#pragma once
// "Source Data" (frmLogView) and its "Filter Points" dialog (frmFilterPoints).
#include "platform/hookset.h"
#include "logging/tools/sourceviewer.h"

#include <QDialog>
#include <QMainWindow>
#include <functional>

class QAction;
class QLineEdit;
class QPlainTextEdit;

namespace kv {

class SettingsStore;
class Dialogs;

class SourceViewerWindow : public QMainWindow {
    Q_OBJECT
public:
    // Print (cmdPrint) and "Reduce Exported Data Points" (cmdFilterPoints) belong to others.
    struct Hooks {
        std::function<void(const SourceViewer &)> print;
        std::function<void()> showFilterPoints;

        QStringList missing() const
        {
            return hooks::unset<Hooks>({
                {"print", bool(print)}, {"showFilterPoints", bool(showFilterPoints)}
            });
        }
    };
    SourceViewerWindow(SourceViewer &viewer, Hooks hooks, QWidget *owner);

    // False when the operator cancelled the first file choice: the window is to be discarded.
    bool loaded() const { return m_loaded; }
    QPlainTextEdit *textBox() const { return m_text; }
    QAction *item(const QString &name) const;
    // The box's text with CR LF lines, as the export takes it.
    QString boxText() const;

    void openOther();         // cmdOpen
    void exportData();        // cmdExport
    void ShowCharacterCodes(); // Ctrl+T in the box
    void TranslateSelectedTimes(); // mouse release in the box
    void setFilterPointsTicked(bool on);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showSource();
    QAction *addItem(QMenu *menu, const QString &name, const QString &caption, bool checkable);
    void replaceSelection(const QString &crlfText, bool blue);

    SourceViewer &m_viewer;
    Hooks m_hooks;
    QPlainTextEdit *m_text = nullptr;
    bool m_loaded = false;
};

class FilterPointsDialog : public QDialog {
    Q_OBJECT
public:
    // `ticked` tells the viewer, when it is open, whether thinning is now on.
    FilterPointsDialog(SettingsStore &settings, Dialogs &dialogs, std::function<void(bool)> ticked, QWidget *owner);
    QLineEdit *valueBox() const { return m_box; }
    // cmdSave: false (box reset to the kept value) for an illegal value.
    bool save();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SettingsStore &m_settings;
    Dialogs &m_dialogs;
    std::function<void(bool)> m_ticked;
    QLineEdit *m_box = nullptr;
    int m_kept = 1;
};

} // namespace kv
