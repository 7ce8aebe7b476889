// SPDX-License-Identifier: BSD-2-Clause
// The status codes of the C library with their names and meanings: the
// table of kovrandapi_status.h, row for row (a test holds the two equal).
using System.Collections.Generic;
using System.Collections.ObjectModel;

namespace Kovrand
{
    /// <summary>One status code of the C library with its name in kovrandapi.h
    /// and what it means.</summary>
    public sealed class Status
    {
        /// <summary>The code as the library returns it.</summary>
        public uint Code { get; private set; }
        /// <summary>The code's name in kovrandapi.h, such as <c>KOVR_E_NO_FILE</c>.</summary>
        public string Name { get; private set; }
        /// <summary>What the code means, in one line.</summary>
        public string Meaning { get; private set; }

        private Status(uint dwCode, string strName, string strMeaning)
        {
            Code = dwCode;
            Name = strName;
            Meaning = strMeaning;
        }

        /// <summary>Every code the library returns, in the header's order.</summary>
        public static readonly ReadOnlyCollection<Status> All = new ReadOnlyCollection<Status>(new[] {
            new Status(0, "KOVR_OK", "success"),
            new Status(3, "KOVR_E_NOT_SUPPORTED", "not supported in this state or with this selector"),
            new Status(4, "KOVR_E_REFUSED", "refused by the token, the security state, the access mode or a transfer"),
            new Status(6, "KOVR_E_NO_TOKEN", "no token at the chosen position"),
            new Status(8, "KOVR_E_BAD_CONTEXT", "no open token, or the token does not answer"),
            new Status(9, "KOVR_E_NO_DIRECTORY", "no directory with that id, name or GUID"),
            new Status(10, "KOVR_E_NO_FILE", "no such file in the current directory"),
            new Status(15, "KOVR_E_EXISTS", "the file or directory already exists"),
            new Status(16, "KOVR_E_NO_ROOM", "no room, a failed write of file-system data, or a refused key operation"),
            new Status(17, "KOVR_E_INVALID_ARG", "invalid argument"),
            new Status(19, "KOVR_E_BEYOND_END", "read beyond the end of the file"),
            new Status(20, "KOVR_E_NO_KEY_SLOT", "the open key file has no key slot"),
            new Status(21, "KOVR_E_IN_USE", "the token is held by another program"),
            new Status(24, "KOVR_E_NO_NAME_RECORD", "the current directory has no name or GUID"),
            new Status(25, "KOVR_E_DEVICE_TABLE", "the device table cannot be made, or the token refused the flag"),
            new Status(32, "KOVR_E_SLOT_IN_USE", "the key slot is already in use"),
            new Status(33, "KOVR_E_SLOT_EMPTY", "the key slot holds no key"),
            new Status(255, "KOVR_E_CONTEXT", "no context, or the token's directory could not be loaded"),
            new Status(0xA0100001, "TOKEN_E_NOT_FOUND", "the token was not found"),
            new Status(0xA0100002, "TOKEN_E_NOT_OPEN", "the token is not open"),
            new Status(0xA0100007, "TOKEN_E_OPEN_FAILED", "the token could not be opened"),
            new Status(0xA0100008, "TOKEN_E_GET_FEATURE", "the token's reply could not be read"),
            new Status(0xA0100009, "TOKEN_E_SET_FEATURE", "the request could not be sent to the token"),
            new Status(0xA010000A, "TOKEN_E_INTERFACE_DETAIL", "a HID interface path could not be read"),
            new Status(0xA010000C, "TOKEN_E_PREPARSED_DATA", "a HID interface description could not be read"),
            new Status(0xA010000D, "TOKEN_E_CAPS", "a HID interface's capabilities could not be read"),
            new Status(0xA010000E, "TOKEN_E_FREE_PREPARSED", "a HID interface description could not be released"),
            new Status(0xA010000F, "TOKEN_E_FLUSH", "the token's input queue could not be flushed"),
            new Status(0xA0100010, "TOKEN_E_DEVICE_LIST", "the list of HID interfaces could not be read"),
            new Status(0xA0100011, "TOKEN_E_SERIAL_STRING", "a serial number could not be read"),
            new Status(0xA0100012, "TOKEN_E_PRODUCT_STRING", "a product string could not be read"),
            new Status(0xA0100013, "TOKEN_E_DETAIL_TOO_LONG", "a HID interface path is too long"),
            new Status(0xA0100020, "TOKEN_E_NOT_TOKEN", "the device is not a token"),
            new Status(0xA0100021, "TOKEN_E_STATUS_62", "the token rejected the request as malformed"),
            new Status(0xA0100022, "TOKEN_E_STATUS_61", "the token refused the command"),
            new Status(0xA010FFFF, "TOKEN_E_STATUS_UNKNOWN", "the token answered with an unknown status"),
            new Status(99, "TOKEN_E_STATUS_63", "the token's PIN level is blocked"),
        });

        private static readonly Dictionary<uint, Status> s_mapByCode = ByCode();

        private static Dictionary<uint, Status> ByCode()
        {
            var map = new Dictionary<uint, Status>();
            foreach (Status status in All)
                map[status.Code] = status;
            return map;
        }

        /// <summary>The row of a code; a code the library does not return gets
        /// the name <c>unknown</c>.</summary>
        public static Status Of(uint dwCode)
        {
            Status status;
            return s_mapByCode.TryGetValue(dwCode, out status) ? status : new Status(dwCode, "unknown", "unknown status");
        }

        /// <summary>The code as the tool writes it: transport codes in hexadecimal.</summary>
        public static string CodeText(uint dwCode)
        {
            return dwCode > 0xFFFF ? "0x" + dwCode.ToString("X8") : dwCode.ToString();
        }

        /// <summary>The code, its name and its meaning.</summary>
        public override string ToString()
        {
            return CodeText(Code) + " " + Name + ": " + Meaning;
        }
    }
}
