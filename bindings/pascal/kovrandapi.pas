// SPDX-License-Identifier: BSD-2-Clause
{ kovrandapi.pas - the kovrand token library's C interface for Free Pascal
  and Delphi: the 31 functions, the records and the numbers of kovrandapi.h,
  which stays the reference for what each function does and returns.

  The library is KOVRANDAPI.dll on Windows (standard calling convention) and
  libkovrandapi.so.1 elsewhere (the C convention). Every argument is 32 bits
  wide or a pointer; byte-sized and 16-bit values are passed in 32 bits, as
  the header says. The fixed-width types (Int32, UInt32, UInt16) keep those
  widths under every compiler and target, where LongInt and LongWord would
  not (64-bit Delphi outside Windows).

  A context is used by one thread at a time, and two kovr_OpenDevice calls
  of a process must not overlap (they share one token cursor). Define
  KOVRAND_NO_LEGACY_NAMES to leave out the unprefixed spellings of the names
  this library added. }
unit kovrandapi;

{$IFDEF FPC}
  {$MODE DELPHI}
{$ENDIF}

interface

const
{$IFDEF MSWINDOWS}
  KovrandLibrary = 'KOVRANDAPI.dll';
{$ELSE}
  KovrandLibrary = 'libkovrandapi.so.1';
{$ENDIF}

type
  KOVR_STATUS = UInt32;
  KOVR_CONTEXT = Pointer; { opaque; made by kovr_CreateContext }
  PKOVR_CONTEXT = ^KOVR_CONTEXT;
{$IFNDEF FPC}
  PUInt16 = ^UInt16;
  PUInt32 = ^UInt32;
  PInt32 = ^Int32;
{$ENDIF}

  { The 44-byte file-information record. }
  FILE_INFO = packed record
    bId: Byte;            { file id; directory id for a directory or the root }
    abReserved1: array[0..6] of Byte;
    wSize: UInt16;        { data size; 16 for a key file; 0 for a directory }
    bType: Byte;          { FILE_TYPE_* }
    bReadLevel: Byte;     { 0, 1, 2 or LEVEL_NEVER }
    bWriteLevel: Byte;    { 0, 1, 2 or LEVEL_NEVER }
    abReserved2: array[0..12] of Byte;
    bFlags: Byte;         { KOVR_FILE_FLAG_KEY_FILE set by kovr_OpenFile for a key file }
    abReserved3: array[0..16] of Byte;
  end;
  PFILE_INFO = ^FILE_INFO;

  { The record of property 13 (initialisation), in the C layout: two
    pointers, two 32-bit counts. }
  TOKEN_INIT_PARAMS = record
    szCode1: PAnsiChar;   { zero-terminated PIN text of level 1; nil = empty }
    szCode2: PAnsiChar;   { zero-terminated PIN text of level 2; nil = empty }
    iCount1: Int32;       { retry count of level 1, 1..15 }
    iCount2: Int32;       { retry count of level 2, 1..15 }
  end;
  PTOKEN_INIT_PARAMS = ^TOKEN_INIT_PARAMS;

