// SPDX-License-Identifier: BSD-2-Clause
#include "device/interface_survey.h"

#include <cstring>

#include "crypto/secure_wipe.h"
#include "device/hid_token_device.h"

namespace kovrand::device {

using platform::OpenOutcome;

namespace {

// Walks the platform's interface list and gives each entry the facts that could be read plus one
// verdict. SurveyInterfaces runs the loop and applies the limits that depend on position or on
// earlier interfaces, while Examine reads one opened interface and names the first check it fails.
// VerdictName and VerdictText turn that verdict into output. ProbeToken stands apart: it opens one
// path for exclusive use, times a single exchange through a CHidTokenDevice of its own and closes
// the handle again.
constexpr platform::HidAttributes kTokenIds = {kTokenVendorId, kTokenProductId, 0};

// A product or serial string as the scan reads it: zeroed buffer, UTF-16
// narrowed to its low bytes, cut at the buffer's end.
std::optional<std::string> ReadString(platform::IHidServices &services, platform::HidHandle hDevice,
                                      bool bSerial)
{
    std::uint8_t abString[platform::kStringBufferSize] = {};
    const bool bOk = bSerial ? services.GetSerialNumberString(hDevice, abString, sizeof abString)
                             : services.GetProductString(hDevice, abString, sizeof abString);
    if (!bOk)
        return std::nullopt;
    CHidTokenDevice::NarrowString(abString);
    // The std::string built below reads up to the first zero, so a string that fills the buffer
    // needs this terminator.
    abString[sizeof abString - 1] = 0;
    return std::string(reinterpret_cast<const char *>(abString));
}

// Every fact of an interface opened to examine; the verdict, checked in the
// scan's order, is the first check it fails.
void Examine(platform::IHidServices &services, platform::HidHandle hDevice, INTERFACE_FACTS &facts)
{
    platform::HidAttributes attributes;
    if (services.GetAttributes(hDevice, &attributes))
        facts.attributes = attributes;
    // Holds a preparsed-data or capability failure until the ids have been judged. A foreign
    // interface without preparsed data must come out as Foreign, not NoPreparsed.
    std::optional<Verdict> caps;
    platform::HidPreparsed preparsed = 0;
    if (!services.GetPreparsedData(hDevice, &preparsed)) {
        caps = Verdict::NoPreparsed;
    } else {
        std::uint16_t wLength = 0;
        if (services.GetFeatureReportLength(preparsed, &wLength))
            facts.featureLength = wLength;
        else
            caps = Verdict::NoCaps;
        // The usage is only reported; failing to read it leaves the verdict alone.
        platform::HidUsage usage;
        if (services.GetTopLevelUsage(preparsed, &usage))
            facts.usage = usage;
        // Runs even after NoCaps, since the preparsed data was obtained and must be given back.
        if (!services.FreePreparsedData(preparsed))
            caps = Verdict::FreeFailed; // as in the scan, this one wins
    }
    // Both strings are read whatever failed above, so the report can show them for foreign
    // interfaces too.
    facts.product = ReadString(services, hDevice, false);
    facts.serial = ReadString(services, hDevice, true);

    // The order of these tests decides which reason is reported when several apply. It also guards
    // the dereferences: with caps empty, featureLength has been set, and product and serial are
    // tested before use.
    if (!facts.attributes)
        facts.eVerdict = Verdict::NoAttributes;
    else if (attributes.wVendorId != kTokenVendorId || attributes.wProductId != kTokenProductId)
        facts.eVerdict = Verdict::Foreign;
    else if (caps)
        facts.eVerdict = *caps;
    else if (*facts.featureLength != platform::kFeatureBufferSize)
        facts.eVerdict = Verdict::WrongReportLength;
    else if (!facts.product)
        facts.eVerdict = Verdict::NoProductString;
    else if (*facts.product != kTokenProductString)
        facts.eVerdict = Verdict::WrongProduct;
    else if (!facts.serial)
        facts.eVerdict = Verdict::NoSerialString;
    else
        facts.eVerdict = Verdict::Token;
}

} // namespace

// Each listed interface gets one entry, including those past the scan's limits, which are still
// opened and read so that their facts appear. Only the verdict is then replaced.
INTERFACE_SURVEY SurveyInterfaces(platform::IHidServices &services)
{
    INTERFACE_SURVEY survey;
    const platform::HidList list = services.GetInterfaceList();
    // bListed stays false here, which tells a missing list from one that is merely empty.
    if (list == 0)
        return survey;
    survey.bListed = true;
    // Once true it stays true, and later interfaces get AfterScanEnd.
    bool bScanEnded = false;
    // Counts only entries whose final verdict is Token. The 32nd still keeps that verdict and ends
    // the scan, so a 33rd becomes AfterScanEnd.
    int nTokens = 0;
    // Ends when the platform refuses an index, not at kMaxInterfaces; index 127 is the last one
    // judged on its own merits, and 128 onward are BeyondScanLimit unless the scan ended earlier.
    for (std::uint32_t i = 0; services.EnumInterface(list, i); ++i) {
        INTERFACE_FACTS &facts = survey.vecInterfaces.emplace_back();
        facts.dwIndex = i;
        // The size call's result is not tested: if it leaves 0 here, the length test passes and
        // reading the path decides.
        std::size_t iSize = 0;
        services.GetInterfacePathSize(list, i, &iSize);
        char szPath[platform::kDetailBufferSize] = {};
        // The first such path ends the scan and keeps PathTooLong as its verdict. The entry has no
        // path or facts, and the continue skips the limit checks below because the verdict is
        // already settled.
        if (iSize > platform::kDetailBufferSize) {
            facts.eVerdict = bScanEnded ? Verdict::AfterScanEnd : Verdict::PathTooLong;
            bScanEnded = true;
            continue;
        }
        if (!services.GetInterfacePath(list, i, szPath, sizeof szPath)) {
            facts.eVerdict = Verdict::NoPath;
        } else {
            szPath[sizeof szPath - 1] = 0;
            facts.strPath = szPath;
            platform::HidHandle hDevice = 0;
            // A sharing violation is kept apart from other failures because it ends the scan,
            // whereas an interface that merely fails to open is passed over.
            const OpenOutcome outcome = services.OpenToExamine(szPath, kTokenIds, &hDevice);
            if (outcome == OpenOutcome::SharingViolation) {
                facts.eVerdict = Verdict::HeldElsewhere;
            } else if (outcome != OpenOutcome::Opened) {
                facts.eVerdict = Verdict::OpenFailed;
            } else {
                Examine(services, hDevice, facts);
                // Closed before the next interface is opened, so the survey holds one handle at a
                // time.
                services.Close(hDevice);
            }
        }
        // What the scan's limits leave out, whatever the interface is.
        if (bScanEnded)
            facts.eVerdict = Verdict::AfterScanEnd;
        else if (i >= std::uint32_t(kMaxInterfaces))
            facts.eVerdict = Verdict::BeyondScanLimit;
        // The scan returns 21 at an interface held elsewhere, and it stops
        // with a full device table.
        if (facts.eVerdict == Verdict::HeldElsewhere ||
            (facts.eVerdict == Verdict::Token && ++nTokens == kMaxTokens))
            bScanEnded = true;
    }
    services.DestroyInterfaceList(list);
    return survey;
}

// A new enumerator needs a case here and in VerdictText; without one it is reported as "unknown".
const char *VerdictName(Verdict eVerdict)
{
    switch (eVerdict) {
    case Verdict::Token:
        return "token";
    case Verdict::PathTooLong:
        return "path_too_long";
    case Verdict::AfterScanEnd:
        return "after_scan_end";
    case Verdict::BeyondScanLimit:
        return "beyond_scan_limit";
    case Verdict::NoPath:
        return "no_path";
    case Verdict::HeldElsewhere:
        return "held_elsewhere";
    case Verdict::OpenFailed:
        return "open_failed";
    case Verdict::NoAttributes:
        return "no_attributes";
    case Verdict::Foreign:
        return "foreign";
    case Verdict::NoPreparsed:
        return "no_preparsed_data";
    case Verdict::NoCaps:
        return "no_capabilities";
    case Verdict::WrongReportLength:
        return "wrong_report_length";
    case Verdict::FreeFailed:
        return "free_preparsed_failed";
    case Verdict::NoProductString:
        return "no_product_string";
    case Verdict::WrongProduct:
        return "wrong_product";
    case Verdict::NoSerialString:
        return "no_serial_string";
    }
    return "unknown";
}

// The limits 4096, 32, 128 and 69 are written out in these sentences, so a change to the matching
// constants must be made here too.
std::string VerdictText(Verdict eVerdict)
{
    switch (eVerdict) {
    case Verdict::Token:
        return "taken as a token";
    case Verdict::PathTooLong:
        return "not taken: its path is longer than 4096 bytes, and the scan stops here";
    case Verdict::AfterScanEnd:
        return "not examined: the scan stopped before it (at a path too long, an interface held "
               "elsewhere or the 32nd token)";
    case Verdict::BeyondScanLimit:
        return "not examined: the scan looks at the first 128 interfaces only";
    case Verdict::NoPath:
        return "not taken: its path cannot be read";
    case Verdict::HeldElsewhere:
        return "held by another program: a scan that meets it ends with status 21";
    case Verdict::OpenFailed:
        return "not taken: it cannot be opened (on Linux: the node's permissions, see the udev "
               "rule)";
    case Verdict::NoAttributes:
        return "not taken: its vendor and product ids cannot be read";
    case Verdict::Foreign:
        return "not a token: another vendor or product id";
    case Verdict::NoPreparsed:
        return "not taken: its HID preparsed data cannot be had";
    case Verdict::NoCaps:
        return "not taken: its HID capabilities cannot be read";
    case Verdict::WrongReportLength:
        return "not taken: the token's ids, but its feature reports are not 69 bytes";
    case Verdict::FreeFailed:
        return "not taken: its HID preparsed data cannot be released";
    case Verdict::NoProductString:
        return "not taken: its product string cannot be read";
    case Verdict::WrongProduct:
        // The literal becomes a std::string first so that + joins text.
        return std::string("not taken: the token's ids, but its product string is not \"") +
               kTokenProductString + "\"";
    case Verdict::NoSerialString:
        return "not taken: its serial string cannot be read";
    }
    return "unknown";
}

// When the open fails, dwResult is still 0 and roundTrip zero, so a caller must look at eOpen
// before reading either.
TOKEN_PROBE ProbeToken(platform::IHidServices &services, const std::string &strPath)
{
    TOKEN_PROBE probe;
    platform::HidHandle hDevice = 0;
    probe.eOpen = services.OpenExclusive(strPath.c_str(), &hDevice);
    if (probe.eOpen != OpenOutcome::Opened)
        return probe;
    // Used only for its frame functions. The handle is passed to them directly and never enters
    // this object's table, so it is closed here by hand.
    CHidTokenDevice device(services);
    TOKEN_REPORT request = {};
    request.bCommand = cmd::kGetRandom;
    // Computed from the request, so it comes after the command byte is set.
    request.bCheck = ComputeCheck(request);
    std::uint8_t abReply[platform::kFeatureBufferSize] = {};
    // A steady clock cannot jump when the system time is adjusted. The interval covers sending and
    // receiving only, not the open; if sending fails, it is the length of the failed attempt.
    const auto start = std::chrono::steady_clock::now();
    probe.dwResult = device.SendReport(hDevice, &request);
    if (probe.dwResult == 0)
        probe.dwResult = device.ReceiveReport(hDevice, abReply);
    probe.roundTrip = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    // The status byte means something only after a complete exchange; a transport error keeps its
    // own code.
    if (probe.dwResult == 0)
        probe.dwResult = MapStatus(abReply[kReplyStatusOffset]);
    crypto::SecureWipe(abReply, sizeof abReply);
    services.Close(hDevice);
    return probe;
}

} // namespace kovrand::device
