// SPDX-License-Identifier: BSD-2-Clause
// The HID services the device layer is written against. The interface
// mirrors the operating system's HID services step by step, so that every
// failure point of the enumeration exists on every platform: the Windows
// implementation maps each call to one SetupDi/HidD/HidP call, the Linux one
// to hidraw and sysfs, the virtual platform (emulator/) to virtual tokens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kovrand::platform {

// An open HID interface; 0 is no handle.
using HidHandle = std::uintptr_t;
// An interface list or a block of preparsed data; 0 is none.
using HidList = std::uintptr_t;
using HidPreparsed = std::uintptr_t;

constexpr std::size_t kFeatureBufferSize = 69;  // byte 0 is the report id
constexpr std::size_t kStringBufferSize = 1024; // UTF-16LE, zero-terminated
// The longest interface detail (device path) the device layer reads.
constexpr std::size_t kDetailBufferSize = 4096;

enum class OpenOutcome {
    Opened,
    SharingViolation, // another program holds the interface
    Failed,
};

struct HidAttributes {
    std::uint16_t wVendorId = 0;
    std::uint16_t wProductId = 0;
    std::uint16_t wVersion = 0; // USB device release number
};

// What an interface's top-level collection is for (a keyboard is page 1,
// usage 6; vendor-defined pages start at 0xFF00).
struct HidUsage {
    std::uint16_t wUsagePage = 0;
    std::uint16_t wUsage = 0;
};

class IHidServices {
public:
    virtual ~IHidServices() = default;

    // Listing the present HID interfaces.
    virtual HidList GetInterfaceList() = 0; // 0 when the list cannot be had
    virtual bool EnumInterface(HidList list, std::uint32_t iIndex) = 0; // false past the end
    // Bytes needed for interface iIndex's device path, terminator included.
    virtual bool GetInterfacePathSize(HidList list, std::uint32_t iIndex, std::size_t *pSize) = 0;
    // Reads the zero-terminated device path into pBuffer of iSize bytes.
    virtual bool GetInterfacePath(HidList list, std::uint32_t iIndex, char *pBuffer,
                                  std::size_t iSize) = 0;
    virtual void DestroyInterfaceList(HidList list) = 0;

    // Opening a path exclusively (read/write, no sharing).
    virtual OpenOutcome OpenExclusive(const char *szPath, HidHandle *phDevice) = 0;
    // Opening a path to examine it during a scan for devices of the wanted
    // vendor and product. Where a platform can tell an interface's ids
    // without opening it, another device's interface is left unopened (its
    // handle serves its identity alone) and no interface is taken from
    // other programs; elsewhere this is the exclusive open.
    virtual OpenOutcome OpenToExamine(const char *szPath, const HidAttributes &wanted,
                                      HidHandle *phDevice)
    {
        (void)wanted;
        return OpenExclusive(szPath, phDevice);
    }
    virtual void Close(HidHandle hDevice) = 0;

    // Identity of an open interface.
    virtual bool GetAttributes(HidHandle hDevice, HidAttributes *pAttributes) = 0;
    virtual bool GetPreparsedData(HidHandle hDevice, HidPreparsed *pData) = 0;
    virtual bool GetFeatureReportLength(HidPreparsed data, std::uint16_t *pLength) = 0;
    virtual bool FreePreparsedData(HidPreparsed data) = 0;
    // The usage of the first top-level collection, for reports about the
    // interfaces (kovr diagnose); the scan does not look at it. False where
    // the platform cannot tell.
    virtual bool GetTopLevelUsage(HidPreparsed data, HidUsage *pUsage)
    {
        (void)data;
        (void)pUsage;
        return false;
    }
    // UTF-16LE strings into a caller's kStringBufferSize-byte buffer.
    virtual bool GetProductString(HidHandle hDevice, void *pBuffer, std::size_t iSize) = 0;
    virtual bool GetSerialNumberString(HidHandle hDevice, void *pBuffer, std::size_t iSize) = 0;

    // The exchange: one feature report each way, kFeatureBufferSize bytes.
    virtual bool SetFeature(HidHandle hDevice, const std::uint8_t *pReport,
                            std::size_t iLength) = 0;
    virtual bool FlushQueue(HidHandle hDevice) = 0;
    virtual bool GetFeature(HidHandle hDevice, std::uint8_t *pReport, std::size_t iLength) = 0;
};

// The process-wide current platform: the operating system's unless replaced.
IHidServices &CurrentHidServices();
// Replaces the current platform (null restores the OS one); returns the previous.
IHidServices *SetHidServices(IHidServices *pServices);

// The operating system's HID services (one instance per process).
IHidServices &OsHidServices();

// Puts a platform in place for its lifetime and restores the previous one.
class ScopedHidServices {
public:
    explicit ScopedHidServices(IHidServices &services) : m_pPrevious(SetHidServices(&services)) {}
    ~ScopedHidServices() { SetHidServices(m_pPrevious); }
    ScopedHidServices(const ScopedHidServices &) = delete;
    ScopedHidServices &operator=(const ScopedHidServices &) = delete;

private:
    IHidServices *m_pPrevious;
};

} // namespace kovrand::platform
