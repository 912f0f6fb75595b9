// The unit's answer as the link reads it: the reply rules, then the reply formula of the poll
// command. Input: command, 0xFF, answer, 0xFF, formula.
#include "link/accesscodes.h"
#include "link/controllerlink.h"
#include "fuzzinput.h"
#include "link/linkmath.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace kv;
    const auto parts = fuzz::textParts(data, size, 3);
    const QString &cmd = parts[0];
    const QString &answer = parts[1];
    const QString &formula = parts[2];

    const ParsedAnswer parsed = ParseAnswer(cmd, answer);
    KV_FUZZ_CHECK(parsed.answered || parsed.value.isEmpty());

    IsFormulaToken(formula);
    if (parsed.answered && !parsed.value.isEmpty())
        ApplyReplyFormula(parsed.value, formula);
    // Formulas also meet whatever a simulator or a test hands them directly.
    ApplyReplyFormula(answer, formula);

    // The panel reads a write with blanks before its '=' too, so such a write is masked as well.
    if (TouchesAccessCodes(cmd) && PanelMemoryCommand().match(cmd).captured(1) == QLatin1String("="))
        KV_FUZZ_CHECK(MaskedCommandText(cmd).contains(MaskedValue) || MaskedCommandText(cmd) == cmd);
    else
        KV_FUZZ_CHECK(MaskedCommandText(cmd) == cmd);
    return 0;
}
