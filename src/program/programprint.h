#pragma once
// File > Print Profile: the program graph with its set-point lines labelled on one landscape
// page, under two centred title lines, after the operator has chosen a printer.
#include "platform/hookset.h"
#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>

class QPrinter;
class QWidget;

namespace kv {

class ProgramController;
class FormRegistry;
class AuditLogger;
struct Services;
struct MainWindowState;
struct UnitIdentity;

class ProgramPrint {
public:
    struct Hooks {
        std::function<std::unique_ptr<QPrinter>(const QString &entry)> makePrinter;
        std::function<QSize()> pictureSize; // pctProgram on screen
        std::function<QString()> caption;   // the window's caption
        std::function<void(bool)> setBusy;

        QStringList missing() const
        {
            return hooks::unset<Hooks>({
                {"makePrinter", bool(makePrinter)}, {"pictureSize", bool(pictureSize)},
                {"caption", bool(caption)}, {"setBusy", bool(setBusy)}
            });
        }
    };
    ProgramPrint(ProgramController &ctl, const UnitIdentity &unit, MainWindowState &ms, Services &sv, FormRegistry &forms,
                 AuditLogger &audit, Hooks hooks);

    // Asks for the printer and returns; the print follows the person's choice, as an entry of
    // `window` (the program window), and goes with it.
    void PrintProfile(QWidget *window = nullptr);
    // The picture as printed (with its legend), and the print-preview page (Picture1).
    const QImage &printedPicture() const { return m_picture; }
    const QImage &pageBox() const { return m_pageBox; }
    QString title1() const { return m_title1; }

private:
    void printNow();

    ProgramController &m_ctl;
    const UnitIdentity &m_unit;
    MainWindowState &m_ms;
    Services &m_sv;
    FormRegistry &m_forms;
    AuditLogger &m_audit;
    Hooks m_hooks;
    QImage m_picture, m_pageBox;
    QString m_title1;
};

} // namespace kv
