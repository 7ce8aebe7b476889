// SPDX-License-Identifier: BSD-2-Clause
#include "emulator/token_image.h"

#include <cstdio>
#include <cstring>

#include "emulator/crc32.h"
#include "io/whole_file.h"

namespace kovrand::emulator {

namespace {

constexpr std::uint8_t kMagic[8] = {'K', 'O', 'V', 'R', 'T', 'O', 'K', 'N'};
constexpr std::size_t kPreambleSize = sizeof kMagic + 4 + 4; // magic, version, length
constexpr std::size_t kCrcSize = 4;

void PutU8(std::vector<std::uint8_t> &out, std::uint8_t b) { out.push_back(b); }

void PutU16(std::vector<std::uint8_t> &out, std::uint16_t w)
{
    out.push_back(static_cast<std::uint8_t>(w));
    out.push_back(static_cast<std::uint8_t>(w >> 8));
}

void PutU32(std::vector<std::uint8_t> &out, std::uint32_t dw)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(dw >> (8 * i)));
}

void PutBytes(std::vector<std::uint8_t> &out, const std::uint8_t *p, std::size_t n)
{
    out.insert(out.end(), p, p + n);
}

void PutString(std::vector<std::uint8_t> &out, const std::string &str)
{
    PutU8(out, static_cast<std::uint8_t>(str.size()));
    out.insert(out.end(), str.begin(), str.end());
}

std::uint32_t GetU32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// Reads the body strictly inside its bounds; any shortfall or nonsense is a
// corrupt image.
class CBodyReader {
public:
    CBodyReader(const std::uint8_t *pData, std::size_t iLength, const std::string &strName)
        : m_pData(pData), m_iLength(iLength), m_strName(strName)
    {
    }

    const std::uint8_t *Take(std::size_t n)
    {
        if (n > m_iLength - m_iPos)
            Fail("body ends early");
        const std::uint8_t *p = m_pData + m_iPos;
        m_iPos += n;
        return p;
    }
    std::uint8_t U8() { return *Take(1); }
    std::uint16_t U16()
    {
        const std::uint8_t *p = Take(2);
        return static_cast<std::uint16_t>(p[0] | p[1] << 8);
    }
    bool Bool()
    {
        const std::uint8_t b = U8();
        if (b > 1)
            Fail("bad flag byte");
        return b == 1;
    }
    std::string String()
    {
        const std::size_t n = U8();
        if (n > kMaxIdentityString)
            Fail("identity string too long");
        const std::uint8_t *p = Take(n);
        std::string str(reinterpret_cast<const char *>(p), n);
        if (str.find('\0') != std::string::npos)
            Fail("identity string holds a zero byte");
        return str;
    }
    template <std::size_t N> void Bytes(std::array<std::uint8_t, N> &out)
    {
        std::memcpy(out.data(), Take(N), N);
    }
    bool AtEnd() const { return m_iPos == m_iLength; }

    [[noreturn]] void Fail(const std::string &strWhy) const
    {
        throw CTokenImageError(m_strName + ": token image is corrupt (" + strWhy + ")");
    }

private:
    const std::uint8_t *m_pData;
    std::size_t m_iLength;
    std::size_t m_iPos = 0;
    const std::string &m_strName;
};

void CheckIdentity(const TOKEN_IDENTITY &identity)
{
    for (const std::string *p : {&identity.strProduct, &identity.strSerial})
        if (p->size() > kMaxIdentityString || p->find('\0') != std::string::npos)
            throw CTokenImageError("identity string too long or holding a zero byte");
}

bool IsHexDigits(const std::string &str)
{
    return !str.empty() && str.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos;
}

