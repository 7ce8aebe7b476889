// SPDX-License-Identifier: BSD-2-Clause
// init, verify, change-pin, reset: the token's PINs and security state.
#include "commands.h"
#include "access_levels.h"
#include "errors.h"
#include "factory_state.h"
#include "key_slots.h"
#include "pin_prompt.h"
#include "token_properties.h"

namespace kovrand::tool {

namespace {

// The result, such as "level-1 PIN", is used both as a prompt and inside error messages, so a
// change of wording has to read well in both places.
std::string LevelPin(int iLevel) { return "level-" + std::to_string(iLevel) + " PIN"; }

// Initialisation takes the PINs as zero-terminated text.
CSecret ReadNewPinText(int iLevel)
{
    // The check runs as a callback of ReadNewSecret. RunInit hands the PINs over through Text()
    // with no length beside them, so a PIN with a zero byte in the middle would be cut short
    // there. RunChangePin passes a size with its PIN and therefore reads it without this check.
    return ReadNewSecret(LevelPin(iLevel), [iLevel](const CSecret &pin) {
        if (pin.Contains(0))
            throw CUsageError("the new " + LevelPin(iLevel) + " cannot hold a zero byte");
    });
}

// An empty vector still gives an array, so scripts find erased_key_slots and kept_key_slots in the
// JSON of every successful init, even when there is nothing to list.
CJson SlotArray(const std::vector<int> &slots)
{
    CJson array = CJson::Array();
    for (int iSlot : slots)
        array.Push(iSlot);
    return array;
}

struct INIT_OPTIONS {
    int iLevel = 0;
    // These two initial values are also what the help shows: capture_default_str takes them from
    // the fields when the options are registered.
    int iRetries1 = 5;
    int iRetries2 = 5;
    bool bForce = false;
};

void RunInit(const INIT_OPTIONS &o, CSession &session, const COutput &out)
{
    KOVR_CONTEXT pContext = session.Token();
    // A token initialised before takes a new initialisation only at state
    // 2, so its level-2 PIN comes first, before anything else is asked.
    const bool bInitialisedBefore = !IsFactoryState(pContext);
    // The level asked for is raised to 2 only for a token that was initialised before and is below
    // state 2. With --level 1 on such a token at state 0, iLevel becomes 2; on a factory token, or
    // at state 2, it stays 1.
    const int iLevel = bInitialisedBefore && SecurityState(pContext) < 2 ? 2 : o.iLevel;
    try {
        session.PresentPinFor(iLevel);
    } catch (const CUsageError &e) {
        // If the level was not raised, the user's own choice led to the failure and the message
        // fits as it is. If it was raised, the user never asked for level 2, so the new message
        // says why that PIN is needed.
        if (iLevel == o.iLevel)
            throw;
        throw CUsageError("this token was initialised before: init needs its level-2 PIN first (" +
                          std::string(e.what()) + ")");
    }
    // Taken before the initialisation, while the token still holds what is about to go. The same
    // description serves the question below and the report at the end, so both name the same
    // things.
    const INIT_ERASURE erasure = DescribeInitErasure(pContext);
    // With --force the condition stops at its first half and Confirm is never called.
    if (!o.bForce && !Confirm("Initialise token " + session.OpenSerial() + "? Erased: " +
                              erasure.strErased + ". Kept: " + erasure.strKept + "."))
        throw CUsageError("not confirmed; the token was not changed");
    // The new PINs are read after the confirmation, so nobody types them for a run that is then
    // called off. The order is fixed for piped input too: level 1 first, then level 2.
    CSecret pin1 = ReadNewPinText(1);
    CSecret pin2 = ReadNewPinText(2);
    TOKEN_INIT_PARAMS params{pin1.Text(), pin2.Text(), o.iRetries1, o.iRetries2};
    // The status is only kept here and tested after both wipes, because the tests below throw and
    // would otherwise leave before the PINs are cleared.
    const KOVR_STATUS status =
        kovr_SetProperty(pContext, PROP_INITIALIZE, 0, &params, sizeof params);
    pin1.Wipe();
    pin2.Wipe();
    // The hint about the level-2 PIN helps only if that PIN was not already asked for; a refusal
    // at level 2 falls through to the plain message of Check.
    if (status == KOVR_E_REFUSED && iLevel != 2)
        throw CStatusError(status,
                           "cannot initialise the token" +
                               LevelNeededHint("one that was initialised before asks for its "
                                               "level-2 PIN first",
                                               "2"));
    Check(status, "cannot initialise the token");
    // The label is read back from the token, so the report shows what the initialisation really
    // left there. The JSON gets it as read, the text line in printable form.
    const std::string strLabel = ReadLabel(pContext);
    out.Emit(CJson::Object()
                 .Set("initialised", true)
                 .Set("serial", session.OpenSerial())
                 .Set("retries1", o.iRetries1)
                 .Set("retries2", o.iRetries2)
                 .Set("label", strLabel)
                 .Set("erased_key_slots", SlotArray(erasure.vecErasedSlots))
                 .Set("kept_key_slots", SlotArray(erasure.vecKeptSlots)));
    out.Line("Token " + session.OpenSerial() + " initialised: level-1 PIN with " +
             std::to_string(o.iRetries1) + " retries, level-2 PIN with " +
             std::to_string(o.iRetries2) + " retries, label \"" + Printable(strLabel) + "\".");
    out.Line("Erased: " + erasure.strErased + ".");
    out.Line("Kept: " + erasure.strKept + ".");
}

void RunVerify(int iLevel, CSession &session, const COutput &out)
{
    KOVR_CONTEXT pContext = session.Token();
    CSecret pin = ReadSecret(LevelPin(iLevel));
    // No result is tested here: a PIN that is not accepted has to leave by an exception, since
    // everything below reports success.
    PresentPin(pContext, iLevel, pin);
    pin.Wipe();
    // Asked of the token and not derived from iLevel, so the report gives the state the token is
    // really in.
    const int iState = SecurityState(pContext);
    out.Emit(
        CJson::Object().Set("level", iLevel).Set("accepted", true).Set("security_state", iState));
    out.Line("Level-" + std::to_string(iLevel) + " PIN accepted; security state " +
             std::to_string(iState) + ".");
}

struct CHANGE_OPTIONS {
    int iLevel = 0;
    // Selects which PIN authorises the change, while iLevel names the PIN that is replaced.
    bool bUsingLevel2 = false;
};

void RunChangePin(const CHANGE_OPTIONS &o, CSession &session, const COutput &out)
{
    // Checked before the token is fetched or a PIN is asked for, so a wrong combination of options
    // costs no PIN attempt.
    if (o.bUsingLevel2 && o.iLevel != 1)
        throw CUsageError("--using-level2 sets the level-1 PIN (--level 1)");
    KOVR_CONTEXT pContext = session.Token();
    // The token takes a new PIN for a level only while that level (or, for
    // level 1, level 2) is the security state.
    const int iPresent = o.bUsingLevel2 ? 2 : o.iLevel;
    {
        // The inner block ends the life of the current PIN before the new one is read. The prompt
        // says "current level-1 PIN" when a PIN authorises its own replacement, but plain "level-2
        // PIN" with --using-level2, as that PIN stays as it is.
        CSecret current =
            ReadSecret((o.bUsingLevel2 ? std::string() : "current ") + LevelPin(iPresent));
        PresentPin(pContext, iPresent, current);
    }
    CSecret pin = ReadNewSecret(LevelPin(o.iLevel));
    // Three cases remain after the check at the top: level 2 gives 2, level 1 authorised by the
    // level-2 PIN gives 1, and level 1 authorised by its own PIN gives 0.
    const std::int32_t iType = o.iLevel == 2 ? 2 : (o.bUsingLevel2 ? 1 : 0);
    Check(kovr_ChangeCode(pContext, iType, pin.Data(), std::int32_t(pin.Size())),
          "the token refused the new " + LevelPin(o.iLevel));
    pin.Wipe();
    out.Emit(CJson::Object().Set("level", o.iLevel).Set("changed", true));
    out.Line("Level-" + std::to_string(o.iLevel) + " PIN changed.");
}

void RunReset(CSession &session, const COutput &out)
{
    KOVR_CONTEXT pContext = session.Token();
    Check(kovr_ResetSecurityState(pContext, 0), "cannot reset the security state");
    // Read back after the reset, so the message shows the token's answer and not an assumed 0.
    const int iState = SecurityState(pContext);
    out.Emit(CJson::Object().Set("security_state", iState));
    out.Line("Security state reset to " + std::to_string(iState) + ".");
}

} // namespace

void RegisterSecurityCommands(CLI::App &app, COMMAND_SINK &sink)
{
    // The parser fills these fields after this function has returned, and the command reads them
    // later still. The lambda's copy of the shared pointer keeps them alive; a plain local would
    // be gone by then.
    auto init = std::make_shared<INIT_OPTIONS>();
    CLI::App *pInit = AddCommand(app, sink, "init",
                                 "initialise the token: new PINs for both levels, an empty file "
                                 "system with the data areas overwritten, the keys of key files "
                                 "deleted (keys installed by slot number are kept), the default "
                                 "label (asks for confirmation, saying what is erased and kept)",
                                 [init](CSession &s, const COutput &o) { RunInit(*init, s, o); });
    pInit->add_option("--retries1", init->iRetries1, "retry count of the level-1 PIN (1-15)")
        ->capture_default_str()
        ->transform(NumberIn(1, 15));
    pInit->add_option("--retries2", init->iRetries2, "retry count of the level-2 PIN (1-15)")
        ->capture_default_str()
        ->transform(NumberIn(1, 15));
    pInit->add_flag("--force", init->bForce, "do not ask for confirmation");
    AddLevelOption(pInit, init->iLevel);
    pInit->footer(
        "A token initialised before asks for its level-2 PIN first, whether --level 2 is given "
        "or not (unless the shell is at security state 2 already).");

    // The 0 is only a placeholder: --level is required and limited to 1 or 2, so RunVerify does
    // not see it.
    auto level = std::make_shared<int>(0);
    CLI::App *pVerify =
        AddCommand(app, sink, "verify", "present a PIN (asked for) for level 1 or 2",
                   [level](CSession &s, const COutput &o) { RunVerify(*level, s, o); });
    pVerify->add_option("--level", *level, "the level, 1 or 2")
        ->required()
        ->transform(NumberIn(1, 2));

    auto change = std::make_shared<CHANGE_OPTIONS>();
    CLI::App *pChange = AddCommand(
        app, sink, "change-pin", "set a new PIN for a level (asks for the current one first)",
        [change](CSession &s, const COutput &o) { RunChangePin(*change, s, o); });
    pChange->add_option("--level", change->iLevel, "the level whose PIN changes, 1 or 2")
        ->required()
        ->transform(NumberIn(1, 2));
    // The parser accepts this flag with either level; RunChangePin is what rejects it for level 2.
    pChange->add_flag("--using-level2", change->bUsingLevel2,
                      "authorise a new level-1 PIN with the level-2 PIN (for a forgotten or "
                      "blocked level-1 PIN)");

    AddCommand(app, sink, "reset", "reset the token's security state to 0", RunReset);
}

} // namespace kovrand::tool
