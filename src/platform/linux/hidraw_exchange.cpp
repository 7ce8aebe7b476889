// SPDX-License-Identifier: BSD-2-Clause
// The exchange on an open node: the hidraw feature-report ioctls and the
// flush of queued input reports.
#include "platform/linux/hidraw_services.h"

#include <cerrno>
#include <cstring>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kovrand::platform::hidraw {

namespace {

// The kernel keeps a short queue of input reports per reader; a flush
// drains at most this many, so that a chatty device cannot hold it forever.
constexpr int kMaxFlushReads = 256;
constexpr std::size_t kMaxInputReport = 4096;

} // namespace

bool CHidrawServices::SetFeature(HidHandle hDevice, const std::uint8_t *pReport,
                                 std::size_t iLength)
{
    const int iFd = FdOf(hDevice);
    if (iFd < 0 || iLength == 0 || iLength > kFeatureBufferSize)
        return false;
    std::uint8_t abReport[kFeatureBufferSize];
    std::memcpy(abReport, pReport, iLength);
    const int iResult = ::ioctl(iFd, HIDIOCSFEATURE(iLength), abReport);
    return iResult >= 0 && std::size_t(iResult) == iLength;
}

bool CHidrawServices::GetFeature(HidHandle hDevice, std::uint8_t *pReport, std::size_t iLength)
{
    const int iFd = FdOf(hDevice);
    if (iFd < 0 || iLength == 0 || iLength > kFeatureBufferSize)
        return false;
    // Byte 0 names the report asked for; the reply comes back in place.
    std::uint8_t abReport[kFeatureBufferSize];
    std::memcpy(abReport, pReport, iLength);
    int iResult;
    do
        iResult = ::ioctl(iFd, HIDIOCGFEATURE(iLength), abReport);
    while (iResult < 0 && errno == EINTR);
    if (iResult < 0 || std::size_t(iResult) != iLength)
        return false;
    std::memcpy(pReport, abReport, iLength);
    return true;
}

bool CHidrawServices::FlushQueue(HidHandle hDevice)
{
    const int iFd = FdOf(hDevice);
    if (iFd < 0)
        return false;
    std::uint8_t abDiscard[kMaxInputReport];
    for (int i = 0; i < kMaxFlushReads; ++i) {
        pollfd poller = {iFd, POLLIN, 0};
        const int iReady = ::poll(&poller, 1, 0);
        if (iReady < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (iReady == 0)
            return true;
        if (poller.revents & (POLLERR | POLLHUP | POLLNVAL))
            return false; // the device is gone
        if (!(poller.revents & POLLIN))
            return true;
        const ssize_t iRead = ::read(iFd, abDiscard, sizeof abDiscard);
        if (iRead == 0)
            return true;
        if (iRead < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return true;
            if (errno != EINTR)
                return false;
        }
    }
    return true;
}

} // namespace kovrand::platform::hidraw
