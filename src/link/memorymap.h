#pragma once
// Where things live in the panel controller and the control board, and how their contents are
// encoded. Addresses travel as hex text, so panel addresses are kept as the text sent.
#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>

namespace kv::mem {

// ---- Panel memory ("?MM" / "=MM") ------------------------------------------------------------
// Byte regions: addresses whose text begins with "0", and B600 up. Everything else holds words.
inline constexpr const char *ALARM = "000A";
inline constexpr const char *SWITCH16 = "000E";
inline constexpr const char *CalReference = "0014"; // Fixed100
inline constexpr const char *TO_STAT = "2005";
inline constexpr const char *InStat = "2006";
inline constexpr const char *AccessCodes = "2066"; // two words of 4 characters each, 2066..2069
inline constexpr const char *MODE_EN = "207A";
inline constexpr const char *WaterAlarmWords = "207B"; // 207B..207D

inline constexpr const char *SerialNumber = "B600"; // AsciiHex, SerialNumberChars characters
inline constexpr int SerialNumberChars = 7;
inline constexpr const char *TempOffset = "B608";      // Fixed100
inline constexpr const char *MinAspWspDiff = "B60A";   // Fixed100
inline constexpr const char *TK_Conf = "B612";         // HexByte
inline constexpr const char *OPTIONS = "B614";         // HexByte; first field of the alarm block
inline constexpr const char *AirDeviation = "B615";    // Fixed100
inline constexpr const char *Ch2Deviation = "B617";
inline constexpr const char *AirUpperLimit = "B619";
inline constexpr const char *AirLowerLimit = "B61B";
inline constexpr const char *Ch2UpperLimit = "B61D";
inline constexpr const char *Ch2LowerLimit = "B61F";
inline constexpr const char *AlarmTime = "B621";       // HexWord, seconds
inline constexpr const char *StandbyByte = "B628";     // HexByte
inline constexpr const char *RestartByte = "B629";     // HexByte
inline constexpr const char *LowTempRelayPoint = "B62A"; // Fixed100
inline constexpr const char *LowTempDeadband = "B62C";   // Fixed100
inline constexpr const char *PanelVersion = "B62E";      // AsciiHex, PanelVersionChars characters
inline constexpr int PanelVersionChars = 4;
inline constexpr const char *AuxLowTempSpConstant = "B645"; // Fixed100
inline constexpr const char *AuxStdTempWspOffset = "B647";  // Fixed100
inline constexpr const char *FaultTextOffSwitch = "B649";   // AsciiHex, 20 characters
inline constexpr int FaultTextOffSwitchChars = 20;
inline constexpr const char *FaultTextLowWater = "B65E";    // AsciiHex, 13 characters each
inline constexpr const char *FaultTextTemperature = "B66C";
inline constexpr const char *FaultTextHighPressure = "B67A";
inline constexpr const char *FaultTextLowPressure = "B688";
inline constexpr int FaultTextChars = 13;
inline constexpr const char *CWSP_LL = "B696"; // Fixed100
inline constexpr const char *CWSP_HL = "B698";
inline constexpr const char *M_ASP = "B69A";
inline constexpr const char *N_ASP = "B69C";
inline constexpr const char *M_WSP = "B69E";
inline constexpr const char *N_WSP = "B6A0";
inline constexpr const char *M_RHSP = "B6A2";
inline constexpr const char *N_RHSP = "B6A4";
inline constexpr const char *SWITCH16Copy = "B6A6"; // non-volatile copy of SWITCH16
inline constexpr const char *ManualAdjustWord = "B7CF"; // Fixed100, panels below firmware 503m

// SWITCH16 (000E), a 16-bit word. A byte write to 000E changes the high byte.
inline constexpr quint16 SwAlarm = 0x0001;
inline constexpr quint16 SwLowTempMode = 0x0002;
inline constexpr quint16 SwUnitOn = 0x0008;
inline constexpr quint16 SwCalSensor = 0x0030; // 00 water, 10 auxiliary, 20 air, 30 RH
inline constexpr quint16 SwCalSensorWater = 0x0000;
inline constexpr quint16 SwCalSensorAux = 0x0010;
inline constexpr quint16 SwCalSensorAir = 0x0020;
inline constexpr quint16 SwCalSensorRH = 0x0030;
inline constexpr quint16 SwCalSpan = 0x0040;
inline constexpr quint16 SwCalStrobe = 0x0080;
inline constexpr quint16 SwControl0100 = 0x0100; // compared by the control-change guard
inline constexpr quint16 SwHC2Fault = 0x0400;
inline constexpr quint16 SwCoilProtOff = 0x1000;
inline constexpr quint16 SwAuxSPManual = 0x2000;
inline constexpr quint16 SwFastWSPOff = 0x4000;
inline constexpr quint16 SwCalWipe = 0x8000;

// ALARM (000A), a byte.
inline constexpr quint8 AirAlarm = 0x01;
inline constexpr quint8 Ch2Alarm = 0x02;

// in_stat (2006), a word; non-zero blocks starting the unit.
inline constexpr quint16 InOffSwitch = 0x0001;
inline constexpr quint16 InLowWater = 0x0002;
inline constexpr quint16 InTemperature = 0x0004;
inline constexpr quint16 InHighPressure = 0x0008;
inline constexpr quint16 InLowPressure = 0x0010;
inline constexpr quint16 InSensorFault = 0x0400;

// OPTIONS (B614), a byte.
inline constexpr quint8 OptAlarmsAsFaults = 0x01;
inline constexpr quint8 OptLockSetPoints = 0x06; // both bits together
inline constexpr quint8 OptWaterLimits = 0x10;
inline constexpr quint8 OptCh2Limits = 0x20;
inline constexpr quint8 OptAirLimits = 0x40;
inline constexpr quint8 OptAlarmsEnabled = 0x80;

// TO_STAT (2005), a word.
inline constexpr quint16 TODisplayRH = 0x0200;
inline constexpr quint16 DryerLowTemp = 0x0400;

// Other flag bytes.
inline constexpr quint8 TkAutoModeChangeDisabled = 0x80; // TK_Conf (B612)
inline constexpr quint8 StandbyEnable = 0x01;            // B628
inline constexpr quint8 CalibrationEnable = 0x02;        // B628
inline constexpr quint8 RestartInStandby = 0x01;         // B629

// MODE_EN (207A): which modes the panel offers.
enum class ModeEnable { RhCascade = 0, TwoTemperature, Dryer, SlowDamper, TempOnly, Programmable };
constexpr quint16 modeEnableBit(ModeEnable m) { return static_cast<quint16>(0x0100u << static_cast<int>(m)); }

// Tune-menu masks: two panel reads per control mode, the first the high half; item i is bit 31 - i.
struct TuneMaskAddresses {
    const char *high;
    const char *low;
};
// In control-mode order: Rh Cascade, Two Temperature, Dryer, Slow Damper, Temp Only.
inline constexpr std::array<TuneMaskAddresses, 5> TuneMenuMasks{{
    {"B635", "B637"}, {"B639", "B63B"}, {"B63D", "B63F"}, {"B641", "B643"}, {"C645", "C647"}}};
inline constexpr int TuneMenuItems = 32;
constexpr bool tuneItemSet(quint32 mask, int item) { return item >= 0 && item < 32 && ((mask >> (31 - item)) & 1u); }
constexpr quint32 withTuneItem(quint32 mask, int item, bool on)
{
    if (item < 0 || item >= 32)
        return mask;
    const quint32 bit = 1u << (31 - item);
    return on ? (mask | bit) : (mask & ~bit);
}
// Both words must be complete (four hex digits each).
std::optional<quint32> tuneMaskFromWords(const QString &highWord, const QString &lowWord);

// ---- Board memory ("?AM" / "=AM"), one word per address 1000..11FF ------------------------------
inline constexpr int BoardFirmware = 0x1001; // also the presence probe
inline constexpr int BoardFirmware2 = 0x1002;
inline constexpr int SlaveAirTemp = 0x104C;  // hundredths offset by 30 degrees
inline constexpr int SlaveAirOutput = 0x1051; // Percent65536
inline constexpr int SlaveAirSetPoint = 0x1055;
inline constexpr int HC2Serial1 = 0x107C; // 107C..1080, AsciiHex, 2 characters each
inline constexpr int HC2SerialWords = 5;
inline constexpr int SpecFxn = 0x1083; // "=AM 1083 0080" re-initialises the board's memory
inline constexpr int BoardFirst = 0x1000;
inline constexpr int BoardLast = 0x11FF;

// ---- Encodings --------------------------------------------------------------------------------
// Decoders take what came off the wire and refuse anything that is not exactly the expected form,
// so a short or garbled answer never turns into a plausible value.

bool isHexDigits(const QString &text, int length = -1); // all hex digits (any case), optional exact length
// HexWord: exactly four hex digits.
std::optional<quint16> decodeHexWord(const QString &hex);
QString encodeHexWord(quint16 w);
// The low 16 bits of a number (an address, a signed or wider value) as a word.
inline QString wordText(int v) { return encodeHexWord(static_cast<quint16>(v)); }
// HexByte: the addressed byte of a complete panel read (the first two of its four digits).
std::optional<quint8> decodeHexByte(const QString &panelReply);
QString encodeHexByte(quint8 b);
// Fixed100: signed 16-bit hundredths, two's complement. Encoding rounds to hundredths and refuses
// what does not fit in 16 bits.
std::optional<double> decodeFixed100(const QString &hex);
std::optional<QString> encodeFixed100(double value);
// AsciiHex: one character (Latin-1) per pair of hex digits. Decoding needs an even count of hex
// digits; NUL characters stay in the text.
std::optional<QString> decodeAsciiHex(const QString &hex);
// Pads with blanks to `width` characters (when given) first; characters beyond Latin-1 become "?".
QString encodeAsciiHex(const QString &text, int width = -1);
// Percent65536: w / 65536 x 100.
constexpr double percentOf65536(quint16 w) { return static_cast<double>(w) * 100.0 / 65536.0; }
// Board temperature words: unsigned hundredths offset by 30 degrees.
constexpr double boardOffsetTemperature(quint16 w) { return static_cast<double>(w) / 100.0 - 30.0; }

// The bit-change step on a flag byte: the new byte as the two hex digits to write.
constexpr quint8 withBits(quint8 byte, quint8 mask, bool on)
{
    return on ? static_cast<quint8>(byte | mask) : static_cast<quint8>(byte & ~mask);
}

// Panel addressing: bytes step by 2 per read, words by 1 (the address text decides, as it is sent).
bool isPanelByteAddress(const QString &addr);

} // namespace kv::mem
