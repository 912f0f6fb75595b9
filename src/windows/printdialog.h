#pragma once
// frmPrint: the operator picks the printer before any printout.
#include "windows/printerchoice.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QListWidget;

namespace kv {

class FormRegistry;

struct PrinterList {
    QStringList names;      // installed printers in their order
    QString defaultName;    // the system's default printer; "" when none
    bool defaultDuplex = false;
    // What the print system offers now.
    static PrinterList installed();
    // Whether this printer prints both sides by default.
    static bool duplexByDefault(const QString &name);
};

class PrintDialog : public QDialog {
    Q_OBJECT
public:
    PrintDialog(MainWindowState &state, const PrinterList &printers, QWidget *owner);

    QListWidget *lstPrinters() const { return m_list; }
    QCheckBox *chkIncludeFileName() const { return m_includeFile; }
    QCheckBox *chkIncludeSessionName() const { return m_includeSession; }
    QCheckBox *chkDuplex() const { return m_duplex; }

    void PrintSelected();
    void CancelChoice();
    // A printer was chosen since it was loaded.
    bool printed() const { return m_choice.printed(); }

protected:
    void closeEvent(QCloseEvent *e) override;
    void reject() override;

private:
    PrinterChoice m_choice;
    QListWidget *m_list;
    QCheckBox *m_includeFile, *m_includeSession, *m_duplex;
};

struct PrintRequest {
    bool showIncludeBoxes = true;
    bool showDuplex = false;
};
struct PrintChoiceResult {
    bool includeFileName = true;
    bool includeSessionName = true;
};

// Shows the registered "frmPrint" modeless and returns at once: the printout is the person's
// answer, and nothing waits for it on the stack. Once a printer is chosen, `print` is given in
// `requester` (the dialog's owner when none is named) with the boxes as they were when the dialog
// closed; Cancel, the close box or no printer window prints nothing (`PrintCancelled` tells the
// same). Asked again while it stands, it answers the latest asker only.
void askForPrinter(FormRegistry &forms, MainWindowState &state, const PrintRequest &req, QWidget *requester,
                   std::function<void(const PrintChoiceResult &)> print);

} // namespace kv
