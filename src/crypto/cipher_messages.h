// SPDX-License-Identifier: BSD-2-Clause
// The fixed texts of the errors that the cipher engine raises. Callers
// match them exactly, so they never change.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace kovrand::crypto {

inline constexpr const char *kMsgNotInitialized =
    "ERROR: Encryption/Decryption Object not Initialized!";
inline constexpr const char *kMsgNoKeyData = "ERROR: No Key DataSpecified!";
inline constexpr const char *kMsgKeyLength = "ERROR: Key Data Length should be > 0!";
inline constexpr const char *kMsgOperationMode = "ERROR: Illegal Operation Mode!";
inline constexpr const char *kMsgPaddingMode = "ERROR: Illegal Padding Mode!";
inline constexpr const char *kMsgBlockSize = "Illegal Block Size!";
// A null vector and a negative data length are refused instead of being
// read or written through.
inline constexpr const char *kMsgNoIV = "ERROR: No Initial Vector Specified!";
inline constexpr const char *kMsgDataLength = "ERROR: Data Length should be >= 0!";
inline constexpr const char *kMsgTokenBlock = "ERROR: Token Block Operation Failed!";

inline std::string SameFileMessage(const std::string &strName)
{
    return "ERROR: The same File for Input and Output " + strName + "!";
}
inline std::string CannotOpenMessage(const std::string &strName)
{
    return "ERROR: Cannot open File " + strName + "!";
}
// No space between the name and "cannot": callers match the text as it is.
inline std::string CannotDecryptMessage(const std::string &strName)
{
    return "ERROR: File " + strName + "cannot be Correctly Decrypted!";
}
inline std::string CannotReadMessage(const std::string &strName)
{
    return "ERROR: Cannot read File " + strName + "!";
}
inline std::string CannotWriteMessage(const std::string &strName)
{
    return "ERROR: Cannot write File " + strName + "!";
}

// A file that cannot be opened or written: the fixed message, and the
// host's own reason for a caller that tells the user.
class CFileError : public std::runtime_error {
public:
    CFileError(const std::string &strMessage, std::string strReason)
        : std::runtime_error(strMessage), m_strReason(std::move(strReason))
    {
    }
    const std::string &Reason() const { return m_strReason; }

private:
    std::string m_strReason;
};

// A block that the token did not encipher: the caller learns that the
// output is incomplete instead of receiving the block it sent.
class CTokenBlockError : public std::runtime_error {
public:
    CTokenBlockError() : std::runtime_error(kMsgTokenBlock) {}
};

} // namespace kovrand::crypto
