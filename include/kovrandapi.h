/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * kovrandapi.h - the kovrand token library's C interface.
 *
 * One header for the Windows DLL (KOVRANDAPI.dll, standard calling
 * convention) and the Linux shared library (libkovrandapi.so.1), usable from
 * C (C89 on) and C++ (C++98 on). kovrandapi_status.h adds the names and
 * meanings of the status codes as text.
 *
 * A normal run: kovr_CreateContext, kovr_OpenDevice, operations,
 * kovr_CloseDevice, kovr_DeleteContext. Every kovr_ function returns a
 * KOVR_STATUS: KOVR_OK (0) or one of the codes below; each function lists
 * the ones it returns. MD5_Hash, MD5_HMAC and TEA work on the host alone and
 * need no context.
 *
 * Byte-sized and 16-bit arguments are taken from the low bytes of their
 * 32-bit argument. Output arguments are written only on success unless a
 * function says otherwise. Multi-byte values in buffers are little-endian.
 *
 * Handles. A context handle is checked against the live contexts on every
 * call: one that kovr_DeleteContext took back, or that kovr_CreateContext
 * never returned, is refused with KOVR_E_BAD_CONTEXT (KOVR_E_DEVICE_TABLE
 * from kovr_DeleteContext) and nothing is read through it. A handle deleted
 * may be handed out again by a later kovr_CreateContext.
 *
 * Threads. The library starts no threads; its one lock guards the table of
 * live contexts for a single lookup. A context is used by one thread at a
 * time, and is not deleted while a call on it runs. Calls on different
 * contexts may run at once,
 * except kovr_OpenDevice: its open modes share one process-wide token cursor,
 * so two kovr_OpenDevice calls must not overlap. MD5_Hash, MD5_HMAC and TEA
 * keep no state and may run in any thread. Other programs are kept out by
 * the exclusive open of the token: while one context holds a token, every
 * other opener of that token (another context or another program) gets
 * KOVR_E_IN_USE; the other tokens stay free to open.
 *
 * Binary interface. The library's SONAME is libkovrandapi.so.1 on Linux; the
 * DLL is KOVRANDAPI.dll. Every release with that name keeps the 31
 * functions below with their names, arguments, calling convention and
 * results; keeps the layouts of FILE_INFO (44 bytes, packed) and
 * TOKEN_INIT_PARAMS; and keeps the meaning of every number in this header.
 * A change that breaks any of these gets a new SONAME and DLL name. Programs
 * built against this header run with any later library of the same name.
 *
 * Names. The names of the original interface (FILE_INFO, PROP_*, DIR_BY_*,
 * TOKEN_E_*, ...) stay as they are. Names this library added carry the
 * KOVR_ prefix. Define KOVRAND_NO_LEGACY_NAMES before including this header
 * to hide the names that clash with system headers (PROP_VERSION, which
 * winsock's nspapi.h defines too) and the unprefixed spellings of added
 * names that earlier releases had; every hidden name has a KOVR_ spelling.
 */
#ifndef KOVRANDAPI_H
#define KOVRANDAPI_H

#include <stdint.h>

#if defined(_WIN32)
#define KOVR_CALL __stdcall
#else
#define KOVR_CALL
#endif

/* Exports are listed by the .def file on Windows and by visibility on Linux. */
#if defined(KOVRAND_BUILDING_SHARED) && !defined(_WIN32)
#define KOVR_API __attribute__((visibility("default")))
#else
#define KOVR_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------- types */

typedef uint32_t KOVR_STATUS;
typedef void *KOVR_CONTEXT; /* opaque; made by kovr_CreateContext */

/* The interface version that kovr_GetLibVersion returns: the major number
 * in bits 31..24, the minor number in bits 23..16, bits 15..0 zero.
 * 0x01010000 is interface 1.1, the one this header describes; it names the
 * interface, not the release of the package. */
#define KOVR_LIB_VERSION 0x01010000u
#define KOVR_LIB_VERSION_MAJOR(v) (((v) >> 24) & 0xFFu)
#define KOVR_LIB_VERSION_MINOR(v) (((v) >> 16) & 0xFFu)

/* Status codes of the kovr_ functions. */
#define KOVR_OK 0u
#define KOVR_E_NOT_SUPPORTED 3u   /* not in this state / with this selector */
#define KOVR_E_REFUSED 4u         /* token, security state, access mode or transfer refused */
#define KOVR_E_NO_TOKEN 6u        /* no token at the chosen position */
#define KOVR_E_BAD_CONTEXT 8u     /* null context, no open token, or token not answering */
#define KOVR_E_NO_DIRECTORY 9u    /* no directory with that id, name or GUID */
#define KOVR_E_NO_FILE 10u        /* no such file in the current directory / listing entry */
#define KOVR_E_EXISTS 15u         /* file or directory already exists */
#define KOVR_E_NO_ROOM 16u        /* no room, failed metadata write, key operation refused */
#define KOVR_E_INVALID_ARG 17u    /* invalid argument */
#define KOVR_E_BEYOND_END 19u     /* read beyond the end of the file */
#define KOVR_E_NO_KEY_SLOT 20u    /* the open key file has no key slot */
#define KOVR_E_IN_USE 21u         /* token (or a HID interface) held by another program */
#define KOVR_E_NO_NAME_RECORD 24u /* the name file has no record for the current directory */
#define KOVR_E_DEVICE_TABLE 25u   /* null context to DeleteContext; device table; flag refused */
#define KOVR_E_SLOT_IN_USE 32u    /* the key slot is already in use */
#define KOVR_E_SLOT_EMPTY 33u     /* the key slot holds no key */
#define KOVR_E_CONTEXT 255u       /* context not created; directory load failed */

/* Transport codes of the device layer, passed through by
 * kovr_ResetSecurityState and (for a failed random command) kovr_GenRandom. */
#define TOKEN_E_NOT_FOUND 0xA0100001u        /* the token was not found */
#define TOKEN_E_NOT_OPEN 0xA0100002u         /* the token is not open */
#define TOKEN_E_OPEN_FAILED 0xA0100007u      /* the token could not be opened */
#define TOKEN_E_GET_FEATURE 0xA0100008u      /* the reply could not be read */
#define TOKEN_E_SET_FEATURE 0xA0100009u      /* the request could not be sent */
#define TOKEN_E_INTERFACE_DETAIL 0xA010000Au /* a HID interface path unreadable */
#define TOKEN_E_PREPARSED_DATA 0xA010000Cu   /* a HID description unreadable */
#define TOKEN_E_CAPS 0xA010000Du             /* HID capabilities unreadable */
#define TOKEN_E_FREE_PREPARSED 0xA010000Eu   /* a HID description not released */
#define TOKEN_E_FLUSH 0xA010000Fu            /* the input queue not flushed */
#define TOKEN_E_DEVICE_LIST 0xA0100010u      /* the HID interface list unreadable */
#define TOKEN_E_SERIAL_STRING 0xA0100011u    /* a serial number unreadable */
#define TOKEN_E_PRODUCT_STRING 0xA0100012u   /* a product string unreadable */
#define TOKEN_E_DETAIL_TOO_LONG 0xA0100013u  /* a HID interface path too long */
#define TOKEN_E_NOT_TOKEN 0xA0100020u        /* the device is not a token */
#define TOKEN_E_STATUS_62 0xA0100021u        /* the token rejected a malformed request */
#define TOKEN_E_STATUS_61 0xA0100022u        /* the token refused the command */
#define TOKEN_E_STATUS_UNKNOWN 0xA010FFFFu   /* unknown status from the token */
#define TOKEN_E_STATUS_63 99u                /* the PIN level is blocked */

/* FILE_INFO: the 44-byte file-information record. */
#pragma pack(push, 1)
/* The fields' comments stay in one column. */
/* clang-format off */
typedef struct FILE_INFO {
    uint8_t bId;            /* file id; directory id for a directory or the root */
    uint8_t abReserved1[7];
    uint16_t wSize;         /* data size; 16 for a key file; 0 for a directory;
                               free bytes of both pools for the root */
    uint8_t bType;          /* FILE_TYPE_* */
    uint8_t bReadLevel;     /* 0, 1, 2 or LEVEL_NEVER */
    uint8_t bWriteLevel;    /* 0, 1, 2 or LEVEL_NEVER */
    uint8_t abReserved2[13];
    uint8_t bFlags;         /* KOVR_FILE_FLAG_KEY_FILE set by kovr_OpenFile for a key file */
    uint8_t abReserved3[17];
} FILE_INFO;
/* clang-format on */
#pragma pack(pop)

#define FILE_TYPE_ROOT 0
#define FILE_TYPE_DIR 1
#define FILE_TYPE_DATA 2
#define FILE_TYPE_KEY 4
#define LEVEL_NEVER 7
#define KOVR_FILE_FLAG_KEY_FILE 0x02
#define KOVR_FILE_INFO_SIZE 44u

/* System files of the root directory. */
#define NAME_FILE_ID 0xFF
#define LABEL_FILE_ID 0xFE

/* Flags of kovr_CreateDir, kovr_ChangeDir and kovr_DeleteDir. */
#define DIR_BY_NAME 0x300u
#define DIR_BY_GUID 0x400u
#define DIR_BY_GUID_TEXT 0x500u
#define KOVR_DIR_SELECTOR_MASK 0xF00u
#define DIR_AUTO_ID 0x10000u

/* Flags of kovr_OpenFile. */
#define OPEN_READ_ONLY 0x10u
#define OPEN_WRITE_ONLY 0x20u

/* Operations of kovr_TEA_KeyMgr. */
#define KEYMGR_INSTALL 1
#define KEYMGR_CHANGE 2
#define KEYMGR_DELETE 3

/* Directions of TEA and kovr_TEA. */
#define KOVR_TEA_ENCRYPT 1
#define KOVR_TEA_DECRYPT 2

/* Algorithms of kovr_HashToken. */
#define KOVR_HASH_HMAC_MD5 1

/* Property numbers of kovr_GetProperty (get) and kovr_SetProperty (set).
 * The buffer is pPropBuf with uPropBufSize bytes; a size that breaks the
 * rule gives KOVR_E_INVALID_ARG.
 *
 *  no name                   get set buffer          content
 *   0 PROP_CONSTANT           yes no  exactly 4       uint32 3
 *   1 PROP_CAPACITY           yes no  exactly 4       int32 bytes of file space
 *                                                     (1488 on a 5-area token)
 *   3 PROP_TOKEN_STATUS       yes no  at least 15     4 information bytes, the
 *                                                     security state (0, 1, 2),
 *                                                     10 zero bytes
 *   4 PROP_DIR_NAME           yes no  the name's      the current directory's
 *                                     length          name, not terminated
 *                                                     (at most 125 bytes: clear
 *                                                     a 128-byte buffer first);
 *                                                     nothing for a directory
 *                                                     with only a GUID
 *   5 PROP_DIR_GUID           yes no  at least 16     the current directory's
 *                                                     16-byte GUID
 *   6 PROP_VERSION            yes no  at least 4      the token's version, made
 *                                                     of its USB release number
 *                                                     0xHHLL: HH; the hex digits
 *                                                     of LL read as a decimal
 *                                                     number, up to a letter;
 *                                                     16 always; 0. So 0x0100
 *                                                     (a virtual token's) gives
 *                                                     1, 0, 16, 0 (kovr shows
 *                                                     1.0.16.0), 0x0110 gives
 *                                                     1, 10, 16, 0 and 0x011A
 *                                                     gives 1, 1, 16, 0
 *   7 PROP_SERIAL             yes no  at least 8      uint32 the serial's last
 *                                                     8 hex digits, uint32 the
 *                                                     token id (the first 8
 *                                                     digits XOR the last 8)
 *   8 PROP_FLAG_OFF           no  yes null buffer     clears the token's flag
 *   9 PROP_FLAG_ON            no  yes null buffer     sets the token's flag
 *  10 PROP_TOKEN_VALUE        no  yes exactly 8       8 bytes for the token
 *  11 PROP_LABEL              yes yes get: at least   the 32-byte label; a set
 *                                     32; set: 0..32  label shorter than 32 is
 *                                                     padded with zeros
 *  12 PROP_SPACE_INFO         yes no  at least 32     bytes 4..7 int32 free bytes
 *                                                     of both pools, byte 16 1,
 *                                                     byte 17 2, the rest 0
 *  13 PROP_INITIALIZE         no  yes a whole         new PINs and retry counts,
 *                                     TOKEN_INIT_     an empty file system, the
 *                                     PARAMS          name file, the default label
 *  14 PROP_FREE_PROTECTED     yes no  exactly 4       int32 free bytes of the
 *                                                     protected pool (files with
 *                                                     a level above 0)
 *  15 PROP_FREE_OPEN          yes no  exactly 4       int32 free bytes of the
 *                                                     open pool (level-0 files)
 *
 * Properties 4, 5, 7 and 11 leave the root the current directory, as every
 * kovr_SetProperty call does. */
#define PROP_CONSTANT 0
#define PROP_CAPACITY 1
#define PROP_TOKEN_STATUS 3
#define PROP_DIR_NAME 4
#define PROP_DIR_GUID 5
#define KOVR_PROP_VERSION 6
#define PROP_SERIAL 7
#define PROP_FLAG_OFF 8
#define PROP_FLAG_ON 9
#define PROP_TOKEN_VALUE 10
#define PROP_LABEL 11
#define PROP_SPACE_INFO 12
#define PROP_INITIALIZE 13
#define PROP_FREE_PROTECTED 14
#define PROP_FREE_OPEN 15

#define KOVR_LABEL_SIZE 32u

#ifndef KOVRAND_NO_LEGACY_NAMES
#define PROP_VERSION KOVR_PROP_VERSION
#define FILE_FLAG_KEY_FILE KOVR_FILE_FLAG_KEY_FILE
#define FILE_INFO_SIZE KOVR_FILE_INFO_SIZE
#define DIR_SELECTOR_MASK KOVR_DIR_SELECTOR_MASK
#define TEA_ENCRYPT KOVR_TEA_ENCRYPT
#define TEA_DECRYPT KOVR_TEA_DECRYPT
#define HASH_HMAC_MD5 KOVR_HASH_HMAC_MD5
#define LABEL_SIZE KOVR_LABEL_SIZE
#endif

/* The record of property 13 (initialisation). */
typedef struct TOKEN_INIT_PARAMS {
    const char *szCode1; /* zero-terminated PIN text of level 1; null = empty */
    const char *szCode2; /* zero-terminated PIN text of level 2; null = empty */
    int32_t iCount1;     /* retry count of level 1, 1..15 */
    int32_t iCount2;     /* retry count of level 2, 1..15 */
} TOKEN_INIT_PARAMS;

/* ---------------------------------------------- contexts and devices */

/* Creates a context at *ppContext.
 * KOVR_OK; KOVR_E_INVALID_ARG (null ppContext); KOVR_E_CONTEXT (no memory). */
KOVR_API KOVR_STATUS KOVR_CALL kovr_CreateContext(KOVR_CONTEXT *ppContext, int32_t iReserved1,
                                                  int32_t iReserved2);
/* Deletes a context, closing its device first.
 * KOVR_OK; KOVR_E_DEVICE_TABLE (null context, or no live one). */
KOVR_API KOVR_STATUS KOVR_CALL kovr_DeleteContext(KOVR_CONTEXT pContext);
/* Opens a token: iMode 1 (or 2) the first token, 0 the token under the
 * process-wide cursor and moves it on, 3 the token under the cursor.
 * KOVR_OK; KOVR_E_NO_TOKEN (no token there); KOVR_E_BAD_CONTEXT (null
 * context, or no live one); KOVR_E_NO_ROOM (no file system on the token; it
 * stays open in the context); KOVR_E_INVALID_ARG (bad mode; a token open in
 * the context stays open); KOVR_E_IN_USE;
 * KOVR_E_DEVICE_TABLE; KOVR_E_CONTEXT (the directory did not load). */
KOVR_API KOVR_STATUS KOVR_CALL kovr_OpenDevice(KOVR_CONTEXT pContext, int32_t iMode,
                                               int32_t iReserved);
/* Closes the token of the context. KOVR_OK; KOVR_E_BAD_CONTEXT. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_CloseDevice(KOVR_CONTEXT pContext);
/* Checks the context and changes nothing. KOVR_OK; KOVR_E_BAD_CONTEXT. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_Cleanup(KOVR_CONTEXT pContext, int32_t iReserved);
/* The interface version, KOVR_LIB_VERSION (not a status). */
KOVR_API uint32_t KOVR_CALL kovr_GetLibVersion(void);

/* ----------------------------------------------------------- file system */

/* Creates a directory under the root (only from the root). pInfo->bId is the
 * requested id, or receives the chosen one with DIR_AUTO_ID. A name and a
 * GUID (DIR_BY_GUID binary, DIR_BY_GUID_TEXT text) are recorded in the name
 * file. KOVR_OK (the new directory is current); KOVR_E_NOT_SUPPORTED (not in
 * the root); KOVR_E_REFUSED (no file system loaded); KOVR_E_BAD_CONTEXT;
 * KOVR_E_NO_FILE; KOVR_E_EXISTS; KOVR_E_NO_ROOM; KOVR_E_INVALID_ARG. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_CreateDir(KOVR_CONTEXT pContext, uint32_t dwFlags,
                                              const char *szName, const void *pGuid,
                                              FILE_INFO *pInfo, uint32_t dwInfoSize);
/* Deletes a directory with its files (their units are overwritten) and
 * makes the root current. By id with no selector flag; with DIR_BY_NAME,
 * DIR_BY_GUID or DIR_BY_GUID_TEXT the directory is the one pKey names and
 * bDirId is not used. A name must be the whole stored name: "d" does not
 * delete "docs". A key that names no directory deletes nothing and gives
 * KOVR_E_NO_DIRECTORY; a null pKey, an empty name or GUID text that does not
 * convert gives KOVR_E_INVALID_ARG. KOVR_OK; KOVR_E_REFUSED (a file above the
 * security state); KOVR_E_BAD_CONTEXT; KOVR_E_NO_DIRECTORY; KOVR_E_NO_FILE
 * (no name file); KOVR_E_INVALID_ARG. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_DeleteDir(KOVR_CONTEXT pContext, uint32_t dwFlags,
                                              uint32_t bDirId, const void *pKey);
/* Makes a directory current: bDirId, or with pKey the directory that pKey
 * names (DIR_BY_NAME: the last recorded name that begins with pKey, so "d"
 * finds "docs"; DIR_BY_GUID, DIR_BY_GUID_TEXT: the GUID). When pKey names no
 * directory the target is bDirId, so a call with bDirId 0 that matched
 * nothing enters the root and returns KOVR_OK. To tell a miss, pass a bDirId
 * that no directory carries (one for which kovr_ChangeDir by id gives
 * KOVR_E_NO_DIRECTORY): a miss then gives KOVR_E_NO_DIRECTORY and the current
 * directory stays. KOVR_OK; KOVR_E_BAD_CONTEXT; KOVR_E_NO_DIRECTORY (no
 * directory bDirId); KOVR_E_NO_FILE (pKey given, no name file);
 * KOVR_E_INVALID_ARG. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_ChangeDir(KOVR_CONTEXT pContext, uint32_t dwFlags,
                                              uint32_t bDirId, const void *pKey);
/* Reports visible entry bIndex of the current directory; call with 0, 1, 2...
 * until KOVR_E_NO_FILE. KOVR_OK; KOVR_E_REFUSED (a file's size unreadable);
 * KOVR_E_BAD_CONTEXT; KOVR_E_NO_FILE (no more entries); KOVR_E_INVALID_ARG. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_Directory(KOVR_CONTEXT pContext, int32_t iReserved,
                                              uint32_t bIndex, FILE_INFO *pInfo, uint32_t dwUnused);
/* Stores the current directory id at *pbDirId. KOVR_OK; KOVR_E_BAD_CONTEXT;
 * KOVR_E_INVALID_ARG. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_GetCurrentDir(KOVR_CONTEXT pContext, int32_t iReserved,
                                                  uint8_t *pbDirId, uint32_t dwUnused1,
                                                  uint32_t dwUnused2);
/* Creates a data file (FILE_TYPE_DATA, filled with 0xFF) or a key file
 * (FILE_TYPE_KEY, size 16, zero key in the highest free slot) in the current
 * directory; it becomes the open file. KOVR_OK; KOVR_E_REFUSED;
 * KOVR_E_BAD_CONTEXT; KOVR_E_NO_FILE; KOVR_E_EXISTS; KOVR_E_NO_ROOM;
 * KOVR_E_INVALID_ARG. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_CreateFile(KOVR_CONTEXT pContext, int32_t iReserved,
                                               const FILE_INFO *pInfo, uint32_t dwInfoSize);
/* Deletes a file of the current directory; a data file's units are
 * overwritten in the same call. KOVR_OK; KOVR_E_REFUSED; KOVR_E_BAD_CONTEXT;
 * KOVR_E_NO_FILE; KOVR_E_NO_ROOM (also when the file is gone but its units
 * could not be overwritten); KOVR_E_INVALID_ARG. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_DeleteFile(KOVR_CONTEXT pContext, int32_t iReserved,
                                               uint32_t bFileId);
/* Reports a file of the current directory and makes it the open file.
 * KOVR_OK; KOVR_E_REFUSED (its size unreadable); KOVR_E_BAD_CONTEXT;
 * KOVR_E_NO_FILE; KOVR_E_INVALID_ARG. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_GetFileInfo(KOVR_CONTEXT pContext, int32_t iReserved,
                                                uint32_t bFileId, uint32_t dwUnused1,
                                                FILE_INFO *pInfo, uint32_t dwUnused2);
/* Opens a file of the current directory (OPEN_READ_ONLY, OPEN_WRITE_ONLY).
 * KOVR_OK; KOVR_E_REFUSED (system file, or its size unreadable);
 * KOVR_E_BAD_CONTEXT; KOVR_E_NO_FILE; KOVR_E_INVALID_ARG. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_OpenFile(KOVR_CONTEXT pContext, uint32_t dwFlags,
                                             uint32_t bFileId, FILE_INFO *pInfo,
                                             uint32_t dwInfoSize);
/* Reads wLength bytes at wOffset of the open file; *pwRead receives the
 * count. KOVR_OK; KOVR_E_REFUSED (no open file, level or access mode, a
 * failed transfer); KOVR_E_BAD_CONTEXT; KOVR_E_INVALID_ARG;
 * KOVR_E_BEYOND_END. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_Read(KOVR_CONTEXT pContext, int32_t iReserved, uint32_t wOffset,
                                         void *pBuffer, uint32_t wLength, uint16_t *pwRead);
/* Writes wLength bytes at wOffset of the open file (a key file: its 16-byte
 * key at offset 0); *pwWritten receives the count. KOVR_OK; KOVR_E_REFUSED;
 * KOVR_E_BAD_CONTEXT; KOVR_E_NO_ROOM (the token refused the key);
 * KOVR_E_INVALID_ARG; KOVR_E_NO_KEY_SLOT. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_Write(KOVR_CONTEXT pContext, int32_t iReserved,
                                          uint32_t wOffset, const void *pData, uint32_t wLength,
                                          uint16_t *pwWritten);
/* Ends the selection of the open file. KOVR_OK; KOVR_E_BAD_CONTEXT. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_CloseFile(KOVR_CONTEXT pContext);

/* -------------------------------------------------------------- security */

/* Presents a PIN: iLevel 0 for token level 1, 1 for level 2. KOVR_OK;
 * KOVR_E_REFUSED (wrong PIN); KOVR_E_BAD_CONTEXT; KOVR_E_INVALID_ARG. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_Verify(KOVR_CONTEXT pContext, int32_t iLevel, const void *pPin,
                                           int32_t iPinLen);
/* Sets a level's PIN: iType 0 level 1, 2 level 2, 1 level 1 while the
 * security state is 2. KOVR_OK; KOVR_E_REFUSED; KOVR_E_BAD_CONTEXT;
 * KOVR_E_INVALID_ARG. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_ChangeCode(KOVR_CONTEXT pContext, int32_t iType,
                                               const void *pNewPin, int32_t iNewPinLen);
/* Resets the token's security state. The exchange result (KOVR_OK or a
 * TOKEN_E_* code); KOVR_E_BAD_CONTEXT; KOVR_E_INVALID_ARG. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_ResetSecurityState(KOVR_CONTEXT pContext, int32_t iReserved);
/* XORs token random bytes into the buffer. KOVR_OK; KOVR_E_BAD_CONTEXT;
 * KOVR_E_INVALID_ARG; a TOKEN_E_* code when a random command fails. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_GenRandom(KOVR_CONTEXT pContext, int32_t iReserved,
                                              void *pRandomBuf, uint32_t uRandomLen);
/* HMAC-MD5 (iAlgorithm KOVR_HASH_HMAC_MD5) by the token with the open key
 * file and key file bKeyFileId; *pDigestLen receives 16. KOVR_OK;
 * KOVR_E_NOT_SUPPORTED (another algorithm); KOVR_E_REFUSED;
 * KOVR_E_BAD_CONTEXT; KOVR_E_NO_FILE; KOVR_E_INVALID_ARG. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_HashToken(KOVR_CONTEXT pContext, int32_t iAlgorithm,
                                              uint32_t bKeyFileId, const void *pMessage,
                                              uint32_t iMessageLen, void *pDigest,
                                              int32_t iReserved, uint32_t *pDigestLen);
/* HMAC-MD5 by the token with two key files of the current directory holding
 * a key's inner and outer MD5 states; message at most 55 bytes. KOVR_OK;
 * KOVR_E_REFUSED; KOVR_E_BAD_CONTEXT; KOVR_E_NO_FILE; KOVR_E_INVALID_ARG. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_MD5_HMAC(KOVR_CONTEXT pContext, uint32_t bFirstKeyFileId,
                                             uint32_t bSecondKeyFileId, const void *pMessage,
                                             uint32_t iMessageLen, void *pDigest);
/* Installs (a 16-character text key), changes (16 bytes) or deletes the key
 * of a token key slot 0..23. KOVR_OK; KOVR_E_REFUSED; KOVR_E_BAD_CONTEXT;
 * KOVR_E_NO_ROOM (install refused by the token); KOVR_E_INVALID_ARG;
 * KOVR_E_SLOT_IN_USE (install); KOVR_E_SLOT_EMPTY (change, delete). */
KOVR_API KOVR_STATUS KOVR_CALL kovr_TEA_KeyMgr(KOVR_CONTEXT pContext, int32_t iOperation,
                                               uint32_t iKeyAttr1, uint32_t iKeyAttr2,
                                               uint32_t bKeySlot, const void *pKeyBytes);

/* ---------------------------------------------------------- cryptography */

/* MD5 (RFC 1321) of iInputLen bytes into 16 bytes at pDigest; returns
 * pDigest (null, with nothing done, for a null pDigest or a null pInput
 * with a length). */
KOVR_API void *KOVR_CALL MD5_Hash(const void *pInput, uint32_t iInputLen, void *pDigest);
/* HMAC-MD5 (RFC 2104); pInnerState / pOuterState (may be null) receive the
 * 16-byte MD5 chaining values after the inner and outer key blocks.
 * Returns pDigest (null, with nothing done, for a null pDigest or a null
 * text or key with a length). */
KOVR_API void *KOVR_CALL MD5_HMAC(const void *pText, uint32_t iTextLen, const void *pMacKey,
                                  uint32_t uMacKeyLen, void *pInnerState, void *pOuterState,
                                  void *pDigest);
/* Host cipher in ECB with count padding and a zero vector. KOVR_TEA_ENCRYPT:
 * plaintext to uppercase hexadecimal text (zero-terminated; 2 * d + 1 bytes
 * for the length d rounded up to a multiple of 8); KOVR_TEA_DECRYPT: that
 * text (a multiple of 16 characters, uppercase only) back to bytes, padding
 * removed, not terminated. A null pOutData asks for the output size:
 * 2 * (n - n % 8 + 8) to encrypt n bytes (the zero not counted), n / 2 to
 * decrypt n characters. bKeyLen must be 16; the key text ends at its first
 * zero byte. Nothing is written unless the result is KOVR_OK.
 * Compatibility notes: the ciphertext carries no length, and padding is
 * taken off by its look, so a plaintext whose length is a multiple of 8 and
 * that ends like padding (v bytes of value v, 1..7) comes back shorter.
 * Existing ciphertexts depend on this format. KOVR_OK; KOVR_E_INVALID_ARG. */
KOVR_API KOVR_STATUS KOVR_CALL TEA(int32_t iDirection, const void *pKey, uint32_t bKeyLen,
                                   const void *pInData, const int32_t *piInLen, void *pOutData,
                                   uint32_t *puOutLen);
/* As TEA, with every block enciphered by the token under the key of slot
 * bKeySlot (0..23); the host never sees that key. Needs a security state of
 * at least 1. KOVR_OK; KOVR_E_REFUSED (also when the token fails any block:
 * nothing is written); KOVR_E_BAD_CONTEXT; KOVR_E_INVALID_ARG;
 * KOVR_E_SLOT_EMPTY. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_TEA(KOVR_CONTEXT pContext, int32_t iDirection,
                                        uint32_t bKeySlot, const void *pInData,
                                        const int32_t *piInLen, void *pOutData, uint32_t *puOutLen);

/* -------------------------------------------------------- administration */

/* Reports property iProperty (PROP_*, the table above) into pPropBuf;
 * iReserved must be 0. KOVR_OK; KOVR_E_REFUSED (token status unreadable);
 * KOVR_E_BAD_CONTEXT; KOVR_E_NO_FILE (a system file missing);
 * KOVR_E_INVALID_ARG (size rule, unknown number); KOVR_E_NO_NAME_RECORD (no
 * name or GUID for the current directory); and the codes of kovr_ChangeDir
 * and kovr_Read, which it uses. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_GetProperty(KOVR_CONTEXT pContext, int32_t iProperty,
                                                int32_t iReserved, void *pPropBuf,
                                                uint32_t uPropBufSize);
/* Sets property iProperty (the table above) after making the root current;
 * numbers that cannot be set change nothing else and return KOVR_OK.
 * PROP_INITIALIZE takes a whole TOKEN_INIT_PARAMS: new codes and counts, an
 * empty file system, the name file and the default label; keys in the key
 * slots stay. KOVR_OK; KOVR_E_REFUSED; KOVR_E_BAD_CONTEXT;
 * KOVR_E_NO_DIRECTORY (no root: the file system did not load);
 * KOVR_E_NO_FILE (label file missing); KOVR_E_NO_ROOM; KOVR_E_INVALID_ARG;
 * KOVR_E_DEVICE_TABLE (flag refused); and the codes of kovr_ChangeDir,
 * kovr_CreateFile and kovr_Write, which it uses. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_SetProperty(KOVR_CONTEXT pContext, int32_t iProperty,
                                                int32_t iReserved, void *pPropBuf,
                                                uint32_t uPropBufSize);

#ifdef __cplusplus
}
#endif

#endif /* KOVRANDAPI_H */
