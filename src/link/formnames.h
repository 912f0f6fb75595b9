#pragma once
// The windows the program registers, opens, finds and closes, as values of one type, so that a
// name spelled wrong does not build. Their text is the window's object name (compared without
// letter case); text becomes a form only through `formNamed`, which says when no window has it.
#include <QHashFunctions>
#include <QLatin1String>
#include <optional>

#define KV_FORMS(X) \
    X(Main, "Form1") /* the main window: never registered, found by its object name */ \
    X(Setpoints, "frmSetpoints") \
    X(Tune, "frmtune") \
    X(Alarm, "frmAlarm") \
    X(Schedule, "frmSchedule") \
    X(Login, "frmLogin") \
    X(AuditLog, "frmATLog") \
    X(AutoGen, "frmAutoGen") \
    X(Backdoor, "frmBackdoor") \
    X(OpenLog, "frmopen") \
    X(OpenHmiFile, "frmOpenHMIFile") \
    X(LogView, "frmLogView") \
    X(FilterPoints, "frmFilterPoints") \
    X(ConfTK, "frmConfTK") \
    X(GraphProperties, "frmgraph") \
    X(Colors, "frmColors") \
    X(Axes, "frmAxes") \
    X(Legend, "frmLegend") \
    X(Program, "frmProgram") \
    X(Port, "frmPort") \
    X(CommandLine, "frmCommandLine") \
    X(AuxCmd, "frmAuxCmd") \
    X(About, "frmAbout") \
    X(Name, "frmName") \
    X(Print, "frmPrint")

namespace kv {

enum class Form : quint8 {
#define KV_FORM_ID(id, name) id,
    KV_FORMS(KV_FORM_ID)
#undef KV_FORM_ID
};

namespace form {
using enum Form;
}

// Its object name, as the program's files and the window system know it.
QLatin1String formName(Form f);
// The form an object name names, in any letter case; empty when no window is named so.
std::optional<Form> formNamed(const QString &name);

inline size_t qHash(Form f, size_t seed = 0) noexcept { return ::qHash(int(f), seed); }

} // namespace kv
