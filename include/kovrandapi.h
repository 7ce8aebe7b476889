/*
 * kovrandapi.h - the kovrand token library's C interface.
 *
 * One header for the Windows DLL (KOVRANDAPI.dll, standard calling
 * convention) and the Linux shared library (libkovrandapi.so), usable from
 * C and C++.
 *
 * A normal run: kovr_CreateContext, kovr_OpenDevice, operations,
 * kovr_CloseDevice, kovr_DeleteContext. Every kovr_ function returns a
 * KOVR_STATUS (0 is success; the KOVR_E_* codes below); MD5_Hash, MD5_HMAC
 * and TEA work on the host alone and need no context.
 *
 * Byte-sized and 16-bit arguments are taken from the low bytes of their
 * 32-bit argument. Output arguments are written only on success unless a
 * function says otherwise.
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

#define KOVR_LIB_VERSION 0x01010000u

/* Status codes of the kovr_ functions. */
#define KOVR_OK 0u
#define KOVR_E_NOT_SUPPORTED 3u     /* not in this state / with this selector */
#define KOVR_E_REFUSED 4u           /* token, security state, access mode or transfer refused */
#define KOVR_E_NO_TOKEN 6u          /* no token at the chosen position */
#define KOVR_E_BAD_CONTEXT 8u       /* null context, no open token, or token not answering */
#define KOVR_E_NO_DIRECTORY 9u      /* no directory with that id, name or GUID */
#define KOVR_E_NO_FILE 10u          /* no such file in the current directory / listing entry */
#define KOVR_E_EXISTS 15u           /* file or directory already exists */
#define KOVR_E_NO_ROOM 16u          /* no room, failed metadata write, key operation refused */
#define KOVR_E_INVALID_ARG 17u      /* invalid argument */
#define KOVR_E_BEYOND_END 19u       /* read beyond the end of the file */
#define KOVR_E_NO_KEY_SLOT 20u      /* the open key file has no key slot */
#define KOVR_E_IN_USE 21u           /* token (or a HID interface) held by another program */
#define KOVR_E_NO_NAME_RECORD 24u   /* the name file has no record for the current directory */
#define KOVR_E_DEVICE_TABLE 25u     /* null context to DeleteContext; device table; flag refused */
#define KOVR_E_SLOT_IN_USE 32u      /* the key slot is already in use */
#define KOVR_E_SLOT_EMPTY 33u       /* the key slot holds no key */
#define KOVR_E_CONTEXT 255u         /* context not created; directory load failed */

/* Transport codes of the device layer, passed through by
 * kovr_ResetSecurityState and (for a failed random command) kovr_GenRandom. */
#define TOKEN_E_NOT_FOUND 0xA0100001u
#define TOKEN_E_NOT_OPEN 0xA0100002u
#define TOKEN_E_OPEN_FAILED 0xA0100007u
#define TOKEN_E_GET_FEATURE 0xA0100008u
#define TOKEN_E_SET_FEATURE 0xA0100009u
#define TOKEN_E_INTERFACE_DETAIL 0xA010000Au
#define TOKEN_E_PREPARSED_DATA 0xA010000Cu
#define TOKEN_E_CAPS 0xA010000Du
#define TOKEN_E_FREE_PREPARSED 0xA010000Eu
#define TOKEN_E_FLUSH 0xA010000Fu
#define TOKEN_E_DEVICE_LIST 0xA0100010u
#define TOKEN_E_SERIAL_STRING 0xA0100011u
#define TOKEN_E_PRODUCT_STRING 0xA0100012u
#define TOKEN_E_DETAIL_TOO_LONG 0xA0100013u
#define TOKEN_E_NOT_TOKEN 0xA0100020u
#define TOKEN_E_STATUS_62 0xA0100021u
#define TOKEN_E_STATUS_61 0xA0100022u
#define TOKEN_E_STATUS_UNKNOWN 0xA010FFFFu
#define TOKEN_E_STATUS_63 99u

/* FILE_INFO: the 44-byte file-information record. */
#pragma pack(push, 1)
typedef struct FILE_INFO {
    uint8_t bId;            /* file id; directory id for a directory or the root */
    uint8_t abReserved1[7];
    uint16_t wSize;         /* data size; 16 for a key file; 0 for a directory;
                               free bytes of both pools for the root */
    uint8_t bType;          /* FILE_TYPE_* */
    uint8_t bReadLevel;     /* 0, 1, 2 or LEVEL_NEVER */
    uint8_t bWriteLevel;    /* 0, 1, 2 or LEVEL_NEVER */
    uint8_t abReserved2[13];
    uint8_t bFlags;         /* FILE_FLAG_KEY_FILE set by kovr_OpenFile for a key file */
    uint8_t abReserved3[17];
} FILE_INFO;
#pragma pack(pop)

