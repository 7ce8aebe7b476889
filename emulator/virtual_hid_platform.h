// SPDX-License-Identifier: BSD-2-Clause
// A HID platform made of software: virtual tokens beside other, foreign or
// odd HID interfaces, with fault injection at every exchange and a trace of
// every feature report. It implements platform::IHidServices, so the real
// library runs against it unchanged.
//
// Conventions:
// - Interfaces are listed in the order they were added; a pulled-out token
//   keeps its place and returns to it when plugged back in.
// - Paths are "virtual-hid:<n>" (n counts added interfaces from 0) unless an
//   interface setup names its own.
// - Handles (open interfaces, lists, preparsed data) count up from 0x1000 in
//   steps of 4, so they are never 0 and never look like a small status code.
// - An interface that is open cannot be opened a second time: the second
//   OpenExclusive gives SharingViolation until Close.
// - Tokens added without a serial get 0123456789ABCDEF, then that number
//   plus 1, plus 2, ... as 16 upper-case hex digits, one per such token.
// - Exchange index k counts SetFeature calls (failing ones too) since
//   construction or ClearTrace(). A fault armed for index k hits exchange k
//   and is gone: FailExchange(k, Write) keeps the request from the token;
//   Flush or Read let the token execute and lose the reply. ForceStatus(k, b)
//   answers with status b and zero data WITHOUT executing the command: a
//   refusal means the token did nothing. UnplugAtExchange(k, token) pulls the
//   token out just before exchange k, which then fails at the write.
//   ClearTrace() restarts the count, so it disarms every fault armed before
//   it: arm faults after clearing the trace.
// - GetFeature hands out the reply of the handle's last SetFeature once;
//   with no reply pending it returns an all-zero frame.
// - Exchanges on an interface that is not a token, or with a length other
//   than 69 bytes, fail at the write. A reply hook, while set, answers the
//   exchanges of every interface in place of the tokens (fuzzed or recorded
//   replies); the faults above still hit first.
// - Handle checks (off by default; the fuzz harnesses turn them on): a list,
//   handle or preparsed block released twice or never made, used after its
//   release, a feature report of another length or a read with no request
//   before it aborts the process at once, and CheckAllReleased() aborts while
//   one is still held, so that a fuzzer records the input.
// - The trace (every request and reply frame, keys and codes included) is
//   kept only when asked for: TraceMode::On, or EnableTrace(true). Tests
//   ask for it; the tool and the virtual edition of the library run without
//   it, so a long run neither grows nor keeps secrets in memory.
// - The platform is internally locked, so the trace can be read while
//   another thread drives an exchange.
// - Install() returns a ScopedHidServices that makes this platform current
//   until it is destroyed; the platform must outlive it.
#pragma once

#include <array>
#include <cstddef>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "emulator/exchange_trace.h"
#include "emulator/token_state.h"
#include "emulator/virtual_token.h"
#include "platform/hid_services.h"

namespace kovrand::emulator {

// Ways an interface can misbehave during the enumeration and the open.
struct INTERFACE_FAULTS {
    bool bPathReadFails = false;       // GetInterfacePath fails
    std::size_t iReportedPathSize = 0; // what GetInterfacePathSize says; 0: the real size
    bool bHeldElsewhere = false;       // another program has it open: SharingViolation
    bool bOpenFails = false;           // open fails otherwise
    bool bAttributesFail = false;
    bool bPreparsedFails = false;
    bool bCapsFails = false;
    bool bFreePreparsedFails = false;
    bool bProductStringFails = false;
    bool bSerialStringFails = false;
};

// An interface that is not a virtual token (its exchanges fail).
struct INTERFACE_SETUP {
    std::string strPath; // empty: the platform names it
    std::uint16_t wVendorId = 0x046D;
    std::uint16_t wProductId = 0xC52B;
    std::uint16_t wVersion = 0x0100;
    std::uint16_t wFeatureLength = 0;
    std::string strProduct = "USB Receiver";
    std::string strSerial;
    // Bytes the product or serial string call copies as they are, in place
    // of the UTF-16 form of strProduct or strSerial: cut at the caller's
    // buffer, not necessarily terminated, the rest of the buffer zero.
    std::optional<std::vector<std::uint8_t>> vecRawProduct;
    std::optional<std::vector<std::uint8_t>> vecRawSerial;
    INTERFACE_FAULTS faults;

