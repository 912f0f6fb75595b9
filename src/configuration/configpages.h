#pragma once
// The two configuration pages ("General Configuration 1" and "2") without their widgets: what
// every switch, value field and slider shows (PageValues), how a refresh reads it all from the
// unit, and what each operator change writes. The window shows `values` and forwards changes.
#include "link/unitrecord.h"
#include "platform/hookset.h"
#include "platform/loadingflag.h"
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace kv {
enum class WriteOutcome;
class CommandChannel;
class ControllerMemory;
class UnitIdentifier;
struct LinkState;
struct Services;
enum class Door;
} // namespace kv

namespace kv::conf {

const QStringList &DacSources();    // the 25 analog-output sources, index = code
const QStringList &AuxUnitItems();  // "°C or °F", "psi", "V", "mA"
using Stands = std::function<bool()>;
// What a change awaited left to tell the person: told once its routine goes on as their action.
struct Untaken {
    bool tell = false;
    bool linkClosedBefore = false;
    bool board = false;
};
inline const QString DataNotReceived = QStringLiteral("Data not received correctly.");
inline const QString ValueRefused = QStringLiteral("The value cannot be written: it is not a number the unit can hold.");

// Board registers of the six forced outputs, the seven scaling registers.
inline constexpr std::array<int, 6> ForceRegs{0x102F, 0x1030, 0x1031, 0x1032, 0x1033, 0x1034};
inline constexpr std::array<int, 7> ScaleRegs{0x1025, 0x1026, 0x1027, 0x1028, 0x1023, 0x1024, 0x1123};
// Panel words of the analog-output channel scaling, Low/High of Ch1A, Ch1B, Ch2A, Ch2B.
inline constexpr std::array<int, 8> ChannelScaleAddrs{0x200B, 0x200C, 0x200D, 0x200E, 0x200F, 0x2010, 0x2011, 0x2012};
inline constexpr std::array<int, 3> SlaveRegs{0x104D, 0x104E, 0x104F}; // offset, band, integration

enum class ModbusPreset { None, MultQVX, SlvUnit1, SlvUnit2, SlvUnit3, QVXAux, MRTD };
// The preset whose code board word 10F0 holds; none for a code of no preset.
std::optional<ModbusPreset> ModbusPresetOf(const QString &word10F0);

struct PageValues {
    // General Configuration 1
    bool sensorRTD = false; // optRTD, else optHC
    bool displayRH = false; // chkDisRH
    bool autoSensorSelect = false;
    bool sensorOptionsEnabled = true;
    bool twoTempRTD = false; // optRTD1_RTD2, else optHC_RTD
    QString dewPointSwitch = QStringLiteral("00.00");
    std::array<int, 7> scaleSlider{};
    std::array<QString, 7> scaleLabel{};
    std::array<bool, 7> scaleRed{};
    QString maxStep;
    std::array<int, 6> forceSlider{};
    std::array<bool, 6> forced{};
    std::array<QString, 6> forceLabel{};
    std::array<bool, 6> forceRed{};
    bool slave = false, master = false;
    bool slaveControlsEnabled = true;
    std::optional<ModbusPreset> modbusPreset;
    std::optional<int> slaveSetPoint; // optSlaveSP
    std::array<QString, 3> slaveValues{QStringLiteral("00.00"), QStringLiteral("00.00"), QStringLiteral("00.00")};
    int modPort = -1; // cmbModPort: 0 MODBUS, 1 EDGETECH chilled mirror
    bool exemptScaling = false;
    std::array<QString, 8> channelScale{};
    bool range05V = false; // Option1, else Option2 "0 - 10V"
    std::array<int, 4> dacSource{-1, -1, -1, -1};
    std::array<int, 4> dacForceSlider{};
    std::array<QString, 4> dacForceLabel{};
    std::array<bool, 4> dacForceRed{};
    std::array<bool, 4> invert{};
    // General Configuration 2
    bool freezeProtection = true; // chkFPEnable
    bool freezeAuxRTD = false;    // optRTD2, else optRTD1
    bool dewPointFP = false;      // chkDPFP
    bool dewPointFPEnabled = true;
    bool dpEnable = false;        // chkdp_en
    QString accessCode, advancedCode; // shown masked
    std::optional<int> damperSource, dryerSource, auxSpSource;
    bool fwspAlm = false;
    std::array<bool, 6> modeEnable{};
    bool programmableEnableEnabled = true; // chkModeEn(5)
    int qvx2Source = -1, qvx6Source = -1;  // rows of the board register list
    int auxUnits = -1;
    std::array<QString, 4> adLow{}, adHigh{};
    std::array<bool, 4> asAux{};
};

// The command editor of the Modbus page.
struct ModbusEditor {
    int ModCmdNum = 1;
    int shown = 0; // counts the commands shown and saved: the editor's boxes then show the board's
    QString device, function, slaveRegister, boardRegister; // function: "Read", "Write" or raw digits
    bool orxImport = false, tempOffset = false;
    bool editable = true;
    bool boardRegisterWhite = false;
    QString qvx1SetPoint, qvx2SetPoint;
    bool qvx1Editable = false, qvx2Editable = false;
};
inline const QString ModbusEntryRefused =
    QStringLiteral("The command cannot be saved: the device address takes one or two hex digits and each register "
                   "one to four.");

struct PagesHooks {
    std::function<void(bool)> busyCursor;
    std::function<void(bool)> setFwspAlm;              // the program-wide flag
    std::function<void(bool)> setProgrammableEnabled;  // optPG of the compact panel
    std::function<void()> pressSteadyState;            // as the Steady State button