#define FILE_TYPE_ROOT 0
#define FILE_TYPE_DIR 1
#define FILE_TYPE_DATA 2
#define FILE_TYPE_KEY 4
#define LEVEL_NEVER 7
#define FILE_FLAG_KEY_FILE 0x02
#define FILE_INFO_SIZE 44u

/* System files of the root directory. */
#define NAME_FILE_ID 0xFF
#define LABEL_FILE_ID 0xFE

/* Flags of kovr_CreateDir, kovr_ChangeDir and kovr_DeleteDir. */
#define DIR_BY_NAME 0x300u
#define DIR_BY_GUID 0x400u
#define DIR_BY_GUID_TEXT 0x500u
#define DIR_SELECTOR_MASK 0xF00u
#define DIR_AUTO_ID 0x10000u

/* Flags of kovr_OpenFile. */
#define OPEN_READ_ONLY 0x10u
#define OPEN_WRITE_ONLY 0x20u

/* Operations of kovr_TEA_KeyMgr. */
#define KEYMGR_INSTALL 1
#define KEYMGR_CHANGE 2
#define KEYMGR_DELETE 3

/* Directions of TEA and kovr_TEA. */
#define TEA_ENCRYPT 1
#define TEA_DECRYPT 2

/* Algorithms of kovr_HashToken. */
#define HASH_HMAC_MD5 1

/* Property numbers of kovr_GetProperty and kovr_SetProperty. */
#define PROP_CONSTANT 0
#define PROP_CAPACITY 1
#define PROP_TOKEN_STATUS 3
#define PROP_DIR_NAME 4
#define PROP_DIR_GUID 5
#define PROP_VERSION 6
#define PROP_SERIAL 7
#define PROP_FLAG_OFF 8
#define PROP_FLAG_ON 9
#define PROP_TOKEN_VALUE 10
#define PROP_LABEL 11
#define PROP_SPACE_INFO 12
#define PROP_INITIALIZE 13
#define PROP_FREE_PROTECTED 14
#define PROP_FREE_OPEN 15

#define LABEL_SIZE 32u

/* The record of property 13 (initialisation). */
typedef struct TOKEN_INIT_PARAMS {
    const char *szCode1; /* zero-terminated PIN text of level 1; null = empty */
    const char *szCode2; /* zero-terminated PIN text of level 2; null = empty */
    int32_t iCount1;     /* retry count of level 1, 1..15 */
    int32_t iCount2;     /* retry count of level 2, 1..15 */
} TOKEN_INIT_PARAMS;

/* ---------------------------------------------- contexts and devices */

/* Creates a context at *ppContext. 0; 17 for a null ppContext; 255. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_CreateContext(KOVR_CONTEXT *ppContext, int32_t iReserved1,
                                                  int32_t iReserved2);
/* Deletes a context, closing its device first. 0; 25 for a null context. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_DeleteContext(KOVR_CONTEXT pContext);
/* Opens a token: iMode 1 (or 2) the first token, 0 the token under the
 * process-wide cursor and moves it on, 3 the token under the cursor.
 * 0; 6 no token there; 8; 16 no file system; 17 bad mode; 21 in use; 25; 255. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_OpenDevice(KOVR_CONTEXT pContext, int32_t iMode,
                                               int32_t iReserved);
/* Closes the token of the context. 0; 8. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_CloseDevice(KOVR_CONTEXT pContext);
/* Checks the context and changes nothing. 0; 8. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_Cleanup(KOVR_CONTEXT pContext, int32_t iReserved);
/* The library version, 0x01010000 (not a status). */
KOVR_API uint32_t KOVR_CALL kovr_GetLibVersion(void);

/* ----------------------------------------------------------- file system */

