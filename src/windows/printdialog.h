#pragma once
// frmPrint: the operator picks the printer before any printout.
#include "windows/printerchoice.h"

#include <QDialog>

class QCheckBox;
class QListWidget;

namespace kv {

class EventPump;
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
    bool cancelled = true;
    bool includeFileName = true;
    bool includeSessionName = true;
};

// Shows the registered "frmPrint" modeless, waits (pumping events) while it is open, and reads
// its result. Cancelled when no printer window is available or the operator cancelled it
// (`PrintCancelled` tells the same afterwards).
PrintChoiceResult runPrinterChoice(FormRegistry &forms, EventPump &pump, MainWindowState &state,
                                   const PrintRequest &req);

} // namespace kv