    // A few interfaces the enumeration must cope with.
    static INTERFACE_SETUP Foreign();          // other vendor and product
    static INTERFACE_SETUP ShortReports();     // token ids and product, 64-byte feature reports
    static INTERFACE_SETUP WrongProduct();     // token ids and length, another product string
    static INTERFACE_SETUP HeldElsewhere();    // a foreign interface another program holds
    static INTERFACE_SETUP OpenFails();        // a foreign interface that cannot be opened
    static INTERFACE_SETUP LongDetail();       // GetInterfacePathSize reports more than 4096 bytes
    // The identity of a token (ids, product, report length, this serial),
    // to be answered by a reply hook.
    static INTERFACE_SETUP TokenIdentity(const std::string &strSerial = kDefaultSerial);
};

// Answers one exchange: reads the request and fills the reply (both frames,
// the reply zeroed before); false loses the reply, so that the read fails.
using ReplyHook = std::function<bool(const std::uint8_t *pRequest, std::uint8_t *pReply)>;

enum class TokenMemory {
    Formatted, // an empty file system in area 1, as from the factory
    Blank,     // every memory byte 0xFF
};

struct TOKEN_OPTIONS {
    std::string strSerial; // empty: the platform's next default serial
    std::uint16_t wVersion = kDefaultVersion;
    std::uint16_t wVendorId = device::kTokenVendorId;
    std::uint16_t wProductId = device::kTokenProductId;
    std::string strProduct = device::kTokenProductString;
    std::uint16_t wFeatureLength = platform::kFeatureBufferSize;
    std::array<std::uint8_t, 4> abInfo = TOKEN_IDENTITY{}.abInfo;
    TokenMemory eMemory = TokenMemory::Formatted;
    // Backs the token by this image file: an existing image is loaded (its
    // own identity and contents win over the options), a missing one is
    // created from the options. Empty: the token lives in memory.
    std::string strImagePath;
    std::optional<std::uint64_t> qwRandomSeed; // deterministic command 1
    std::string strPath;                         // empty: the platform names it
};

using TokenPtr = std::shared_ptr<CVirtualToken>;

enum class TraceMode {
    Off, // exchanges are counted, none is kept
    On,  // every exchange is kept for Trace() and the counts
};
using InterfaceId = std::size_t; // position in the order of adding

class CVirtualHidPlatform : public platform::IHidServices {
public:
    explicit CVirtualHidPlatform(TraceMode eTrace = TraceMode::Off)
        : m_bTraceEnabled(eTrace == TraceMode::On)
    {
    }
    ~CVirtualHidPlatform() override = default;
    CVirtualHidPlatform(const CVirtualHidPlatform &) = delete;
    CVirtualHidPlatform &operator=(const CVirtualHidPlatform &) = delete;

    // Makes this platform the process's current one for the scope.
    std::unique_ptr<platform::ScopedHidServices> Install();

    // Adding interfaces. AddToken throws CTokenImageError when the image
    // file is not a sound token image, and std::invalid_argument for
    // identity strings longer than kMaxIdentityString.
    TokenPtr AddToken(const TOKEN_OPTIONS &options = {});
    // Hosts a token made elsewhere (for example loaded from an image).
    TokenPtr AddToken(TokenPtr pToken, const std::string &strPath = {});
    InterfaceId AddInterface(const INTERFACE_SETUP &setup);

    InterfaceId InterfaceOf(const TokenPtr &pToken) const; // throws std::invalid_argument
    std::string PathOf(InterfaceId id) const;
    std::size_t InterfaceCount() const; // present and pulled out
    // The faults of any interface, tokens included, to change between scans.
    void SetFaults(InterfaceId id, const INTERFACE_FAULTS &faults);
    INTERFACE_FAULTS Faults(InterfaceId id) const;

    // Pulling out and plugging back in. A pulled-out interface leaves the
    // list and its open handles fail every call from then on (Close still
    // releases them); the token powers off. Plugging back in powers it up
    // again (state 0, no rewrite); old handles stay dead.
    void Unplug(const TokenPtr &pToken);
    void Unplug(InterfaceId id);
    void Replug(const TokenPtr &pToken);
    void Replug(InterfaceId id);
    bool IsPresent(InterfaceId id) const;
    bool IsOpen(InterfaceId id) const; // held by a live handle of ours

    // The interface list itself cannot be had while this is set.
    void SetListFails(bool bFails);

    // Faults by exchange index.
    void FailExchange(std::uint64_t qwIndex, Stage eStage);
    void ForceStatus(std::uint64_t qwIndex, std::uint8_t bStatus);
    void UnplugAtExchange(std::uint64_t qwIndex, const TokenPtr &pToken);
    void ClearFaults(); // the three above; interface faults stay

    // The trace.
    std::vector<EXCHANGE_RECORD> Trace() const;
    void ClearTrace(); // also restarts exchange indices at 0 and disarms every fault
    std::uint64_t ExchangeCount() const;
    std::vector<COMMAND_TRIPLE> Commands() const;
    std::size_t CountCommand(std::uint8_t bCommand) const;
    std::size_t CountCommand(std::uint8_t bCommand, std::uint8_t bP1, std::uint8_t bP2) const;
    // Off: exchanges are still counted and faults still hit, but no record is
    // kept. The constructor's TraceMode decides where a platform starts.
    void EnableTrace(bool bEnabled);

