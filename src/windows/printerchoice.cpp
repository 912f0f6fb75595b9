/*
 * Works out the dialog's entries and its preselected row, and writes the outcome into
 * CurrentPrinter, PrintDuplex and PrintCancelled of the shared state.
 */
#include "windows/printerchoice.h"

#include "windows/mainwindowstate.h"

namespace kv {

QStringList PrinterChoice::entriesFor(const QStringList &printerNames)
{
    QStringList out = printerNames;
    out.removeAll(QString());
    out << QString::fromLatin1(PdfFileEntry);
    return out;
}

int PrinterChoice::selectionFor(const QStringList &entries, const QString &currentName)
{
    const int i = entries.indexOf(currentName);
    // With entries A, B and the PDF entry, B gives row 1 and an unknown name row 0; an empty list
    // gives -1, no selection.
    return i >= 0 ? i : (entries.isEmpty() ? -1 : 0);
}

void PrinterChoice::duplexChanged(bool checked)
{
    m_state.PrintDuplex = checked;
}

void PrinterChoice::print(const QString &entry)
{
    m_printed = true;
    m_state.CurrentPrinter = entry;
}

void PrinterChoice::cancel()
{
    m_state.PrintCancelled = true;
}

void PrinterChoice::closed()
{
    // Has the last word over cancel(): the flag ends up false only if print() ran since load().
    m_state.PrintCancelled = !m_printed;
}

} // namespace kv