/* Creates a directory under the root (only from the root). pInfo->bId is the
 * requested id, or receives the chosen one with DIR_AUTO_ID. A name and a
 * GUID (DIR_BY_GUID binary, DIR_BY_GUID_TEXT text) are recorded in the name
 * file. 0 (the new directory is current); 3; 4 (no file system loaded); 8;
 * 10; 15; 16; 17. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_CreateDir(KOVR_CONTEXT pContext, uint32_t dwFlags,
                                              const char *szName, const void *pGuid,
                                              FILE_INFO *pInfo, uint32_t dwInfoSize);
/* Deletes a directory (by id, or by DIR_BY_NAME / DIR_BY_GUID / DIR_BY_GUID_TEXT
 * with pKey) with its files; the root becomes current. 0; 4; 8; 9; 10; 17. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_DeleteDir(KOVR_CONTEXT pContext, uint32_t dwFlags,
                                              uint32_t bDirId, const void *pKey);
/* Makes a directory current (by id, or by name or GUID with pKey).
 * 0; 8; 9; 10; 17. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_ChangeDir(KOVR_CONTEXT pContext, uint32_t dwFlags,
                                              uint32_t bDirId, const void *pKey);
/* Reports visible entry bIndex of the current directory; call with 0, 1, 2...
 * until 10. 0; 4 (a file's size unreadable); 8; 10; 17. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_Directory(KOVR_CONTEXT pContext, int32_t iReserved,
                                              uint32_t bIndex, FILE_INFO *pInfo,
                                              uint32_t dwUnused);
/* Stores the current directory id at *pbDirId. 0; 8; 17. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_GetCurrentDir(KOVR_CONTEXT pContext, int32_t iReserved,
                                                  uint8_t *pbDirId, uint32_t dwUnused1,
                                                  uint32_t dwUnused2);
/* Creates a data file (FILE_TYPE_DATA, filled with 0xFF) or a key file
 * (FILE_TYPE_KEY, size 16, zero key in the highest free slot) in the current
 * directory; it becomes the open file. 0; 4; 8; 10; 15; 16; 17. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_CreateFile(KOVR_CONTEXT pContext, int32_t iReserved,
                                               const FILE_INFO *pInfo, uint32_t dwInfoSize);
/* Deletes a file of the current directory. 0; 4; 8; 10; 16; 17. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_DeleteFile(KOVR_CONTEXT pContext, int32_t iReserved,
                                               uint32_t bFileId);
/* Reports a file of the current directory and makes it the open file.
 * 0; 4 (its size unreadable); 8; 10; 17. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_GetFileInfo(KOVR_CONTEXT pContext, int32_t iReserved,
                                                uint32_t bFileId, uint32_t dwUnused1,
                                                FILE_INFO *pInfo, uint32_t dwUnused2);
/* Opens a file of the current directory (OPEN_READ_ONLY, OPEN_WRITE_ONLY).
 * 0; 4 (system file, or its size unreadable); 8; 10; 17. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_OpenFile(KOVR_CONTEXT pContext, uint32_t dwFlags,
                                             uint32_t bFileId, FILE_INFO *pInfo,
                                             uint32_t dwInfoSize);
/* Reads wLength bytes at wOffset of the open file; *pwRead receives the
 * count. 0; 4; 8; 17; 19. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_Read(KOVR_CONTEXT pContext, int32_t iReserved,
                                         uint32_t wOffset, void *pBuffer, uint32_t wLength,
                                         uint16_t *pwRead);
/* Writes wLength bytes at wOffset of the open file (a key file: its 16-byte
 * key at offset 0); *pwWritten receives the count. 0; 4; 8; 16; 17; 20. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_Write(KOVR_CONTEXT pContext, int32_t iReserved,
                                          uint32_t wOffset, const void *pData,
                                          uint32_t wLength, uint16_t *pwWritten);
/* Ends the selection of the open file. 0; 8. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_CloseFile(KOVR_CONTEXT pContext);

/* -------------------------------------------------------------- security */

