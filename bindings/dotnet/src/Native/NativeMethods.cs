// SPDX-License-Identifier: BSD-2-Clause
// The 31 exports of the kovrand C library, declared as kovrandapi.h declares
// them: every argument 32 bits wide or a pointer, results 32-bit statuses (or
// a pointer for MD5_Hash and MD5_HMAC). CallingConvention.Winapi is stdcall
// on 32-bit Windows and the platform's one convention everywhere else, as the
// header's KOVR_CALL is. Buffers are passed as IntPtr to memory the caller
// has pinned and sized, so that no call can write past what it was given.
using System;
using System.Runtime.InteropServices;

namespace Kovrand.Native
{
    internal static class NativeMethods
    {
        /// <summary>The library's file name on Windows; LibraryLoader maps it to
        /// libkovrandapi.so.1 elsewhere.</summary>
        internal const string LibraryName = "KOVRANDAPI.dll";
        private const CallingConvention Call = CallingConvention.Winapi;

        // ------------------------------------------ contexts and devices
        [DllImport(LibraryName, CallingConvention = Call)]
        internal static extern uint kovr_CreateContext(out ContextHandle ppContext, int iReserved1, int iReserved2);
        [DllImport(LibraryName, CallingConvention = Call)]
        internal static extern uint kovr_DeleteContext(IntPtr pContext);
        [DllImport(LibraryName, CallingConvention = Call)]
        internal static extern uint kovr_OpenDevice(ContextHandle pContext, int iMode, int iReserved);
        [DllImport(LibraryName, CallingConvention = Call)]
        internal static extern uint kovr_CloseDevice(IntPtr pContext);
        [DllImport(LibraryName, CallingConvention = Call)]
        internal static extern uint kovr_Cleanup(ContextHandle pContext, int iReserved);
        [DllImport(LibraryName, CallingConvention = Call)]
        internal static extern uint kovr_GetLibVersion();

        // --------------------------------------------------- file system
        [DllImport(LibraryName, CallingConvention = Call)]
        internal static extern uint kovr_CreateDir(ContextHandle pContext, uint dwFlags, byte[] szName, byte[] pGuid,
                                                   ref FILE_INFO pInfo, uint dwInfoSize);
        [DllImport(LibraryName, CallingConvention = Call)]
        internal static extern uint kovr_DeleteDir(ContextHandle pContext, uint dwFlags, uint bDirId, byte[] pKey);
        [DllImport(LibraryName, CallingConvention = Call)]
        internal static extern uint kovr_ChangeDir(ContextHandle pContext, uint dwFlags, uint bDirId, byte[] pKey);
        [DllImport(LibraryName, CallingConvention = Call)]
        internal static extern uint kovr_Directory(ContextHandle pContext, int iReserved, uint bIndex,
                                                   ref FILE_INFO pInfo, uint dwUnused);
        [DllImport(LibraryName, CallingConvention = Call)]
        internal static extern uint kovr_GetCurrentDir(ContextHandle pContext, int iReserved, out byte pbDirId,
                                                       uint dwUnused1, uint dwUnused2);
        [DllImport(LibraryName, CallingConvention = Call)]
        internal static extern uint kovr_CreateFile(ContextHandle pContext, int iReserved, ref FILE_INFO pInfo,
                                                    uint dwInfoSize);
        [DllImport(LibraryName, CallingConvention = Call)]
        internal static extern uint kovr_DeleteFile(ContextHandle pContext, int iReserved, uint bFileId);
        [DllImport(LibraryName, CallingConvention = Call)]
        internal static extern uint kovr_GetFileInfo(ContextHandle pContext, int iReserved, uint bFileId,
                                                     uint dwUnused1, ref FILE_INFO pInfo, uint dwUnused2);
        [DllImport(LibraryName, CallingConvention = Call)]
        internal static extern uint kovr_OpenFile(ContextHandle pContext, uint dwFlags, uint bFileId,
                                                  ref FILE_INFO pInfo, uint dwInfoSize);
        [DllImport(LibraryName, CallingConvention = Call)]
        internal static extern uint kovr_Read(ContextHandle pContext, int iReserved, uint wOffset, IntPtr pBuffer,
                                              uint wLength, out ushort pwRead);
        [DllImport(LibraryName, CallingConvention = Call)]
        internal static extern uint kovr_Write(ContextHandle pContext, int iReserved, uint wOffset, IntPtr pData,
                                               uint wLength, out ushort pwWritten);
        [DllImport(LibraryName, CallingConvention = Call)]
        internal static extern uint kovr_CloseFile(ContextHandle pContext);

