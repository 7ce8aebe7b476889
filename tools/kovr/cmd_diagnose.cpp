// SPDX-License-Identifier: BSD-2-Clause
// diagnose: what a user in the field sends with a report about a token.
// Every HID interface the system shows, its identity and why the library
// does or does not take it as a token; then each token opened for one
// harmless exchange (command 1), timed.
#include <cstdio>

#include "commands.h"
#include "device/interface_survey.h"
#include "errors.h"
#include "status_names.h"

namespace kovrand::tool {

namespace {

// Surveys the HID interfaces of the system and reports, for each, its ids, usage, report length
// and the verdict on whether it is a token. Diagnose walks the survey once, building a JSON item
// and text lines together, and calls Probe for the interfaces judged to be tokens. Facts that
// could not be read are optionals: they are left out of the JSON and named as unreadable or
// unknown in the text. The session's token must be released around the whole walk, which
// RunDiagnose sees to.
std::string Hex4(std::uint16_t wValue)
{
    // Four digits and the ending zero need five bytes; a 16-bit value cannot print longer than
    // FFFF.
    char sz[8];
    std::snprintf(sz, sizeof sz, "%04X", unsigned(wValue));
    return sz;
}

// A string that was read but is empty shows as a pair of quotes, which keeps it apart from one
// that could not be read.
std::string Quoted(const std::optional<std::string> &text)
{
    return text ? "\"" + Printable(*text) + "\"" : "(unreadable)";
}

// The text is used alone as the JSON reason and after the words "the token" in the printed line,
// so it has to stay a phrase that begins with the verb.
std::string OpenText(platform::OpenOutcome eOpen)
{
    return eOpen == platform::OpenOutcome::SharingViolation
               ? "cannot be opened: held by another program (status 21)"
               : "cannot be opened for use";
}

// The probe of one token, in JSON and as a line.
std::pair<CJson, std::string> Probe(CSession &session, const device::INTERFACE_FACTS &facts)
{
    CJson exchange = CJson::Object();
    const device::TOKEN_PROBE probe = device::ProbeToken(session.Platform(), facts.strPath);
    const bool bOpened = probe.eOpen == platform::OpenOutcome::Opened;
    exchange.Set("opened", bOpened);
    // Without an opened token there was no exchange, so status, status_name and round_trip_us are
    // left out instead of being given as zeros.
    if (!bOpened) {
        exchange.Set("reason", OpenText(probe.eOpen));
        return {exchange, "exchange: not tried, the token " + OpenText(probe.eOpen)};
    }
    const long long iMicros = probe.roundTrip.count();
    exchange.Set("status", probe.dwResult).Set("status_name", StatusName(probe.dwResult));
    exchange.Set("round_trip_us", iMicros);
    char szTime[32];
    // The remainder is padded to three digits, or 12005 microseconds would read as 12.5 ms instead
    // of 12.005 ms.
    std::snprintf(szTime, sizeof szTime, "%lld.%03lld ms", iMicros / 1000, iMicros % 1000);
    const std::string strOutcome =
        probe.dwResult == 0 ? "answered" : "failed (" + DescribeStatus(probe.dwResult) + ")";
    return {exchange, std::string("exchange: command 1 ") + strOutcome + " in " + szTime};
}

void Diagnose(CSession &session, const COutput &out)
{
    const device::INTERFACE_SURVEY survey = device::SurveyInterfaces(session.Platform());
    // A list that could not be had is an error, while a list with no interfaces is a valid report
    // that ends with "0 HID interfaces, 0 taken as tokens."
    if (!survey.bListed)
        throw CToolError(kExitStatus, "the system gives no list of HID interfaces");
    CJson interfaces = CJson::Array();
    int nTokens = 0;
    for (const device::INTERFACE_FACTS &facts : survey.vecInterfaces) {
        const bool bToken = facts.eVerdict == device::Verdict::Token;
        nTokens += bToken ? 1 : 0;
        CJson item = CJson::Object();
        item.Set("index", facts.dwIndex).Set("path", facts.strPath);
        std::string strIds = "ids unreadable";
        // Ids, usage and report length are tested one by one, since an interface may give some of
        // them and not the others; the default text stands where one is missing.
        if (facts.attributes) {
            item.Set("vendor_id", facts.attributes->wVendorId)
                .Set("product_id", facts.attributes->wProductId)
                .Set("version", facts.attributes->wVersion);
            strIds = "vendor " + Hex4(facts.attributes->wVendorId) + "  product " +
                     Hex4(facts.attributes->wProductId) + "  version " +
                     Hex4(facts.attributes->wVersion);
        }
        std::string strUsage = "usage unknown";
        if (facts.usage) {
            item.Set("usage_page", facts.usage->wUsagePage).Set("usage", facts.usage->wUsage);
            strUsage = "usage " + Hex4(facts.usage->wUsagePage) + ":" + Hex4(facts.usage->wUsage);
        }
        std::string strLength = "feature report length unknown";
        if (facts.featureLength) {
            item.Set("feature_report_length", *facts.featureLength);
            strLength = "feature report " + std::to_string(*facts.featureLength) + " bytes";
        }
        if (facts.product)
            item.Set("product", *facts.product);
        if (facts.serial)
            item.Set("serial", *facts.serial);
        item.Set("token", bToken)
            .Set("verdict", device::VerdictName(facts.eVerdict))
            .Set("reason", device::VerdictText(facts.eVerdict));

        out.Line("#" + std::to_string(facts.dwIndex) + " " +
                 (facts.strPath.empty() ? "(path unreadable)" : Printable(facts.strPath)));
        out.Line("   " + strIds + "  " + strUsage + "  " + strLength);
        out.Line("   product " + Quoted(facts.product) + "  serial " + Quoted(facts.serial));
        out.Line("   " + device::VerdictText(facts.eVerdict));
        if (bToken) {
            // An exchange that fails is part of the report: Probe returns it as text and JSON, and
            // the walk goes on to the next interface.
            auto [exchange, strLine] = Probe(session, facts);
            item.Set("exchange", exchange);
            out.Line("   " + strLine);
        }
        interfaces.Push(item);
    }
    out.Emit(CJson::Object()
                 .Set("interfaces", interfaces)
                 .Set("interface_count", survey.vecInterfaces.size())
                 .Set("token_count", nTokens));
    out.Line(std::to_string(survey.vecInterfaces.size()) + " HID interface" +
             (survey.vecInterfaces.size() == 1 ? "" : "s") + ", " + std::to_string(nTokens) +
             " taken as token" + (nTokens == 1 ? "" : "s") + ".");
}

// In the shell the session's token is let go meanwhile, so that it is
// examined and probed as every other.
void RunDiagnose(CSession &session, const COutput &out)
{
    session.WhileReleased([&] { Diagnose(session, out); });
}

} // namespace

void RegisterDiagnoseCommand(CLI::App &app, COMMAND_SINK &sink)
{
    AddCommand(app, sink, "diagnose",
               "every HID interface the system shows (ids, usage, feature report length, serial) "
               "and why each is or is not taken as a token; each token opened for one harmless "
               "exchange, timed. For a report about a token; exits 0 whenever the report is made",
               RunDiagnose);
}

} // namespace kovrand::tool
