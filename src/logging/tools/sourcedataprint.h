#pragma once
// The source-data viewer's print: the file's text as read, two columns a page under a two-line
// header, with the viewer's filter choices (notes hidden, times translated, missing values
// filled). The page layout is worked out apart from the printer so it can be checked alone.
#include "platform/hookset.h"
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QPrinter;

namespace kv {

class AuditLogger;
class FormRegistry;
struct MainWindowState;
struct Services;

struct SourcePrintFilters {
    bool hideComments = false;   // cmdHideComments
    bool translateTimes = false; // cmdTranslate
    bool replaceMissing = false; // cmdReplace
};

// One printed page: both columns of L + 1 lines (the last never filled), missing values filled.
struct SourcePage {
    std::vector<QString> left, right;
};

// The pages for `text` at L lines a column. An empty text gives one empty page.
std::vector<SourcePage> LayOutSourcePages(const QString &text, int L, const SourcePrintFilters &filters);
// Each "--.--" field of `line` takes the same field of `above` when that is not empty.
void FillMissingFromAbove(QString &line, const QString &above);

class SourceDataPrint {
public:
    struct Source {
        QString SourceText;     // the file's text as it was read
        QString sourceFileName; // the file the viewer shows
        bool SourceEnciphered = false;
        SourcePrintFilters filters;
    };
    struct Hooks {
        std::function<void(bool)> setBusy;
        std::function<QString()> currentUser;
        // The printer for the chosen entry; null when the operator gave up.
        std::function<std::unique_ptr<QPrinter>(const QString &entry)> makePrinter;

        QStringList missing() const
        {
            return hooks::unset<Hooks>({
                {"setBusy", bool(setBusy)}, {"currentUser", bool(currentUser)},
                {"makePrinter", bool(makePrinter)}
            });
        }
    };
    SourceDataPrint(MainWindowState &ms, Services &sv, FormRegistry &forms, AuditLogger &audit, Hooks hooks);

    // cmdPrint of frmLogView: asks for the printer and returns; the print follows the choice.
    void PrintSourceData(const Source &src);

    int linesPerColumn() const { return m_L; }
    int pagesPrinted() const { return m_pages; }
    QString title() const { return m_title; }
    QString secondLine(int page) const;

private:
    void printWith(const Source &src);

    MainWindowState &m_ms;
    Services &m_sv;
    FormRegistry &m_forms;
    AuditLogger &m_audit;
    Hooks m_hooks;
    QString m_title, m_prefix;
    int m_L = 0;
    int m_pages = 0;
};

} // namespace kv