    // Sleeps this long in every SetFeature and GetFeature (benchmarks).
    void SetTransferLatency(std::uint32_t dwMicroseconds);

    // Replies from elsewhere; an empty hook gives the exchanges back to the tokens.
    void SetReplyHook(ReplyHook hook);

    // Handle checks (see the conventions above).
    void EnableHandleChecks(bool bEnabled);
    void CheckAllReleased() const;

    // platform::IHidServices.
    platform::HidList GetInterfaceList() override;
    bool EnumInterface(platform::HidList list, std::uint32_t iIndex) override;
    bool GetInterfacePathSize(platform::HidList list, std::uint32_t iIndex,
                              std::size_t *pSize) override;
    bool GetInterfacePath(platform::HidList list, std::uint32_t iIndex, char *pBuffer,
                          std::size_t iSize) override;
    void DestroyInterfaceList(platform::HidList list) override;
    platform::OpenOutcome OpenExclusive(const char *szPath, platform::HidHandle *phDevice) override;
    void Close(platform::HidHandle hDevice) override;
    bool GetAttributes(platform::HidHandle hDevice, platform::HidAttributes *pAttributes) override;
    bool GetPreparsedData(platform::HidHandle hDevice, platform::HidPreparsed *pData) override;
    bool GetFeatureReportLength(platform::HidPreparsed data, std::uint16_t *pLength) override;
    bool FreePreparsedData(platform::HidPreparsed data) override;
    bool GetProductString(platform::HidHandle hDevice, void *pBuffer, std::size_t iSize) override;
    bool GetSerialNumberString(platform::HidHandle hDevice, void *pBuffer,
                               std::size_t iSize) override;
    bool SetFeature(platform::HidHandle hDevice, const std::uint8_t *pReport,
                    std::size_t iLength) override;
    bool FlushQueue(platform::HidHandle hDevice) override;
    bool GetFeature(platform::HidHandle hDevice, std::uint8_t *pReport,
                    std::size_t iLength) override;

private:
    struct INTERFACE {
        INTERFACE_SETUP setup; // identity of a token is copied in at adding
        TokenPtr pToken;     // null for a non-token interface
        bool bPresent = true;
    };
    struct OPEN_HANDLE {
        InterfaceId iId = 0;
        bool bAlive = true;
        bool bReplyPending = false;
        TokenFrame abReply{};
        std::uint64_t qwLastExchange = 0;
        Stage eReplyFault = Stage::None; // the fault that waits for this reply's flush or read
    };

    platform::HidHandle NextHandle();
    InterfaceId AddEntry(INTERFACE entry);
    OPEN_HANDLE *LiveHandle(platform::HidHandle hDevice);
    void MarkFailed(std::uint64_t qwIndex, Stage eStage); // in the trace's record of that exchange
    const INTERFACE *InterfaceAt(platform::HidList list, std::uint32_t iIndex) const;
    void UnplugLocked(InterfaceId id);
    InterfaceId IdOfLocked(const TokenPtr &pToken) const;
    void Sleep() const;
    [[noreturn]] static void Misuse(const char *szWhat);
    void CheckList(platform::HidList list) const;
    // The product or serial string of an open interface, unless its fault says it fails.
    bool GetIdentityString(platform::HidHandle hDevice, std::string INTERFACE_SETUP::*pText,
                           std::optional<std::vector<std::uint8_t>> INTERFACE_SETUP::*pRaw,
                           bool INTERFACE_FAULTS::*pFails, void *pBuffer, std::size_t iSize);

    mutable std::mutex m_Mutex;
    std::vector<INTERFACE> m_vecInterfaces;
    std::map<platform::HidList, std::vector<InterfaceId>> m_mapLists;
    std::map<platform::HidHandle, OPEN_HANDLE> m_mapHandles;
    platform::HidHandle m_hLastHandle = 0; // the one m_pLastHandle points at
    OPEN_HANDLE *m_pLastHandle = nullptr;
    std::map<platform::HidPreparsed, InterfaceId> m_mapPreparsed;
    platform::HidHandle m_hNext = 0x1000;
    std::uint64_t m_qwDefaultSerials = 0;
    bool m_bListFails = false;

    std::map<std::uint64_t, Stage> m_mapFailAt;
    std::map<std::uint64_t, std::uint8_t> m_mapForceAt;
    std::multimap<std::uint64_t, TokenPtr> m_mapUnplugAt;
    std::vector<EXCHANGE_RECORD> m_vecTrace;
    // Read without the lock, so that counting and the latency cost a
    // benchmark's loop nothing.
    std::atomic<std::uint64_t> m_qwExchanges = 0;
    std::atomic<std::uint32_t> m_dwLatency = 0;
    bool m_bTraceEnabled;
    ReplyHook m_fnReplyHook;
    bool m_bHandleChecks = false;
    std::set<platform::HidHandle> m_setReleased; // kept while the checks are on
};

} // namespace kovrand::emulator
