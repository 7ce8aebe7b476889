/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * kovrandapi_status.h - the status codes of kovrandapi.h as text.
 *
 * Header only: the functions are inline, and nothing here is exported by
 * the library. Both return null for a code the library does not return, so
 * a caller that prints them says what to show then:
 *
 *     const char *szMeaning = KOVR_StatusMeaning(status);
 *     fprintf(stderr, "error %u: %s\n", (unsigned)status,
 *             szMeaning != NULL ? szMeaning : "unknown status");
 */
#ifndef KOVRANDAPI_STATUS_H
#define KOVRANDAPI_STATUS_H

#include <stddef.h>

#include "kovrandapi.h"

#if defined(__cplusplus)
/* Turns a status code into its symbolic name or its meaning, both drawn from one list.
   KOVR_STATUS_TABLE holds one row per code, and each function expands it inside a switch through
   its own case macro, so a new row reaches both lookups at once. No state is kept: the results
   point to string literals, which callers must neither free nor modify. The linkage chosen first
   lets many source files include the header; in C++, inline lets their definitions count as one. */
#define KOVR_STATUS_INLINE inline
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 199901L
/* In C99, inline alone provides no external definition, so a call the compiler does not inline
   could fail to link. Adding static gives each source file its own copy. */
#define KOVR_STATUS_INLINE static inline
#elif defined(__GNUC__) || defined(__clang__)
/* Reached in C modes older than C99, where inline is not a standard keyword. GCC and Clang accept
   the __inline__ spelling even in strict C90 mode. */
#define KOVR_STATUS_INLINE static __inline__
#elif defined(_MSC_VER)
/* The Microsoft compiler's own spelling, which its C mode accepts without C99 being announced
   through __STDC_VERSION__. */
#define KOVR_STATUS_INLINE static __inline
#else
/* With no known inline keyword, static alone still prevents duplicate symbols at link time, at the
   cost of a copy in each source file that includes the header. */
#define KOVR_STATUS_INLINE static
#endif

/* Every code with a one-line meaning, as a list of X(code, meaning) for
 * callers that want to walk all of them. */
#define KOVR_STATUS_TABLE(X)                                                                       \
    X(KOVR_OK, "success")                                                                          \
    X(KOVR_E_NOT_SUPPORTED, "not supported in this state or with this selector")                   \
    X(KOVR_E_REFUSED, "refused by the token, the security state, the access mode or a transfer")   \
    X(KOVR_E_NO_TOKEN, "no token at the chosen position")                                          \
    X(KOVR_E_BAD_CONTEXT, "no open token, or the token does not answer")                           \
    X(KOVR_E_NO_DIRECTORY, "no directory with that id, name or GUID")                              \
    X(KOVR_E_NO_FILE, "no such file in the current directory")                                     \
    X(KOVR_E_EXISTS, "the file or directory already exists")                                       \
    X(KOVR_E_NO_ROOM, "no room, a failed write of file-system data, or a refused key operation")   \
    X(KOVR_E_INVALID_ARG, "invalid argument")                                                      \
    X(KOVR_E_BEYOND_END, "read beyond the end of the file")                                        \
    X(KOVR_E_NO_KEY_SLOT, "the open key file has no key slot")                                     \
    X(KOVR_E_IN_USE, "the token is held by another program")                                       \
    X(KOVR_E_NO_NAME_RECORD, "the current directory has no name or GUID")                          \
    X(KOVR_E_DEVICE_TABLE, "the device table cannot be made, or the token refused the flag")       \
    X(KOVR_E_SLOT_IN_USE, "the key slot is already in use")                                        \
    X(KOVR_E_SLOT_EMPTY, "the key slot holds no key")                                              \
    X(KOVR_E_CONTEXT, "no context, or the token's directory could not be loaded")                  \
    X(TOKEN_E_NOT_FOUND, "the token was not found")                                                \
    X(TOKEN_E_NOT_OPEN, "the token is not open")                                                   \
    X(TOKEN_E_OPEN_FAILED, "the token could not be opened")                                        \
    X(TOKEN_E_GET_FEATURE, "the token's reply could not be read")                                  \
    X(TOKEN_E_SET_FEATURE, "the request could not be sent to the token")                           \
    X(TOKEN_E_INTERFACE_DETAIL, "a HID interface path could not be read")                          \
    X(TOKEN_E_PREPARSED_DATA, "a HID interface description could not be read")                     \
    X(TOKEN_E_CAPS, "a HID interface's capabilities could not be read")                            \
    X(TOKEN_E_FREE_PREPARSED, "a HID interface description could not be released")                 \
    X(TOKEN_E_FLUSH, "the token's input queue could not be flushed")                               \
    X(TOKEN_E_DEVICE_LIST, "the list of HID interfaces could not be read")                         \
    X(TOKEN_E_SERIAL_STRING, "a serial number could not be read")                                  \
    X(TOKEN_E_PRODUCT_STRING, "a product string could not be read")                                \
    X(TOKEN_E_DETAIL_TOO_LONG, "a HID interface path is too long")                                 \
    X(TOKEN_E_NOT_TOKEN, "the device is not a token")                                              \
    X(TOKEN_E_STATUS_62, "the token rejected the request as malformed")                            \
    X(TOKEN_E_STATUS_61, "the token refused the command")                                          \
    X(TOKEN_E_STATUS_UNKNOWN, "the token answered with an unknown status")                         \
    X(TOKEN_E_STATUS_63, "the token's PIN level is blocked")

/* The # operator takes the argument as spelled in the table row, before macro expansion, so the
   text is the symbol even where the code is itself a macro. Handing the codes through a further
   macro layer could turn the names into numbers. */
#define KOVR_STATUS_NAME_CASE(code, meaning)                                                       \
    case code:                                                                                     \
        return #code;
/* Takes the same two arguments as the name macro, because the table passes both to whatever X it
   is given; here the code serves only as the case label. */
#define KOVR_STATUS_MEANING_CASE(code, meaning)                                                    \
    case code:                                                                                     \
        return meaning;

/* The code's symbolic name ("KOVR_E_NO_FILE"), or null. */
KOVR_STATUS_INLINE const char *KOVR_StatusName(KOVR_STATUS dwStatus)
{
    switch (dwStatus) {
        /* Becomes one case per row: the row for KOVR_E_NO_FILE turns into a case that returns
           "KOVR_E_NO_FILE". Two rows with the same numeric value would be duplicate case labels
           and stop the compile, so each value can have one row only. */
        KOVR_STATUS_TABLE(KOVR_STATUS_NAME_CASE)
    default:
        return NULL;
    }
}

/* What the code means ("no such file in the current directory"), or null. */
KOVR_STATUS_INLINE const char *KOVR_StatusMeaning(KOVR_STATUS dwStatus)
{
    switch (dwStatus) {
        /* The row for KOVR_E_NO_FILE now yields "no such file in the current directory". The cases
           come from the same rows as in KOVR_StatusName, so a code has either both texts or
           neither. */
        KOVR_STATUS_TABLE(KOVR_STATUS_MEANING_CASE)
    default:
        return NULL;
    }
}

#undef KOVR_STATUS_NAME_CASE
#undef KOVR_STATUS_MEANING_CASE

#endif /* KOVRANDAPI_STATUS_H */
