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
    // A value holds no byte a unit never sends: printable ASCII, or the framing (CR, LF, DC1)
    // a Modbus command's raw answer keeps.
    for (const QChar c : parsed.value)
        KV_FUZZ_CHECK((c.unicode() >= 0x20 && c.unicode() <= 0x7E) || c == u'\r' || c == u'\n' || c == QChar(0x11));

    IsFormulaToken(formula);
    if (parsed.answered && !parsed.value.isEmpty())
        ApplyReplyFormula(parsed.value, formula);
    // Formulas also meet whatever a simulator or a test hands them directly.
    ApplyReplyFormula(answer, formula);

    // The masking rule: a command that touches no access code is shown as it is; one read from
    // the unit (an echo) counts as the command itself.
    const bool secret = TouchesAccessCodes(cmd);
    if (!secret)
        KV_FUZZ_CHECK(MaskedCommandText(cmd) == cmd);
    KV_FUZZ_CHECK(ShowsAccessCode(cmd.toLatin1()) == secret);

    // A terminal never shows the first answer to a command that touches a code, however it comes.
    RawReplyMask mask;
    mask.commandSent(cmd);
    const QByteArray raw = answer.toLatin1();
    const QByteArray shown = mask.shown(raw) + mask.quiet();
    if (secret && !raw.isEmpty())
        KV_FUZZ_CHECK(shown.startsWith(RawReplyMask::maskedReply()));
    if (!secret && !ShowsAccessCode(raw) && !raw.contains('\x11'))
        KV_FUZZ_CHECK(shown == raw);
    return 0;
}
