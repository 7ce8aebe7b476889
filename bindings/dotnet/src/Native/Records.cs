// SPDX-License-Identifier: BSD-2-Clause
// The records of kovrandapi.h: FILE_INFO (44 bytes, packed) and
// TOKEN_INIT_PARAMS (two text pointers and two counts, natural alignment).
using System;
using System.Runtime.InteropServices;

namespace Kovrand.Native
{
    [StructLayout(LayoutKind.Explicit, Size = 44)]
    internal struct FILE_INFO
    {
        [FieldOffset(0)] public byte bId;
        [FieldOffset(8)] public ushort wSize;
        [FieldOffset(10)] public byte bType;
        [FieldOffset(11)] public byte bReadLevel;
        [FieldOffset(12)] public byte bWriteLevel;
        [FieldOffset(26)] public byte bFlags;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct TOKEN_INIT_PARAMS
    {
        public IntPtr szCode1;
        public IntPtr szCode2;
        public int iCount1;
        public int iCount2;
    }

    /// <summary>The numbers of kovrandapi.h that this binding uses.</summary>
    internal static class Constants
    {
        internal const uint FileInfoSize = 44;
        internal const uint DirByGuid = 0x400;
        internal const uint DirAutoId = 0x10000;
        internal const uint OpenReadOnly = 0x10;
        internal const uint OpenWriteOnly = 0x20;
        internal const int KeyMgrInstall = 1;
        internal const int KeyMgrChange = 2;
        internal const int KeyMgrDelete = 3;
        internal const int TeaEncrypt = 1;
        internal const int TeaDecrypt = 2;
        internal const int HashHmacMd5 = 1;

        internal const int PropCapacity = 1;
        internal const int PropTokenStatus = 3;
        internal const int PropDirName = 4;
        internal const int PropDirGuid = 5;
        internal const int PropVersion = 6;
        internal const int PropSerial = 7;
        internal const int PropFlagOff = 8;
        internal const int PropFlagOn = 9;
        internal const int PropTokenValue = 10;
        internal const int PropLabel = 11;
        internal const int PropInitialize = 13;
        internal const int PropFreeProtected = 14;
        internal const int PropFreeOpen = 15;
    }
}
