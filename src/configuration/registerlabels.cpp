/*
 * Holds the named registers of the panel and the board as text rows and turns rows back into
 * addresses. The two tables are expanded into string lists on first use and kept for the rest of
 * the run; the board table is also padded with empty slots, which BoardRegisterRows leaves out.
 * The first four characters of a row are its address in hex, and RowAddress and FirstRowOfAddress
 * rely on that form. The order of the rows matters too, because a row's place in the list serves
 * as its number.
 */
#include "configuration/registerlabels.h"
#include "link/memorymap.h"

namespace kv::conf {
namespace {

// Rows beginning with "@" stand for a run: "@first last name" gives one row per address, each the
// address and " - " and the name; a name ending in "+" gets the byte offset 2 x (address - first).
// clang-format off
const char *const PanelRows[] = {
    "B600 - Serial Number (ASCII) *",
    "B608 - Temperature offset",
    "B60A - Min. allow. asp-wsp diff. (A501d or later)",
    "B60C - Time Constant  (for Clock adj.)",
    "B60E - Factory Setup Access Code (ASCII) *",
    "B612 - TK_Conf     Bit2 = Low Temp",
    "B614 - OPTIONS",
    "B615 - Air Deviation",
    "B617 - Ch2 Deviation",
    "B619 - Air Upper Limit",
    "B61B - Air Lower Limit",
    "B61D - Ch2 Upper Limit",
    "B61F - Ch2 Lower limit",
    "B621 - Alarm Time",
    "B623 - Override (ASCII)*",
    "B627 - counter (sec) for UART reinit. (1Byte)",
    "B628 - 00 - disable stanby / FF - enable standby",
    "B629 - 00-restart running / FF-restart in standby (once)",
    "B62A - Low temp relay switch pt.  (ex: 0300, 3deg)",
    "B62C - Low temp deadband",
    "B62E - Tvik version (ASCII)*",
    "B633 - aux. sp source (eprom addresses,will change)",
    "B635 - four bytes per mode to enable/disable ",
    "B635 - features in Tvik display:",
    "B635 - Air-P,I,D,MA  dAir-P,I,D,MA ",
    "B635 - Dmp-P,I      Aux-S,A,O,P,I,D",
    "B635 - Wat-P,I,D,MA     X,X,X,X    ",
    "B635 - Rh -P,I,WHL,WLL  DRh-P,I,D,X",
    "B635 - Cascade mode bit enable Tvik 501h...",
    "B639 - 2 Temp mode bit enable",
    "B63D - Dryer mode bit enable",
    "B641 - Slow Damper mode bit enable",
    "B645 - aux ctrl low temp sp constant (door control)",
    "B647 - aux ctrl standard temp wsp offset(door control)",
    "B649 - '***OFF SWITCH FAULT'   v.502 *",
    "B65D - 00h",
    "b65E - '****LOW WATER'         v.502 *",
    "B66B - 00h",
    "B66C - '**TEMPERATURE'         v.502 *",
    "B679 - 00h",
    "B67A - 'HIGH PRESSURE'         v.502 *",
    "B687 - 00h",
    "B688 - '*LOW PRESSURE'         v.502 *",
    "B695 - 00h",
    "B696 - CWSP_LL cascade low wsp",
    "B698 - CWSP_HL cascade high wsp",
    "B69A - M_ASP maximum air sp",
    "B69C - N_ASP minimum air sp",
    "B69E - M_WSP maximum water sp",
    "B6A0 - N_WSP minimum water sp",
    "B6A2 - M_RHSP maximum rh sp",
    "B6A4 - N_RHSP minimum rh sp",
    "B6A6 - SWITCH16",
    "2000 - SCN_C1A     ;'Ch1A out:      xx.x%',0  ;(2016)",
    "2001 - SCN_C1B     ;'Ch1B out:      xx.x%',0  ;(2016)",
    "2002 - FIX_ASP     ;(2005)",
    "2003 - FIX_RSP     ;(2005)",
    "2004 - AMC_SW      ;(2005)",
    "2005 - TO_STAT     ;(2006)",
    "2006 - in_stat     ;(2013)",
    "2007 - M_XSP       ;maximum aux sp",
    "2008 - N_XSP       ;minimum aux sp",
    "2009 - SCN_C2A     ;'Ch2A out:      xx.x%',0  ;(2016)",
    "200A - SCN_C2B     ;'Ch2B out:      xx.x%',0  ;(2016)",
    "200B - DAC_1ALO    ;(2016)",
    "200C - DAC_1AHI    ;(2016)",
    "200D - DAC_1BLO    ;(2016)",
    "200E - DAC_1BHI    ;(2016)",
    "200F - DAC_2ALO    ;(2016)",
    "2010 - DAC_2AHI    ;(2016)",
    "2011 - DAC_2BLO    ;(2016)",
    "2012 - DAC_2BHI    ;(2016)",
    "2013 - DAC_FC1A    ;(2016)",
    "2014 - DAC_FC1A+1  ;(2016)",
    "2015 - DAC_FC1B    ;(2016)",
    "2016 - DAC_FC1B+1  ;(2016)",
    "2017 - DAC_FC2A    ;(2016)",
    "2018 - DAC_FC2A+1  ;(2016)",
    "2019 - DAC_FC2B    ;(2016)",
    "201A - DAC_FC2B+1  ;(2016)",
    "201B - DAC_CONF    ;(2019)",
    "201C - T_UNIT      ;(2022)",
    "201D - AIR_SP      ;(2022)",
    "201E - RH_SP       ;(2022)",
    "201F - WAT_SP      ;(2022)",
    "2020 - AIR_P       ;(2022)",
    "2021 - AIR_I       ;(2022)",
    "2022 - AIR_D       ;(2022)",
    "2023 - dAIR_P      ;(2022)",
    "2024 - dAIR_I      ;(2022)",
    "2025 - dAIR_D      ;(2022)",
    "2026 - sdAIR_P     ;(2022)",
    "2027 - sdAIR_I     ;(2022)",
    "2028 - sdAIR_D     ;(2022)",
    "2029 - AIR_MA      ;(2022)",
    "202A - WAT_P       ;(2022)",
    "202B - WAT_I       ;(2022)",
    "202C - WAT_D       ;(2022)",
    "202D - VLV_P       ;(2022)",
    "202E - VLV_I       ;(2022)",
    "202F - VLVDFT      ;(2022)",
    "2030 - DMP_P       ;(2022)",
    "2031 - DMP_I       ;(2022)",
    "2032 - DMPDFT      ;(2022)",
    "2033 - dRH_P       ;(2022)",
    "2034 - dRH_I       ;(2022)",
    "2035 - dRH_D       ;(2022)",
    "2036 - RH_P        ;(2022)",
    "2037 - RH_I        ;(2022)",
    "2038 - S_SEG       ;(2022)",
    "2039 - LF_SEG      ;(2022)",
    "203A - LT_SEG      ;(2022)",
    "203B - AUX_SP      ;(2022)",
    "203C - AUX_P       ;(2022)",
    "203D - AUX_I       ;(2022)",
    "203E - AUX_D       ;(2022)",
    "203F - HAS_SLV     ;(2022)",
    "2040 - SCN_sOSF    ;'  '   OFF SWITCH FAULT (2024..)",
    "2041 - SCN_sOSF+2  ;' O'",
    "2042 - SCN_sOSF+4  ;'FF'",
    "2043 - SCN_sOSF+6  ;' S'",
    "2044 - SCN_sOSF+8  ;'WI'",
    "2045 - SCN_sOSF+10 ;'TC'",
    "2046 - SCN_sOSF+12 ;'H '",
    "2047 - SCN_sOSF+14 ;'FA'",
    "2048 - SCN_sOSF+16 ;'UL'",
    "2049 - SCN_sOSF+18 ;'T ' - 0",
    "204A - SCN_sLWF    ;'  '   LOW WATER",
    "204B - SCN_sLWF+2  ;'  '",
    "204C - SCN_sLWF+4  ;'LO'",
    "204D - SCN_sLWF+6  ;'W '",
    "204E - SCN_sLWF+8  ;'WA'",
    "204F - SCN_sLWF+10 ;'TE'",
    "2050 - SCN_sLWF+12 ;'R' - 0",
    "2051 - SCN_sTF     ;'  '   TEMPERATURE",
    "2052 - SCN_sTF+2    ;'TE'",
    "2053 - SCN_sTF+4    ;'MP'",
    "2054 - SCN_sTF+6    ;'ER'",
    "2055 - SCN_sTF+8    ;'AT'",
    "2056 - SCN_sTF+10  ;'UR'",
    "2057 - SCN_sTF+12  ;'E' - 0",
    "2058 - SCN_sHPF    ;'HI'   HIGH PRESSURE",
    "2059 - SCN_sHPF+2  ;'GH'",
    "205A - SCN_sHPF+4  ;' P'",
    "205B - SCN_sHPF+6  ;'RE'",
    "205C - SCN_sHPF+8  ;'SS'",
    "205D - SCN_sHPF+10 ;'UR'",
    "205E - SCN_sHPF+12 ;'E' - 0",
    "205F - SCN_sLPF    ;' L'   LOW PRESSURE",
    "2060 - SCN_sLPF+2  ;'OW'",
    "2061 - SCN_sLPF+4  ;' P'",
    "2062 - SCN_sLPF+6  ;'RE'",
    "2063 - SCN_sLPF+8  ;'SS'",
    "2064 - SCN_sLPF+10 ;'UR'",
    "2065 - SCN_sLPF+12 ;'E' - 0 (..2024)",
    "2066 - ACC_CODE    ;'**' (2025..)", // default code digits masked
    "2067 - ACC_CODE+2  ;'**'", // default code digits masked
    "2068 - ADV_CODE    ;'**'", // default code digits masked
    "2069 - ADV_CODE+2  ;'**' (..2025)", // default code digits masked
    "206A - kelm_now",
    "206B - air_act",
    "206C - rh_act",
    "206D - wat_act",
    "206E - x_act",
    "206F - air_out",
    "2070 - wat_out",
    "2071 - x_out",
    "2072 - dry_out",
    "2073 - dmp_out",
    "2074 - rhc_wsp",
    "2075 - slv_flt",
    "2076 - asp_now",
    "2077 - rsp_now",
    "2078 - wsp_now",
    "2079 - xsp_now",
    "207A - MODE_EN",
};
// Expands to 256 rows, from 1001 to 10FF with 1030 twice. Up to 1039 the row number is the address
// less 1001h, so 1015 stands in row 20; the second 1030 takes row 57, and 103A follows in row 58.
// Adding or dropping a row shifts every row after it, so a run's bounds must meet its neighbours
// without a gap or an overlap.
const char *const BoardNamedRows[] = {
    "1001 - Firmware Version",
    "1002 - Firmware Version+2",
    "1003 - Serial Mode",
    "1004 - Serial Port",
    "1005 - Max Step Count",
    "1006 - Step Shut",
    "1007 - Step ntlv",
    "1008 - Run speed",
    "1009 - Run Speed+2",
    "100A - Shut Speed",
    "100B - Shut Speed+2",
    "100C - Direction change delay",
    "100D - Step out hold time",
    "100E - low_max",
    "100F - high_max",
    "1010 - slv_byt",
    "1011 - mast_byt",
    "1012 - a_time",
    "1013 - b_time",
    "1014 - hl_diff",
    "1015 - w_cal",
    "1016 - wc_high",
    "1017 - wc_low",
    "1018 - wat_hoff",
    "1019 - wat_loff",
    "101A - x_cal",
    "101B - xc_high",
    "101C - xc_low",
    "101D - aux_hoff",
    "101E - aux_loff",
    "101F - flt_dis",
    "1020 - flt_max",
    "1021 - fws_max",
    "1022 - LT_damper",
    "1023 - wnet_lo",
    "1024 - wnet_hi",
    "1025 - anet_lo",
    "1026 - anet_hi",
    "1027 - xnet_lo",
    "1028 - xnet_hi",
    "1029 - air_tol",
    "102A - rh_tol",
    "102B - aux_fp",
    "102C - screwy",
    "102D - hr_switch",
    "102E - hr_do",
    "102F - force_ao",
    "1030 - force_wo",
    "1031 - force_xo",
    "1032 - force_do",
    "1033 - force_go",
    "1034 - force_ro",
    "1035 - to_conf",
    "@1036 1039 mod_tbl",
    "1030 - mod_tbl", // a second row for 1030, so that from 103A on row = address - 1000h
    "@103A 1049 mod_tbl",
    "104A - cp_conf",
    "104B - cp_offset",
    "104C - slv_ap",
    "104D - eslv_aso",
    "104E - eslv_ah",
    "104F - eslv_ar",
    "1050 - eslv_ad",
    "1051 - slv_ao",
    "1052 - slv_sw",
    "1053 - eslv_sc",
    "1054 - halvo",
    "1055 - slv_as",
    "1056 - HC2_cnt",
    "1057 - admp_hi",
    "1058 - slv_sps",
    "1059 - slv_ah",
    "105A - slv_ar",
    "105B - dmp_src",
    "105C - scale_set",
    "105D - slv_flt",
    "105E - bd_temp",
    "105F - dry_src",
    "1060 - moff_prst",
    "1061 - slv_HC2",
    "1062 - eslv_xh",
    "1063 - eslv_xr",
    "1064 - eslv_xd",
    "1065 - eslv_xso",
    "1066 - eslv_xsps",
    "1067 - eslv_xs",
    "1068 - slv_xp",
    "1069 - slv_xh",
    "106A - slv_xr",
    "106B - slv_xs",
    "106C - slv_xo",
    "106D - slv_xd",
    "106E - slv_ad",
    "106F - air_act",
    "1070 - air_ctlv",
    "1071 - air_inlv",
    "1072 - air_ntlv",
    "1073 - wat_act",
    "1074 - wat_ctlv",
    "1075 - wat_inlv",
    "1076 - wat_ntlv",
    "1077 - rh_act",
    "1078 - rh_ctlv",
    "1079 - rh_inlv",
    "107A - rh_ntlv",
    "107B - me+addr",
    "107C - hc2_ser1",
    "107D - hc2_ser2",
    "107E - hc2_ser3",
    "107F - hc2_ser4",
    "1080 - hc2_ser5",
    "1081 - maux_max",
    "1082 - switch16",
    "1083 - spec_fxn",
    "1084 - qvx_pbd",
    "1085 - qvx_rate",
    "1086 - dp_en",
    "1087 - aux_act",
    "1088 - aux_ctlv",
    "1089 - aux_inlv",
    "108A - aux_ntlv",
    "@108B 10DA mod_dat+",
    "@10DB 10EC reserved",
    "10ED - dvc_addr",
    "10EE - dvc_code",
    "10EF - cal_ref",
    "10F0 - maux_bas",
    "10F1 - air_sp",
    "10F2 - wat_sp",
    "10F3 - rh_sp",
    "10F4 - aux_sp",
    "10F5 - slv_spc",
    "10F6 - eslv_wh",
    "10F7 - esl_wr",
    "10F8 - eslv_wd",
    "10F9 - wat_pbd",
    "10FA - wat_rate",
    "10FB - HC2_air",
    "10FC - qvx2_src",
    "10FD - qvx6_src",
    "10FE - QVX 2 Manual sp",
    "10FF - QVX 6 Manual sp",
};
// clang-format on

QStringList buildPanelRows()
{
    // The panel table has no "@" runs, so its rows are taken over as written and a row's number is
    // its place in the table. Repeated addresses such as B635 stay as separate rows.
    QStringList rows;
    for (const char *r : PanelRows)
        rows << QString::fromLatin1(r);
    return rows;
}


// Builds the board list in table order, writing out the runs and filling the end with empty slots.
// The result has at least BoardLabelSlots entries; a longer table would not be cut.
QStringList buildBoardSlots()
{
    QStringList rows;
    for (const char *r : BoardNamedRows) {
        const QString row = QString::fromLatin1(r);
        // Ordinary rows go in unchanged. Only a leading "@" marks a run, so that character cannot
        // start a normal label.
        if (!row.startsWith(QLatin1Char('@'))) {
            rows << row;
            continue;
        }
        // Drops the "@" and splits at single spaces into first address, last address and name.
        // Only the third part is used as the name, so the name of a run cannot contain a space.
        const QStringList p = row.mid(1).split(QLatin1Char(' '));
        // value() gives an empty string for a missing part and toInt then gives 0, so a malformed
        // run raises no error here.
        const int first = p.value(0).toInt(nullptr, 16);
        const int last = p.value(1).toInt(nullptr, 16);
        const QString name = p.value(2);
        // Both ends are included: 1036 to 1039 gives four rows. For "@108B 10DA mod_dat+" the
        // offset starts at 0, is 2 for 108C and reaches 2 x 79 = 158 for 10DA. A name without the
        // "+" is repeated unchanged on every row of its run.
        for (int a = first; a <= last; ++a)
            rows << mem::wordText(a) + QStringLiteral(" - ") + name +
                        (name.endsWith(QLatin1Char('+')) ? QString::number(2 * (a - first)) : QString());
    }
    // The empty slots come after the last named row, and BoardRegisterRows takes the first one as
    // the end of the list.
    while (rows.size() < BoardLabelSlots)
        rows << QString();
    return rows;
}

} // namespace

// Returns a reference to one shared list that lasts as long as the program, so callers need not
// copy it.
const QStringList &PanelRegisterLabels()
{
    // A local static is built on the first call, and C++ makes that safe when several threads
    // arrive at once. Later calls cost no more than the return.
    static const QStringList rows = buildPanelRows();
    return rows;
}

// Includes the empty slots at the end, so its size is not the number of named registers. Use
// BoardRegisterRows for a list that people choose from.
const QStringList &BoardRegLabels()
{
    // The trailing underscore keeps the name clear of the slots macro that Qt's headers define.
    static const QStringList slots_ = buildBoardSlots();
    return slots_;
}

// The board rows without the padding, as a list of the caller's own. Row numbers are the same as
// in BoardRegLabels, because nothing before the cut is left out.
QStringList BoardRegisterRows()
{
    QStringList rows;
    for (const QString &s : BoardRegLabels()) {
        // Stops at the first empty slot instead of skipping it. An empty label in the middle of
        // the table would therefore hide every register after it.
        if (s.isEmpty())
            break;
        rows << s;
    }
    return rows;
}

// Reads the address from the first four characters and ignores the rest, so "1015 - w_cal" and a
// bare "1015" both give 1015h. Letter case does not matter, which the panel row written "b65E"
// depends on. Whether the address is in a valid panel or board range is left to the caller.
std::optional<int> RowAddress(const QString &row)
{
    // Covers the empty slots, and also the empty string that QStringList::value returns for a row
    // number outside the list.
    if (row.size() < 4)
        return std::nullopt;
    bool ok = false;
    const int a = row.left(4).toInt(&ok, 16);
    // toInt accepts a sign, so "-001" would pass as -1 and "+100" as 100h. The two extra tests
    // turn such text away.
    if (!ok || row.left(4).contains(QLatin1Char('+')) || row.left(4).contains(QLatin1Char('-')))
        return std::nullopt;
    return a;
}

// Finds the row to show for an address. Where an address is listed more than once the earliest row
// wins: 1030h in the board rows gives 47, not its second row 57, and B635h in the panel rows gives
// 22, the first of seven.
int FirstRowOfAddress(const QStringList &rows, int address)
{
    // Compares an optional with a number: a row without a readable address holds no value and so
    // equals no address, not even 0.
    for (int i = 0; i < rows.size(); ++i)
        if (RowAddress(rows[i]) == address)
            return i;
    // No row carries the address. The caller has to test for -1 before using the result as an
    // index.
    return -1;
}

} // namespace kv::conf
