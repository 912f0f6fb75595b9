#pragma once
// The printer-choice window's rules: its list, which entry is chosen, and the two program-wide
// flags the print commands read afterwards.
#include <QStringList>

namespace kv {

struct MainWindowState;

inline constexpr const char *PdfFileEntry = "PDF file";

class PrinterChoice {
public:
    explicit PrinterChoice(MainWindowState &state) : m_state(state) {}

    // Installed printers in their order, then the PDF entry (alone when none is installed).
    static QStringList entriesFor(const QStringList &printerNames);
    // Entry to select for the current printer: its own, else the first.
    static int selectionFor(const QStringList &entries, const QString &currentName);

    void load() { m_printed = false; }
    void duplexChanged(bool checked);
    // The Print button or a double click on an entry.
    void print(const QString &entry);
    void cancel();
    // Any closing of the window, after print(), cancel() or by its close box.
    void closed();
    bool printed() const { return m_printed; }

private:
    MainWindowState &m_state;
    bool m_printed = false;
};

} // namespace kv