    QStringList missing() const
    {
        return hooks::unset<PagesHooks>({
            {"busyCursor", bool(busyCursor)}, {"setFwspAlm", bool(setFwspAlm)},
            {"setProgrammableEnabled", bool(setProgrammableEnabled)},
            {"pressSteadyState", bool(pressSteadyState)}
        });
    }
};

class ConfigPages {
public:
    ConfigPages(CommandChannel &channel, ControllerMemory &memory, UnitIdentifier &identifier, const LinkState &link,
                UnitRecord unit, Services &services, PagesHooks hooks);

    PageValues values;
    LoadingFlag IsLoading;

    // "Refresh All": everything from the unit.
    void ReadConfigPages();
    // The same through the door given, the views not told, for a caller that holds IsLoading
    // raised until it has shown them; false when the window went on the way (`stands` is asked
    // after each exchange).
    QCoro::Task<bool> readPages(Door door, std::function<bool()> stands, bool holdPolling = false);

    // The pages that show the values: every one is refreshed after each read and each change,
    // so no page goes on showing an older state than another. A view leaves with its object.
    void addView(QObject *view, std::function<void()> refresh);
    void valuesChanged();

    // Switches.
    void setSensorRTD(bool rtd);
    void setDisplayRH(bool on);
    void setAutoSensorSelect(bool on);
    void setTwoTempRTD(bool rtd1rtd2);
    void setMaster(bool on);
    void setSlave(bool on);
    void setSlaveSetPoint(int index);
    void setExemptScaling(bool on);
    void setDacSource(int k, int index);
    void setInvert(int k, bool on);
    void setRange05V(bool on);
    void setFreezeProtection(bool on);
    void setFreezeAuxRTD(bool aux);
    void setDewPointFP(bool on);
    void setDpEnable(bool on);
    void setDamperSource(int index);
    void setDryerSource(int index);
    void setAuxSpSource(int index);
    void setModeEnable(int k, bool on);
    void setMakeAuxTemp(int k, bool on);
    void setAuxUnits(int index);
    void setFwspAlm(bool on);

