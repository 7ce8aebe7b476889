// SPDX-License-Identifier: BSD-2-Clause
// The context an application passes to every operation: the open token's
// device table and identity, and the file system's state on the host, which
// belongs to src/fs/ (the header, the allocation table, the directory cache,
// the current directory and the selected file).
#pragma once

#include <cstdint>
#include <memory>

#include "device/hid_token_device.h"

namespace kovrand {

namespace fs {
class CFileSystem;
}

class CTokenContext {
public:
    CTokenContext() = default;
    virtual ~CTokenContext();
    CTokenContext(const CTokenContext &) = delete;
    CTokenContext &operator=(const CTokenContext &) = delete;

    // ------------------------------------------------------------ device
    platform::HidHandle m_hDevice = 0; // non-zero exactly while a token is open
    device::CHidTokenDevice *m_pDevice = nullptr;
    std::uint8_t m_abVersion[3] = {0, 0, 0};
    std::uint32_t m_dwSerialLow = 0;
    std::uint32_t m_dwTokenId = 0;

    // Closes the device table's handles and destroys it, without token traffic.
    void ReleaseDevice();

    // ------------------------------------------------------- file system
    // The file system's state on the host. Its room (src/fs/) makes it on
    // first use and alone knows what it holds; the deleter comes with it.
    std::unique_ptr<fs::CFileSystem, void (*)(fs::CFileSystem *)> m_pFileSystem{nullptr, nullptr};
};

// True when the context can be used: it is not null, it has a token open,
// and that token answers command 1 (one exchange, whose random bytes are
// dropped).
bool ProbeContext(void *pContext);

// The context behind an application's handle, which the library made.
inline CTokenContext &ContextOf(void *pContext) { return *static_cast<CTokenContext *>(pContext); }

// The process-wide cursor of the open modes 0 and 3.
extern std::int32_t g_iTokenCursor;

} // namespace kovrand