const
  KOVR_LIB_VERSION = $01010000;
  KOVR_OK = KOVR_STATUS(0);
  KOVR_E_NOT_SUPPORTED = KOVR_STATUS(3); { not in this state / with this selector }
  KOVR_E_REFUSED = KOVR_STATUS(4); { token, security state, access mode or transfer refused }
  KOVR_E_NO_TOKEN = KOVR_STATUS(6); { no token at the chosen position }
  KOVR_E_BAD_CONTEXT = KOVR_STATUS(8); { null context, no open token, or token not answering }
  KOVR_E_NO_DIRECTORY = KOVR_STATUS(9); { no directory with that id, name or GUID }
  KOVR_E_NO_FILE = KOVR_STATUS(10); { no such file in the current directory / listing entry }
  KOVR_E_EXISTS = KOVR_STATUS(15); { file or directory already exists }
  KOVR_E_NO_ROOM = KOVR_STATUS(16); { no room, failed metadata write, key operation refused }
  KOVR_E_INVALID_ARG = KOVR_STATUS(17); { invalid argument }
  KOVR_E_BEYOND_END = KOVR_STATUS(19); { read beyond the end of the file }
  KOVR_E_NO_KEY_SLOT = KOVR_STATUS(20); { the open key file has no key slot }
  KOVR_E_IN_USE = KOVR_STATUS(21); { token (or a HID interface) held by another program }
  KOVR_E_NO_NAME_RECORD = KOVR_STATUS(24); { the name file has no record for the current directory }
  KOVR_E_DEVICE_TABLE = KOVR_STATUS(25); { null context to DeleteContext; device table; flag refused }
  KOVR_E_SLOT_IN_USE = KOVR_STATUS(32); { the key slot is already in use }
  KOVR_E_SLOT_EMPTY = KOVR_STATUS(33); { the key slot holds no key }
  KOVR_E_CONTEXT = KOVR_STATUS(255); { context not created; directory load failed }
  TOKEN_E_NOT_FOUND = KOVR_STATUS($A0100001); { the token was not found }
  TOKEN_E_NOT_OPEN = KOVR_STATUS($A0100002); { the token is not open }
  TOKEN_E_OPEN_FAILED = KOVR_STATUS($A0100007); { the token could not be opened }
  TOKEN_E_GET_FEATURE = KOVR_STATUS($A0100008); { the reply could not be read }
  TOKEN_E_SET_FEATURE = KOVR_STATUS($A0100009); { the request could not be sent }
  TOKEN_E_INTERFACE_DETAIL = KOVR_STATUS($A010000A); { a HID interface path unreadable }
  TOKEN_E_PREPARSED_DATA = KOVR_STATUS($A010000C); { a HID description unreadable }
  TOKEN_E_CAPS = KOVR_STATUS($A010000D); { HID capabilities unreadable }
  TOKEN_E_FREE_PREPARSED = KOVR_STATUS($A010000E); { a HID description not released }
  TOKEN_E_FLUSH = KOVR_STATUS($A010000F); { the input queue not flushed }
  TOKEN_E_DEVICE_LIST = KOVR_STATUS($A0100010); { the HID interface list unreadable }
  TOKEN_E_SERIAL_STRING = KOVR_STATUS($A0100011); { a serial number unreadable }
  TOKEN_E_PRODUCT_STRING = KOVR_STATUS($A0100012); { a product string unreadable }
  TOKEN_E_DETAIL_TOO_LONG = KOVR_STATUS($A0100013); { a HID interface path too long }
  TOKEN_E_NOT_TOKEN = KOVR_STATUS($A0100020); { the device is not a token }
  TOKEN_E_STATUS_62 = KOVR_STATUS($A0100021); { the token rejected a malformed request }
  TOKEN_E_STATUS_61 = KOVR_STATUS($A0100022); { the token refused the command }
  TOKEN_E_STATUS_UNKNOWN = KOVR_STATUS($A010FFFF); { unknown status from the token }
  TOKEN_E_STATUS_63 = KOVR_STATUS(99); { the PIN level is blocked }
  FILE_TYPE_ROOT = 0;
  FILE_TYPE_DIR = 1;
  FILE_TYPE_DATA = 2;
  FILE_TYPE_KEY = 4;
  LEVEL_NEVER = 7;
  KOVR_FILE_FLAG_KEY_FILE = $2;
  KOVR_FILE_INFO_SIZE = 44;
  NAME_FILE_ID = $FF;
  LABEL_FILE_ID = $FE;
  DIR_BY_NAME = $300;
  DIR_BY_GUID = $400;
  DIR_BY_GUID_TEXT = $500;
  KOVR_DIR_SELECTOR_MASK = $F00;
  DIR_AUTO_ID = $00010000;
  OPEN_READ_ONLY = $10;
  OPEN_WRITE_ONLY = $20;
  KEYMGR_INSTALL = 1;
  KEYMGR_CHANGE = 2;
  KEYMGR_DELETE = 3;
  KOVR_TEA_ENCRYPT = 1;
  KOVR_TEA_DECRYPT = 2;
  KOVR_HASH_HMAC_MD5 = 1;
  PROP_CONSTANT = 0;
  PROP_CAPACITY = 1;
  PROP_TOKEN_STATUS = 3;
  PROP_DIR_NAME = 4;
  PROP_DIR_GUID = 5;
  KOVR_PROP_VERSION = 6;
  PROP_SERIAL = 7;
  PROP_FLAG_OFF = 8;
  PROP_FLAG_ON = 9;
  PROP_TOKEN_VALUE = 10;
  PROP_LABEL = 11;
  PROP_SPACE_INFO = 12;
  PROP_INITIALIZE = 13;
  PROP_FREE_PROTECTED = 14;
  PROP_FREE_OPEN = 15;
  KOVR_LABEL_SIZE = 32;