// Why the library could never list a token of this identity, or "".
std::string ForeignIdentity(const TOKEN_IDENTITY &id)
{
    auto hex4 = [](unsigned uValue) {
        char sz[8];
        std::snprintf(sz, sizeof sz, "0x%04X", uValue & 0xFFFFu);
        return std::string(sz);
    };
    if (id.wVendorId != device::kTokenVendorId || id.wProductId != device::kTokenProductId)
        return "vendor and product " + hex4(id.wVendorId) + ":" + hex4(id.wProductId) + ", not " +
               hex4(device::kTokenVendorId) + ":" + hex4(device::kTokenProductId);
    if (id.wFeatureLength != platform::kFeatureBufferSize)
        return "feature report length " + std::to_string(id.wFeatureLength) + ", not " +
               std::to_string(platform::kFeatureBufferSize);
    if (id.strProduct != device::kTokenProductString)
        return "product \"" + id.strProduct + "\", not \"" + device::kTokenProductString + "\"";
    if (!IsHexDigits(id.strSerial))
        return "serial \"" + id.strSerial + "\" is not hexadecimal digits";
    return {};
}

} // namespace

std::vector<std::uint8_t> EncodeTokenImage(const TOKEN_STATE &state)
{
    CheckIdentity(state.identity);
    std::vector<std::uint8_t> body;
    const TOKEN_IDENTITY &id = state.identity;
    PutU16(body, id.wVendorId);
    PutU16(body, id.wProductId);
    PutU16(body, id.wVersion);
    PutU16(body, id.wFeatureLength);
    PutBytes(body, id.abInfo.data(), id.abInfo.size());
    PutString(body, id.strProduct);
    PutString(body, id.strSerial);
    PutBytes(body, state.abMemory.data(), state.abMemory.size());
    for (const KEY_SLOT &slot : state.keys) {
        PutU8(body, slot.bAttribute);
        PutBytes(body, slot.abKey.data(), slot.abKey.size());
    }
    for (const CODE_LEVEL &level : state.codes) {
        PutU8(body, level.bSet ? 1 : 0);
        PutBytes(body, level.abCode.data(), level.abCode.size());
        PutU8(body, level.bRetryLimit);
        PutU8(body, level.bRetriesLeft);
    }
    PutU8(body, state.bConfig);
    PutU8(body, state.bFlag);
    PutBytes(body, state.abValue.data(), state.abValue.size());

    std::vector<std::uint8_t> image(std::begin(kMagic), std::end(kMagic));
    PutU32(image, kTokenImageVersion);
    PutU32(image, static_cast<std::uint32_t>(body.size()));
    image.insert(image.end(), body.begin(), body.end());
    PutU32(image, Crc32(image.data(), image.size()));
    return image;
}