/* Presents a PIN: iLevel 0 for token level 1, 1 for level 2. 0; 4; 8; 17. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_Verify(KOVR_CONTEXT pContext, int32_t iLevel,
                                           const void *pPin, int32_t iPinLen);
/* Sets a level's PIN: iType 0 level 1, 2 level 2, 1 level 1 while the
 * security state is 2. 0; 4; 8; 17. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_ChangeCode(KOVR_CONTEXT pContext, int32_t iType,
                                               const void *pNewPin, int32_t iNewPinLen);
/* Resets the token's security state. The exchange result (0 or a TOKEN_E_*
 * code); 8; 17. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_ResetSecurityState(KOVR_CONTEXT pContext,
                                                       int32_t iReserved);
/* XORs token random bytes into the buffer. 0; 8; 17; a TOKEN_E_* code when
 * a random command fails. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_GenRandom(KOVR_CONTEXT pContext, int32_t iReserved,
                                              void *pRandomBuf, uint32_t uRandomLen);
/* HMAC-MD5 (iAlgorithm 1) by the token with the open key file and key file
 * bKeyFileId; *pDigestLen receives 16. 0; 3; 4; 8; 10; 17. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_HashToken(KOVR_CONTEXT pContext, int32_t iAlgorithm,
                                              uint32_t bKeyFileId, const void *pMessage,
                                              uint32_t iMessageLen, void *pDigest,
                                              int32_t iReserved, uint32_t *pDigestLen);
/* HMAC-MD5 by the token with two key files of the current directory holding
 * a key's inner and outer MD5 states; message at most 55 bytes.
 * 0; 4; 8; 10; 17. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_MD5_HMAC(KOVR_CONTEXT pContext, uint32_t bFirstKeyFileId,
                                             uint32_t bSecondKeyFileId, const void *pMessage,
                                             uint32_t iMessageLen, void *pDigest);
/* Installs (a 16-character text key), changes (16 bytes) or deletes the key
 * of a token key slot 0..23. 0; 4; 8; 16; 17; 32; 33. */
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
/* Host cipher in ECB with count padding and a zero vector. Direction 1:
 * plaintext to uppercase hexadecimal text (zero-terminated; 2 * d + 1 bytes
 * for the length d rounded up to a multiple of 8); direction 2: that text
 * (a multiple of 16 characters, uppercase only) back to bytes, padding
 * removed, not terminated. A null pOutData asks for the output size:
 * 2 * (n - n % 8 + 8) to encrypt n bytes (the zero not counted), n / 2 to
 * decrypt n characters. bKeyLen must be 16; the key text ends at its first
 * zero byte. Nothing is written unless the result is 0.
 * Compatibility notes: the ciphertext carries no length, and padding is
 * taken off by its look, so a plaintext whose length is a multiple of 8 and
 * that ends like padding (v bytes of value v, 1..7) comes back shorter.
 * Existing ciphertexts depend on this format. 0; 17. */
KOVR_API KOVR_STATUS KOVR_CALL TEA(int32_t iDirection, const void *pKey, uint32_t bKeyLen,
                                   const void *pInData, const int32_t *piInLen, void *pOutData,
                                   uint32_t *puOutLen);
/* As TEA, with every block enciphered by the token under the key of slot
 * bKeySlot (0..23); the host never sees that key. Needs a security state of
 * at least 1. 4 also when the token fails any block (nothing is written).
 * 0; 4; 8; 17; 33. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_TEA(KOVR_CONTEXT pContext, int32_t iDirection,
                                        uint32_t bKeySlot, const void *pInData,
                                        const int32_t *piInLen, void *pOutData,
                                        uint32_t *puOutLen);

/* -------------------------------------------------------- administration */

/* Reports property iProperty (PROP_*) into pPropBuf; iReserved must be 0.
 * Properties 4, 5, 7 and 11 leave the root current. 0; 4; 8; 10 (no system
 * file); 17 (size rule, unknown number); 24 (no name record for the current
 * directory); and the codes of the directory and file operations it uses. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_GetProperty(KOVR_CONTEXT pContext, int32_t iProperty,
                                                int32_t iReserved, void *pPropBuf,
                                                uint32_t uPropBufSize);
/* Sets property iProperty after making the root current; numbers that
 * cannot be set change nothing else and return 0. PROP_LABEL takes at most
 * 32 bytes (a shorter label is padded with zeros). PROP_INITIALIZE takes a
 * whole TOKEN_INIT_PARAMS: new codes and counts, an empty file system, the
 * name file and the default label; keys in the key slots stay.
 * 0; 4; 8; 9 (no root: the file system did not load); 10; 16; 17; 25 (flag
 * refused); and the codes of the operations it uses. */
KOVR_API KOVR_STATUS KOVR_CALL kovr_SetProperty(KOVR_CONTEXT pContext, int32_t iProperty,
                                                int32_t iReserved, void *pPropBuf,
                                                uint32_t uPropBufSize);

#ifdef __cplusplus
}
#endif

#endif /* KOVRANDAPI_H */