{$IFNDEF KOVRAND_NO_LEGACY_NAMES}
  PROP_VERSION = KOVR_PROP_VERSION;
  FILE_FLAG_KEY_FILE = KOVR_FILE_FLAG_KEY_FILE;
  FILE_INFO_SIZE = KOVR_FILE_INFO_SIZE;
  DIR_SELECTOR_MASK = KOVR_DIR_SELECTOR_MASK;
  TEA_ENCRYPT = KOVR_TEA_ENCRYPT;
  TEA_DECRYPT = KOVR_TEA_DECRYPT;
  HASH_HMAC_MD5 = KOVR_HASH_HMAC_MD5;
  LABEL_SIZE = KOVR_LABEL_SIZE;
{$ENDIF}

{ The interface version's parts (kovr_GetLibVersion). }
function KOVR_LIB_VERSION_MAJOR(v: UInt32): UInt32; inline;
function KOVR_LIB_VERSION_MINOR(v: UInt32): UInt32; inline;

{ Contexts and devices }
function kovr_CreateContext(ppContext: PKOVR_CONTEXT; iReserved1, iReserved2: Int32): KOVR_STATUS;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KovrandLibrary name 'kovr_CreateContext';
function kovr_DeleteContext(pContext: KOVR_CONTEXT): KOVR_STATUS;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KovrandLibrary name 'kovr_DeleteContext';
function kovr_OpenDevice(pContext: KOVR_CONTEXT; iMode, iReserved: Int32): KOVR_STATUS;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KovrandLibrary name 'kovr_OpenDevice';
function kovr_CloseDevice(pContext: KOVR_CONTEXT): KOVR_STATUS;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KovrandLibrary name 'kovr_CloseDevice';
function kovr_Cleanup(pContext: KOVR_CONTEXT; iReserved: Int32): KOVR_STATUS;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KovrandLibrary name 'kovr_Cleanup';
function kovr_GetLibVersion: UInt32;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KovrandLibrary name 'kovr_GetLibVersion';

{ File system }
function kovr_CreateDir(pContext: KOVR_CONTEXT; dwFlags: UInt32; szName: PAnsiChar; pGuid: Pointer; pInfo: PFILE_INFO; dwInfoSize: UInt32): KOVR_STATUS;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KovrandLibrary name 'kovr_CreateDir';
function kovr_DeleteDir(pContext: KOVR_CONTEXT; dwFlags, bDirId: UInt32; pKey: Pointer): KOVR_STATUS;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KovrandLibrary name 'kovr_DeleteDir';
function kovr_ChangeDir(pContext: KOVR_CONTEXT; dwFlags, bDirId: UInt32; pKey: Pointer): KOVR_STATUS;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KovrandLibrary name 'kovr_ChangeDir';
function kovr_Directory(pContext: KOVR_CONTEXT; iReserved: Int32; bIndex: UInt32; pInfo: PFILE_INFO; dwUnused: UInt32): KOVR_STATUS;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KovrandLibrary name 'kovr_Directory';
function kovr_GetCurrentDir(pContext: KOVR_CONTEXT; iReserved: Int32; pbDirId: PByte; dwUnused1, dwUnused2: UInt32): KOVR_STATUS;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KovrandLibrary name 'kovr_GetCurrentDir';
function kovr_CreateFile(pContext: KOVR_CONTEXT; iReserved: Int32; pInfo: PFILE_INFO; dwInfoSize: UInt32): KOVR_STATUS;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KovrandLibrary name 'kovr_CreateFile';
function kovr_DeleteFile(pContext: KOVR_CONTEXT; iReserved: Int32; bFileId: UInt32): KOVR_STATUS;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KovrandLibrary name 'kovr_DeleteFile';
function kovr_GetFileInfo(pContext: KOVR_CONTEXT; iReserved: Int32; bFileId, dwUnused1: UInt32; pInfo: PFILE_INFO; dwUnused2: UInt32): KOVR_STATUS;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KovrandLibrary name 'kovr_GetFileInfo';
function kovr_OpenFile(pContext: KOVR_CONTEXT; dwFlags, bFileId: UInt32; pInfo: PFILE_INFO; dwInfoSize: UInt32): KOVR_STATUS;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KovrandLibrary name 'kovr_OpenFile';
function kovr_Read(pContext: KOVR_CONTEXT; iReserved: Int32; wOffset: UInt32; pBuffer: Pointer; wLength: UInt32; pwRead: PUInt16): KOVR_STATUS;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KovrandLibrary name 'kovr_Read';
function kovr_Write(pContext: KOVR_CONTEXT; iReserved: Int32; wOffset: UInt32; pData: Pointer; wLength: UInt32; pwWritten: PUInt16): KOVR_STATUS;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KovrandLibrary name 'kovr_Write';
function kovr_CloseFile(pContext: KOVR_CONTEXT): KOVR_STATUS;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KovrandLibrary name 'kovr_CloseFile';

{ Security }
function kovr_Verify(pContext: KOVR_CONTEXT; iLevel: Int32; pPin: Pointer; iPinLen: Int32): KOVR_STATUS;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KovrandLibrary name 'kovr_Verify';
function kovr_ChangeCode(pContext: KOVR_CONTEXT; iType: Int32; pNewPin: Pointer; iNewPinLen: Int32): KOVR_STATUS;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KovrandLibrary name 'kovr_ChangeCode';
function kovr_ResetSecurityState(pContext: KOVR_CONTEXT; iReserved: Int32): KOVR_STATUS;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KovrandLibrary name 'kovr_ResetSecurityState';
function kovr_GenRandom(pContext: KOVR_CONTEXT; iReserved: Int32; pRandomBuf: Pointer; uRandomLen: UInt32): KOVR_STATUS;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KovrandLibrary name 'kovr_GenRandom';
function kovr_HashToken(pContext: KOVR_CONTEXT; iAlgorithm: Int32; bKeyFileId: UInt32; pMessage: Pointer; iMessageLen: UInt32; pDigest: Pointer; iReserved: Int32; pDigestLen: PUInt32): KOVR_STATUS;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KovrandLibrary name 'kovr_HashToken';
function kovr_MD5_HMAC(pContext: KOVR_CONTEXT; bFirstKeyFileId, bSecondKeyFileId: UInt32; pMessage: Pointer; iMessageLen: UInt32; pDigest: Pointer): KOVR_STATUS;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KovrandLibrary name 'kovr_MD5_HMAC';
function kovr_TEA_KeyMgr(pContext: KOVR_CONTEXT; iOperation: Int32; iKeyAttr1, iKeyAttr2, bKeySlot: UInt32; pKeyBytes: Pointer): KOVR_STATUS;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KovrandLibrary name 'kovr_TEA_KeyMgr';

{ Cryptography }
function MD5_Hash(pInput: Pointer; iInputLen: UInt32; pDigest: Pointer): Pointer;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KovrandLibrary name 'MD5_Hash';
function MD5_HMAC(pText: Pointer; iTextLen: UInt32; pMacKey: Pointer; uMacKeyLen: UInt32; pInnerState, pOuterState, pDigest: Pointer): Pointer;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KovrandLibrary name 'MD5_HMAC';
function TEA(iDirection: Int32; pKey: Pointer; bKeyLen: UInt32; pInData: Pointer; piInLen: PInt32; pOutData: Pointer; puOutLen: PUInt32): KOVR_STATUS;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KovrandLibrary name 'TEA';
function kovr_TEA(pContext: KOVR_CONTEXT; iDirection: Int32; bKeySlot: UInt32; pInData: Pointer; piInLen: PInt32; pOutData: Pointer; puOutLen: PUInt32): KOVR_STATUS;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KovrandLibrary name 'kovr_TEA';

{ Administration }
function kovr_GetProperty(pContext: KOVR_CONTEXT; iProperty, iReserved: Int32; pPropBuf: Pointer; uPropBufSize: UInt32): KOVR_STATUS;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KovrandLibrary name 'kovr_GetProperty';
function kovr_SetProperty(pContext: KOVR_CONTEXT; iProperty, iReserved: Int32; pPropBuf: Pointer; uPropBufSize: UInt32): KOVR_STATUS;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KovrandLibrary name 'kovr_SetProperty';

implementation

function KOVR_LIB_VERSION_MAJOR(v: UInt32): UInt32;
begin
  Result := (v shr 24) and $FF;
end;

function KOVR_LIB_VERSION_MINOR(v: UInt32): UInt32;
begin
  Result := (v shr 16) and $FF;
end;

end.