TOKEN_STATE DecodeTokenImage(const std::uint8_t *pData, std::size_t iLength,
                             const std::string &strName)
{
    // A file that starts like ours but stops short is a truncated image;
    // anything else without the magic is someone else's file.
    const std::size_t iMagic = std::min(iLength, sizeof kMagic);
    if (iMagic == 0 || std::memcmp(pData, kMagic, iMagic) != 0)
        throw CTokenImageError(strName + ": not a kovrand token image");
    if (iLength < kPreambleSize + kCrcSize)
        throw CTokenImageError(strName + ": token image is truncated");
    const std::uint32_t dwVersion = GetU32(pData + sizeof kMagic);
    const std::uint32_t dwBody = GetU32(pData + sizeof kMagic + 4);
    if (dwBody > iLength - kPreambleSize - kCrcSize)
        throw CTokenImageError(strName + ": token image is truncated");
    const std::size_t iEnd = kPreambleSize + dwBody;
    if (iEnd + kCrcSize != iLength)
        throw CTokenImageError(strName + ": token image is corrupt (trailing bytes)");
    if (Crc32(pData, iEnd) != GetU32(pData + iEnd))
        throw CTokenImageError(strName + ": token image is corrupt (checksum mismatch)");
    if (dwVersion != kTokenImageVersion)
        throw CTokenImageError(strName + ": unsupported token image version " +
                               std::to_string(dwVersion));

    CBodyReader reader(pData + kPreambleSize, dwBody, strName);
    TOKEN_STATE state;
    TOKEN_IDENTITY &id = state.identity;
    id.wVendorId = reader.U16();
    id.wProductId = reader.U16();
    id.wVersion = reader.U16();
    id.wFeatureLength = reader.U16();
    reader.Bytes(id.abInfo);
    id.strProduct = reader.String();
    id.strSerial = reader.String();
    if (const std::string strForeign = ForeignIdentity(id); !strForeign.empty())
        throw CTokenImageError(strName + ": token image holds a token the library cannot use (" +
                               strForeign + ")");
    reader.Bytes(state.abMemory);
    for (KEY_SLOT &slot : state.keys) {
        slot.bAttribute = reader.U8();
        reader.Bytes(slot.abKey);
    }
    for (CODE_LEVEL &level : state.codes) {
        level.bSet = reader.Bool();
        reader.Bytes(level.abCode);
        level.bRetryLimit = reader.U8();
        level.bRetriesLeft = reader.U8();
        if (level.bRetryLimit < kMinRetryCount || level.bRetryLimit > kMaxRetryCount ||
            level.bRetriesLeft > level.bRetryLimit)
            reader.Fail("bad retry counter");
    }
    state.bConfig = reader.U8();
    if (state.bConfig < kMinConfig || state.bConfig > kMaxConfig)
        reader.Fail("bad config byte");
    state.bFlag = reader.U8();
    reader.Bytes(state.abValue);
    if (!reader.AtEnd())
        reader.Fail("body longer than its fields");
    return state;
}

TOKEN_STATE LoadTokenImage(const std::string &strPath)
{
    std::vector<std::uint8_t> data;
    std::string strError;
    switch (io::ReadWholeFile(strPath, kMaxTokenImageSize, data, strError)) {
    case io::ReadOutcome::Read:
        return DecodeTokenImage(data.data(), data.size(), strPath);
    case io::ReadOutcome::Missing:
        throw CTokenImageError(strPath + ": no such token image");
    case io::ReadOutcome::TooLarge:
        throw CTokenImageError(strPath + ": not a kovrand token image (too large)");
    case io::ReadOutcome::Failed:
        break;
    }
    throw CTokenImageError(strPath + ": cannot read token image: " + strError);
}

void SaveTokenImage(const std::string &strPath, const TOKEN_STATE &state)
{
    std::string strError;
    if (!io::WriteFileAtomically(strPath, EncodeTokenImage(state), strError))
        throw CTokenImageError(strPath + ": cannot save token image: " + strError);
}

TOKEN_STATE LoadOrCreateTokenImage(const std::string &strPath, const TOKEN_STATE &initial)
{
    std::vector<std::uint8_t> data;
    std::string strError;
    switch (io::ReadWholeFile(strPath, kMaxTokenImageSize, data, strError)) {
    case io::ReadOutcome::Read:
        return DecodeTokenImage(data.data(), data.size(), strPath);
    case io::ReadOutcome::Missing: {
        // Another program may make it at the same moment: the first image
        // made is the token, and it is never replaced by a second new one.
        // The reason the new one could not be made is the one to tell.
        if (io::WriteFileAtomically(strPath, EncodeTokenImage(initial), strError,
                                    io::WriteMode::CreateOnly))
            return initial;
        std::string strReadError;
        if (io::ReadWholeFile(strPath, kMaxTokenImageSize, data, strReadError) ==
            io::ReadOutcome::Read)
            return DecodeTokenImage(data.data(), data.size(), strPath);
        throw CTokenImageError(strPath + ": cannot create token image: " + strError);
    }
    case io::ReadOutcome::TooLarge:
        throw CTokenImageError(strPath + ": not a kovrand token image (too large)");
    case io::ReadOutcome::Failed:
        break;
    }
    throw CTokenImageError(strPath + ": cannot read token image: " + strError);
}

} // namespace kovrand::emulator
