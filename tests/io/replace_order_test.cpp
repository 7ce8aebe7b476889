// SPDX-License-Identifier: BSD-2-Clause
// Every replacement of a file makes its bytes durable before it publishes
// them: the new file's flush, then the rename (or the link of a new file),
// then the folder's flush. In any other order a power cut can leave the new
// name on the disk before the bytes it names.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "api/cipher_files.h"
#include "crypto/tea_cipher.h"
#include "crypto/temp_folder.h"
#include "io/file_calls.h"
#include "io/held_file.h"
#include "io/whole_file.h"

namespace kovrand::test {
namespace {

using io::FileCall;

class ReplaceOrder : public TempFolderTest {
protected:
    // The calls fn made, in order.
    std::vector<FileCall> CallsOf(const std::function<void()> &fn)
    {
        std::vector<FileCall> vecCalls;
        io::ObserveFileCalls(
            [](FileCall eCall, void *pContext) {
                static_cast<std::vector<FileCall> *>(pContext)->push_back(eCall);
            },
            &vecCalls);
        fn();
        io::ObserveFileCalls(nullptr, nullptr);
        return vecCalls;
    }
};

TEST_F(ReplaceOrder, TheBytesReachTheDiskBeforeTheirName)
{
#ifdef _WIN32
    const std::vector<FileCall> durable = {FileCall::Flush, FileCall::Publish}; // written through
#else
    const std::vector<FileCall> durable = {FileCall::Flush, FileCall::Publish,
                                           FileCall::FlushFolder};
#endif
    WriteFile("plain", Pattern(5000, 1));
    WriteFile("held", Pattern(100, 2));
    io::CHeldFile held;
    std::vector<std::uint8_t> data;
    std::string strError;
    ASSERT_EQ(held.Hold(PathOf("held"), 1000, data, strError), io::HoldOutcome::Held) << strError;
    const struct {
        const char *szName;
        std::function<void()> fnReplace;
    } cases[] = {
        {"the cipher's output",
         [&] {
             crypto::CTeaCipher cipher;
             const std::uint8_t abKey[16] = {1}, abIV[8] = {};
             cipher.Initialize(abKey, sizeof abKey, abIV, crypto::kModeCbc, crypto::kPaddingCount);
             api::EncryptFile(cipher, PathOf("plain"), PathOf("enc"));
             api::EncryptFile(cipher, PathOf("plain"),
                              PathOf("enc")); // a new file, then a replaced one
         }},
        {"a whole file, new and replaced",
         [&] {
             ASSERT_TRUE(io::WriteFileAtomically(PathOf("image"), {1, 2, 3}, strError,
                                                 io::WriteMode::CreateOnly))
                 << strError;
             ASSERT_TRUE(io::WriteFileAtomically(PathOf("image"), {4, 5, 6}, strError)) << strError;
         }},
        {"a held file",
         [&] {
             ASSERT_TRUE(held.Replace(Pattern(100, 3), strError)) << strError;
             ASSERT_TRUE(held.Replace(Pattern(100, 4), strError)) << strError;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.szName);
        std::vector<FileCall> twice = durable;
        twice.insert(twice.end(), durable.begin(), durable.end());
#ifdef _WIN32
        if (std::string(c.szName) == "a held file")
            twice.clear(); // rewritten in place, nothing renamed
#endif
        EXPECT_EQ(CallsOf(c.fnReplace), twice);
    }
}

} // namespace
} // namespace kovrand::test
