#pragma once
// The "SP Limits", "Fault Labels" and "COM Test" pages.
#include "advanced/serviceterminal.h"
#include "advanced/backdoorparts.h"
#include "advanced/settingspage.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <array>
#include <functional>

class QLabel;
class QLineEdit;
class QTextEdit;

namespace kv {

struct ExportFields;
class FaultLabels;
class SetPointLimits;

class LimitsPage : public SettingsPage {
    Q_OBJECT
public:
    LimitsPage(QWidget *window, SetPointLimits &limits, QWidget *parent);
    void showLimit(int i, const QString &text);
    void fillExport(ExportFields &f) const;

private:
    // A limit entered, written with the event loop at its top; what the unit then holds is shown
    // while the page, and the unit and person it was given for, are still there.
    static QCoro::Task<> writeLimit(QPointer<LimitsPage> page, BackdoorParts p, int i, QString text);

    SetPointLimits &m_limits;
    std::array<LeaveCommitEdit *, 8> m_limitBoxes{};
};

class FaultLabelsPage : public SettingsPage {
    Q_OBJECT
public:
    FaultLabelsPage(QWidget *window, FaultLabels &faults, QWidget *parent);
    void showFault(int i, const QString &text);
    // The words the panel adds after each label, from the off-switch text.
    void showAppendLabels();
    void fillExport(ExportFields &f) const;

private:
    void setAppendLabels(const QString &base);
    // A label entered, written with the event loop at its top; what the unit then holds is shown
    // while the page, and the unit and person it was given for, are still there.
    static QCoro::Task<> writeLabel(QPointer<FaultLabelsPage> page, BackdoorParts p, int i, QString text,
                                    QString lastKnown);

    FaultLabels &m_faults;
    std::array<LeaveCommitEdit *, 5> m_faultBoxes{};
    // What the unit was last seen to hold, shown again when it does not take a change.
    std::array<QString, 5> m_faultHeld;
    std::array<QLabel *, 4> m_append{};
};

class ComTestPage : public SettingsPage {
    Q_OBJECT
public:
    // `serviceFieldsAsked` runs when the service code typed into the terminal box shows the fields.
    ComTestPage(QWidget *window, const BackdoorParts &parts, ServiceTerminal &terminal,
                std::function<void()> serviceFieldsAsked, QWidget *parent);

protected:
    bool eventFilter(QObject *obj, QEvent *e) override;

private:
    void showTerminalBox(const ServiceTerminal::BoxChange &change);

    const BackdoorParts &m_p;
    ServiceTerminal &m_terminal;
    std::function<void()> m_serviceFieldsAsked;
    QLineEdit *m_txtTXD = nullptr;
    QTextEdit *m_lblDisplay = nullptr;
};

} // namespace kv