    // Value fields, committed with the text typed.
    QString WriteMMFixed(int address, const QString &text);
    QString WriteAMFixed(int reg, const QString &text);
    void commitChannelScale(int i, const QString &text);
    void commitSlaveValue(int i, const QString &text);
    void commitDewPointSwitch(const QString &text);
    void commitMaxStep(const QString &text);
    QCoro::Task<Untaken> commitMaxStep(Door door, QString text, Stands stands);
    void commitAnalogInputScale(int k, bool high, const QString &text);
    void commitAccessCode(bool advanced, const QString &text);
    // Sliders.
    void ApplyOutputForce(int k, int slider, bool forced);
    void applyOutputScale(int k, int slider);
    // The same through the door given; `stands` is asked after each exchange and pause.
    QCoro::Task<Untaken> applyOutputForce(Door door, int k, int slider, bool forced, Stands stands);
    QCoro::Task<Untaken> applyOutputScale(Door door, int k, int slider, Stands stands);
    void tell(const Untaken &u)
    {
        if (u.tell)
            notTaken(u.linkClosedBefore, u.board);
    }
    void ApplyAnalogForce(int k, int slider);
    // Modbus page.
    ModbusEditor modbus;
    void ShowModbusCommand();
    QCoro::Task<bool> showModbusCommand(Door door, std::function<bool()> stands);
    void SaveModbusCommand();
    void stepModbusCommand(int delta); // "<" and ">", wrapping 1..20
    // Enter in the command number box; false when the text names no command (nothing shown).
    bool enterModbusCommandNumber(const QString &text);
    void chooseBoardRegisterRow(const QString &row); // cmbORXReg
    void choosePreset(ModbusPreset preset);
    void setModPort(int index);
    void qvxSourceChosen(int combo, int row); // combo 0: cmbQVX2_src, 1: cmbQVX6_src
    // "HC2" 7B46, "HM4" 7B48 into 1100..1107; false when the board did not take them all.
    [[nodiscard]] bool writeRotronic(const QString &word);
    // Buttons.
    void resetPanel();
    void resetBoard();
    void boardCopReset();

private:
    static void chooseQvx(PageValues &v, ModbusEditor &m, int combo, int row, const QString &setPointWord);
    // A fixed-point text written as the panel's hex hundredths; the value read back, or "" when
    // the text is no valid limit or the write failed.
    QString writeFixed(const QString &text, bool board, const std::function<QString(const QString &)> &write);
    QString query(const QString &cmd);
    // The pages' writes: a word the unit now holds, or a command answered (and, with `expected`,
    // answered with that value); otherwise the operator is told once and false comes back.
    bool wordWritten(bool panel, const QString &addr, const QString &value);
    bool commandTaken(const QString &command, const QString &expected = QString());
    // What a change that was not taken amounts to and the one message for it; `linkClosedBefore`:
    // the link refused to send when the change was made; `board`: a word of the board.
    WriteOutcome notTakenOutcome(bool linkClosedBefore, bool board = false) const;
    void notTaken(bool linkClosedBefore, bool board = false);
    // A read a change depends on came back incomplete: said once, nothing written; false.
    bool readFailed();
    bool panelBitWrite(const QString &addr, quint16 mask, bool on, bool wholeWord);
    bool boardChangeBit(int reg, quint16 mask, bool on);
    bool boardReplaceHighByte(int reg, const QString &high);
    // Read, change, write back, the write confirmed by the board's answer.
    bool board1035(quint16 mask, bool on);
    // A sensor switch held in both board word 1035 and panel word 2005; false (the operator
    // told) unless both were confirmed.
    bool sensorPair(quint16 boardMask, quint16 panelMask, bool on);
    // A board word written and confirmed by the value it now holds.
    bool boardWritten(const QString &reg, const QString &value);
    QString sendAnswered(const QString &cmd, int tries, double pause);
    QCoro::Task<QString> sendAnswered(Door door, QString cmd, int tries, double pause, Stands stands);

    CommandChannel &m_channel;
    ControllerMemory &m_memory;
    UnitIdentifier &m_identifier;
    const LinkState &m_ls;
    UnitRecord m_unit; // the Temp Only display flag after its write
    Services &m_sv;
    PagesHooks m_hooks;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_views;
    bool m_auxBusy = false;
};

} // namespace kv::conf