        // ------------------------------------------------------ security
        [DllImport(LibraryName, CallingConvention = Call)]
        internal static extern uint kovr_Verify(ContextHandle pContext, int iLevel, IntPtr pPin, int iPinLen);
        [DllImport(LibraryName, CallingConvention = Call)]
        internal static extern uint kovr_ChangeCode(ContextHandle pContext, int iType, IntPtr pNewPin, int iNewPinLen);
        [DllImport(LibraryName, CallingConvention = Call)]
        internal static extern uint kovr_ResetSecurityState(ContextHandle pContext, int iReserved);
        [DllImport(LibraryName, CallingConvention = Call)]
        internal static extern uint kovr_GenRandom(ContextHandle pContext, int iReserved, IntPtr pRandomBuf,
                                                   uint uRandomLen);
        [DllImport(LibraryName, CallingConvention = Call)]
        internal static extern uint kovr_HashToken(ContextHandle pContext, int iAlgorithm, uint bKeyFileId,
                                                   IntPtr pMessage, uint iMessageLen, IntPtr pDigest, int iReserved,
                                                   out uint pDigestLen);
        [DllImport(LibraryName, CallingConvention = Call)]
        internal static extern uint kovr_MD5_HMAC(ContextHandle pContext, uint bFirstKeyFileId, uint bSecondKeyFileId,
                                                  IntPtr pMessage, uint iMessageLen, IntPtr pDigest);
        [DllImport(LibraryName, CallingConvention = Call)]
        internal static extern uint kovr_TEA_KeyMgr(ContextHandle pContext, int iOperation, uint iKeyAttr1,
                                                    uint iKeyAttr2, uint bKeySlot, IntPtr pKeyBytes);

        // -------------------------------------------------- cryptography
        [DllImport(LibraryName, CallingConvention = Call)]
        internal static extern IntPtr MD5_Hash(IntPtr pInput, uint iInputLen, IntPtr pDigest);
        [DllImport(LibraryName, CallingConvention = Call)]
        internal static extern IntPtr MD5_HMAC(IntPtr pText, uint iTextLen, IntPtr pMacKey, uint uMacKeyLen,
                                               IntPtr pInnerState, IntPtr pOuterState, IntPtr pDigest);
        [DllImport(LibraryName, CallingConvention = Call)]
        internal static extern uint TEA(int iDirection, IntPtr pKey, uint bKeyLen, IntPtr pInData, ref int piInLen,
                                        IntPtr pOutData, ref uint puOutLen);
        [DllImport(LibraryName, CallingConvention = Call)]
        internal static extern uint kovr_TEA(ContextHandle pContext, int iDirection, uint bKeySlot, IntPtr pInData,
                                             ref int piInLen, IntPtr pOutData, ref uint puOutLen);

        // ------------------------------------------------ administration
        [DllImport(LibraryName, CallingConvention = Call)]
        internal static extern uint kovr_GetProperty(ContextHandle pContext, int iProperty, int iReserved,
                                                     IntPtr pPropBuf, uint uPropBufSize);
        [DllImport(LibraryName, CallingConvention = Call)]
        internal static extern uint kovr_SetProperty(ContextHandle pContext, int iProperty, int iReserved,
                                                     IntPtr pPropBuf, uint uPropBufSize);
    }
}
