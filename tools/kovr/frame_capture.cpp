// SPDX-License-Identifier: BSD-2-Clause
#include "frame_capture.h"

#include <cstdio>

#include "io/whole_file.h"

namespace kovrand::tool {

using platform::HidHandle;

namespace {

// Only reports of exactly this length are recorded as frames. The check byte is the last one,
// index 68 of 69, and the data bytes lie between the four leading bytes and it.
constexpr std::size_t kFrameLength = platform::kFeatureBufferSize;
constexpr std::size_t kCheckByte = kFrameLength - 1;
constexpr std::size_t kDataStart = 4; // data byte 0 of a frame

// Frame bytes first .. first + count - 1 of data bytes from iFirstData.
std::vector<std::size_t> DataBytes(std::size_t iFirstData, std::size_t iCount)
{
    // DataBytes(1, 18) gives indices 5 to 22 and then 68. The check byte is added each time
    // because, left readable, it would give away the XOR of the blanked bytes.
    std::vector<std::size_t> bytes;
    for (std::size_t i = 0; i < iCount; ++i)
        bytes.push_back(kDataStart + iFirstData + i);
    bytes.push_back(kCheckByte);
    return bytes;
}

// A UTF-16LE string from the HID services, as text for a capture line:
// the low bytes, anything unprintable as '?'.
std::string NarrowText(const void *pBuffer, std::size_t iSize)
{
    // Works on pairs of bytes and stops at a zero pair or the end of the buffer, so an
    // unterminated string is handled and an odd last byte is ignored. Control characters become
    // '?' too, which keeps a capture entry on one line.
    const auto *pBytes = static_cast<const std::uint8_t *>(pBuffer);
    std::string strText;
    for (std::size_t i = 0; i + 1 < iSize; i += 2) {
        if (pBytes[i] == 0 && pBytes[i + 1] == 0)
            break;
        const bool bPrintable = pBytes[i + 1] == 0 && pBytes[i] >= 0x20 && pBytes[i] < 0x7F;
        strText += bPrintable ? char(pBytes[i]) : '?';
    }
    return strText;
}

std::string Hex4(std::uint16_t wValue)
{
    char sz[8];
    std::snprintf(sz, sizeof sz, "%04X", unsigned(wValue));
    return sz;
}

} // namespace

std::vector<std::size_t> SecretBytesOf(std::uint8_t bCommand)
{
    // A command not listed here is recorded in full. A new command whose request carries a code or
    // a key needs a case here before it can be captured without showing it.
    switch (bCommand) {
    case 0x08: // create a key: the 16 key bytes
    case 0x09: // change a key
        return DataBytes(0, 16);
    case 0x0D: // verify a code: its 8 bytes
        return DataBytes(0, 8);
    case 0x0E: // change a code: the new code and its XOR
        return DataBytes(0, 9);
    case 0x8D: // initialise: both codes, each with its XOR
        // Two codes of 8 bytes, each with its XOR byte, make 18. They start at data byte 1, so
        // data byte 0 stays readable.
        return DataBytes(1, 18);
    default:
        return {};
    }
}

// Splits the frame into runs and writes each one as an item. The vector must hold kFrameLength
// flags, since each index is looked up in it.
std::string CaptureFrameText(const std::uint8_t *pFrame, const std::vector<bool> &blanked)
{
    std::string strText;
    std::size_t i = 0;
    while (i < kFrameLength) {
        std::size_t iEnd = i + 1;
        // A run never mixes blanked and readable bytes. Blanked neighbours join whatever their
        // values, so the text doesn't show where a secret repeats a byte; readable ones join only
        // when equal. Four zero bytes give "00*4", while two stay "00 00".
        while (iEnd < kFrameLength && blanked[iEnd] == blanked[i] &&
               (blanked[i] || pFrame[iEnd] == pFrame[i]))
            ++iEnd;
        char szByte[4];
        std::snprintf(szByte, sizeof szByte, "%02X", unsigned(pFrame[i]));
        std::string strItem = blanked[i] ? "__" : szByte;
        // A run is written once with its count when that is shorter.
        if (iEnd - i >= 3)
            strItem += "*" + std::to_string(iEnd - i);
        else
            for (std::size_t j = i + 1; j < iEnd; ++j)
                strItem += std::string(" ") + (blanked[i] ? "__" : szByte);
        strText += (strText.empty() ? "" : " ") + strItem;
        i = iEnd;
    }
    return strText;
}

// The base takes the current platform before the scope puts this object in its place. In the other
// order the layer would forward calls to itself.
CFrameCapture::CFrameCapture(std::string strPath, std::string strCommand)
    : CForwardingHidServices(platform::CurrentHidServices()), m_strPath(std::move(strPath)),
      m_pScope(std::make_unique<platform::ScopedHidServices>(*this)),
      m_strCommand(std::move(strCommand))
{
}

CFrameCapture::~CFrameCapture() = default;

// Takes the lock itself, so it must not be called with m_Mutex held: the mutex is not recursive.
void CFrameCapture::Add(std::string strLine)
{
    std::lock_guard guard(m_Mutex);
    m_vecFrames.push_back(std::move(strLine));
}

// Takes no lock: the caller must hold m_Mutex for the lookup and for as long as it uses the
// pointer. Null means the handle was not opened through this layer or has been closed.
CFrameCapture::SEEN *CFrameCapture::SeenOf(HidHandle hDevice)
{
    const auto it = m_mapHandles.find(hDevice);
    return it == m_mapHandles.end() ? nullptr : &it->second;
}

platform::OpenOutcome CFrameCapture::OpenExclusive(const char *szPath, HidHandle *phDevice)
{
    // The inner call runs before the lock is taken, so a slow device doesn't hold up other
    // threads' recording. The other overrides keep to this as well.
    const platform::OpenOutcome outcome = Inner().OpenExclusive(szPath, phDevice);
    if (outcome == platform::OpenOutcome::Opened) {
        std::lock_guard guard(m_Mutex);
        m_mapHandles[*phDevice].strPath = szPath;
    }
    return outcome;
}

platform::OpenOutcome CFrameCapture::OpenToExamine(const char *szPath,
                                                   const platform::HidAttributes &wanted,
                                                   HidHandle *phDevice)
{
    const platform::OpenOutcome outcome = Inner().OpenToExamine(szPath, wanted, phDevice);
    if (outcome == platform::OpenOutcome::Opened) {
        std::lock_guard guard(m_Mutex);
        // Replaces the whole record, so nothing learnt under an earlier use of the same handle
        // value carries over.
        m_mapHandles[*phDevice] = SEEN{szPath, {}, 0, {}};
    }
    return outcome;
}

void CFrameCapture::Close(HidHandle hDevice)
{
    {
        // The record goes before the handle is closed. Once closed, its value may be given to
        // another open, and a later erase could then remove the new record.
        std::lock_guard guard(m_Mutex);
        m_mapHandles.erase(hDevice);
    }
    Inner().Close(hDevice);
}

bool CFrameCapture::GetAttributes(HidHandle hDevice, platform::HidAttributes *pAttributes)
{
    const bool bOk = Inner().GetAttributes(hDevice, pAttributes);
    std::lock_guard guard(m_Mutex);
    if (SEEN *pSeen = SeenOf(hDevice); bOk && pSeen != nullptr)
        pSeen->attributes = *pAttributes;
    return bOk;
}

bool CFrameCapture::GetPreparsedData(HidHandle hDevice, platform::HidPreparsed *pData)
{
    const bool bOk = Inner().GetPreparsedData(hDevice, pData);
    if (bOk) {
        std::lock_guard guard(m_Mutex);
        // GetFeatureReportLength receives only the preparsed data, so this link is what leads it
        // back to the interface.
        m_mapPreparsed[*pData] = hDevice;
    }
    return bOk;
}

bool CFrameCapture::GetFeatureReportLength(platform::HidPreparsed data, std::uint16_t *pLength)
{
    const bool bOk = Inner().GetFeatureReportLength(data, pLength);
    std::lock_guard guard(m_Mutex);
    const auto it = m_mapPreparsed.find(data);
    // Two lookups, preparsed data to handle and handle to record. If either finds nothing, the
    // length is passed on to the caller without being noted.
    if (SEEN *pSeen = it != m_mapPreparsed.end() ? SeenOf(it->second) : nullptr; bOk && pSeen)
        pSeen->wFeatureLength = *pLength;
    return bOk;
}

bool CFrameCapture::GetProductString(HidHandle hDevice, void *pBuffer, std::size_t iSize)
{
    const bool bOk = Inner().GetProductString(hDevice, pBuffer, iSize);
    std::lock_guard guard(m_Mutex);
    if (SEEN *pSeen = SeenOf(hDevice); bOk && pSeen != nullptr)
        pSeen->strProduct = NarrowText(pBuffer, iSize);
    return bOk;
}

// The serial read is what completes an interface line, so the attributes, report length and
// product name must have been read before it. What was not read by then appears as it stands in
// the record, for instance length=0 or an empty name, and is not filled in later.
bool CFrameCapture::GetSerialNumberString(HidHandle hDevice, void *pBuffer, std::size_t iSize)
{
    const bool bOk = Inner().GetSerialNumberString(hDevice, pBuffer, iSize);
    std::lock_guard guard(m_Mutex);
    const SEEN *pSeen = SeenOf(hDevice);
    if (!bOk || pSeen == nullptr)
        return bOk;
    // Each interface whose serial the run read, once, in the order met.
    for (const std::string &strPath : m_vecPathsRecorded)
        if (strPath == pSeen->strPath)
            return bOk;
    // Repeats are told by path, not by handle, because opening an interface again can give a
    // different handle.
    m_vecPathsRecorded.push_back(pSeen->strPath);
    m_vecInterfaces.push_back("interface vendor=" + Hex4(pSeen->attributes.wVendorId) +
                              " product=" + Hex4(pSeen->attributes.wProductId) +
                              " version=" + Hex4(pSeen->attributes.wVersion) +
                              " length=" + std::to_string(pSeen->wFeatureLength) + " serial=" +
                              NarrowText(pBuffer, iSize) + " name=" + pSeen->strProduct);
    return bOk;
}

bool CFrameCapture::SetFeature(HidHandle hDevice, const std::uint8_t *pReport, std::size_t iLength)
{
    // The request is recorded before it is sent, so it stands ahead of its own "x write" and of
    // the reply. The length test also guards the read of the command byte at index 1.
    if (iLength == kFrameLength) {
        std::vector<bool> blanked(kFrameLength, false);
        for (const std::size_t i : SecretBytesOf(pReport[1]))
            blanked[i] = true;
        Add("> " + CaptureFrameText(pReport, blanked));
    }
    const bool bOk = Inner().SetFeature(hDevice, pReport, iLength);
    if (!bOk)
        Add("x write");
    return bOk;
}

bool CFrameCapture::FlushQueue(HidHandle hDevice)
{
    const bool bOk = Inner().FlushQueue(hDevice);
    if (!bOk)
        Add("x flush");
    return bOk;
}

bool CFrameCapture::GetFeature(HidHandle hDevice, std::uint8_t *pReport, std::size_t iLength)
{
    // A reply can be recorded only after the call, when its bytes are in the buffer. A failed read
    // leaves "x read" in its place, whatever the length asked for.
    const bool bOk = Inner().GetFeature(hDevice, pReport, iLength);
    if (!bOk)
        Add("x read");
    else if (iLength == kFrameLength)
        Add("< " + CaptureFrameText(pReport, std::vector<bool>(kFrameLength, false)));
    return bOk;
}

bool CFrameCapture::Write(int iExit, std::string &strError)
{
    // Interface lines come before all frames, even those met after the first frame was exchanged.
    // The lock covers only the gathering of the lines, not the file write.
    std::string strText = "kovrand capture 1\n";
    {
        std::lock_guard guard(m_Mutex);
        strText += "command " + m_strCommand + "\n";
        for (const std::string &strLine : m_vecInterfaces)
            strText += strLine + "\n";
        for (const std::string &strLine : m_vecFrames)
            strText += strLine + "\n";
    }
    strText += "exit " + std::to_string(iExit) + "\n";
    const std::vector<std::uint8_t> data(strText.begin(), strText.end());
    if (io::WriteFileAtomically(m_strPath, data, strError))
        return true;
    strError = "--capture " + m_strPath + ": " + strError;
    return false;
}

} // namespace kovrand::tool
