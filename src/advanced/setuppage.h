#pragma once
// The "Setup and Control" page: the unit's values, the panel's option bits, the program's own
// options, Refresh All and Export Settings.
#include "advanced/backdoorparts.h"
#include "advanced/settingspage.h"
#include "advanced/optionbits.h"
#include "advanced/programoptions.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <array>
#include <functional>
#include <map>
#include <utility>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QScrollBar;

namespace kv {

struct BackdoorParts;
struct BackdoorSession;
struct ExportFields;
class UnitValues;

class SetupPage : public SettingsPage {
    Q_OBJECT
public:
    SetupPage(QWidget *window, const BackdoorParts &parts, BackdoorSession &session, UnitValues &values,
              OptionBits &bits, ProgramOptions &options, QWidget *parent);

    // What the refresh read, into the controls; the handlers of the boxes it ticks run as they change.
    void showSerialNumber(const QString &sn);
    void showFirmwareVersion(const QString &sv);
    void showOffset(qint16 offset);
    void showValue(int i, const QString &text);
    void showUartCounter(int count);
    void showBoardSerial(const QString &sn);
    void showBits(const std::vector<std::pair<OptionBit, bool>> &ticks);
    void refreshOption(ProgramOption id);
    void showFilter(int points);
    void showButtons();
    // Without a unit that answers, the program's own options take the whole page.
    void giveOptionsWholePage();
    void toggleExport();
    // The service mode shows the serial number and firmware as boxes, not as labels.
    void enterServiceMode();

    void fillExport(ExportFields &f) const;

signals:
    void refreshAsked();
    void exportAsked();

protected:
    bool eventFilter(QObject *obj, QEvent *e) override;

private:
    // A fixed-point value entered, written with the event loop at its top; what the unit then
    // holds is shown while the page, and the unit and person it was given for, are still there.
    static QCoro::Task<> writeValue(QPointer<SetupPage> page, BackdoorParts p, int i, QString text, QString old);

    void buildUnitValues();
    void buildOptionBits();
    void buildProgramOptions();

    const BackdoorParts &m_p;
    BackdoorSession &m_s;
    UnitValues &m_values;
    OptionBits &m_bits;
    ProgramOptions &m_programOptions;

    std::map<OptionBit, QCheckBox *> m_bitBoxes;
    std::map<ProgramOption, QCheckBox *> m_optionBoxes;
    std::array<LeaveCommitEdit *, 5> m_valueBoxes{};
    // What the unit was last seen to hold, shown again when it does not take a change.
    qint16 m_heldOffset = 0;
    int m_heldUart = 0;
    LeaveCommitEdit *m_txtSN = nullptr, *m_txtSV = nullptr, *m_txtFilter = nullptr;
    QLabel *m_lblSN = nullptr, *m_lblSV = nullptr, *m_txtOffset = nullptr, *m_lblUART = nullptr,
           *m_lblHC2Ser = nullptr;
    QScrollBar *m_vscroll1 = nullptr, *m_vscroll2 = nullptr, *m_vscroll3 = nullptr;
    QPushButton *m_cmdRefresh = nullptr, *m_cmdExport = nullptr;
    QGroupBox *m_frmVntl = nullptr;
};

} // namespace kv
