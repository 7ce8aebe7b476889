// SPDX-License-Identifier: BSD-2-Clause
// The exceptions of the C library's statuses: one class per family of codes,
// each carrying the code, its name and its meaning. Mistakes of the caller
// found before the library is called are .NET's own exceptions
// (ArgumentNullException, ArgumentOutOfRangeException, ArgumentException,
// ObjectDisposedException, InvalidOperationException).
using System;
using System.Collections.Generic;

namespace Kovrand
{
    /// <summary>A status other than success from the kovrand library.</summary>
    public class KovrandException : Exception
    {
        /// <summary>The library's status code.</summary>
        public uint Code { get; private set; }
        /// <summary>The code's name in kovrandapi.h (<c>KOVR_E_NO_FILE</c>).</summary>
        public string Name { get; private set; }
        /// <summary>What the code means.</summary>
        public string Meaning { get; private set; }
        /// <summary>What was being done when it happened (may be empty).</summary>
        public string Doing { get; private set; }

        /// <summary>An exception for a status code and what was being done.</summary>
        public KovrandException(uint code, string doing) : base(Text(code, doing))
        {
            Status status = Status.Of(code);
            Code = code;
            Name = status.Name;
            Meaning = status.Meaning;
            Doing = doing ?? "";
        }

        internal KovrandException(uint code, string doing, string message) : base(message)
        {
            Status status = Status.Of(code);
            Code = code;
            Name = status.Name;
            Meaning = status.Meaning;
            Doing = doing ?? "";
        }

        private static string Text(uint code, string doing)
        {
            Status status = Status.Of(code);
            string text = "error " + Status.CodeText(code) + ": " + status.Meaning + " (" + status.Name + ")";
            return string.IsNullOrEmpty(doing) ? text : doing + ": " + text;
        }

        private static readonly Dictionary<uint, Func<uint, string, KovrandException>> s_mapFamilies =
            new Dictionary<uint, Func<uint, string, KovrandException>> {
                { 3, (c, d) => new KovrandInvalidArgumentException(c, d) },
                { 17, (c, d) => new KovrandInvalidArgumentException(c, d) },
                { 19, (c, d) => new KovrandInvalidArgumentException(c, d) },
                { 4, (c, d) => new KovrandRefusedException(c, d) },
                { 0xA0100022, (c, d) => new KovrandRefusedException(c, d) },
                { 99, (c, d) => new KovrandRefusedException(c, d) },
                { 6, (c, d) => new KovrandNotFoundException(c, d) },
                { 9, (c, d) => new KovrandNotFoundException(c, d) },
                { 10, (c, d) => new KovrandNotFoundException(c, d) },
                { 24, (c, d) => new KovrandNotFoundException(c, d) },
                { 15, (c, d) => new KovrandExistsException(c, d) },
                { 16, (c, d) => new KovrandNoRoomException(c, d) },
                { 20, (c, d) => new KovrandKeySlotException(c, d) },
                { 32, (c, d) => new KovrandKeySlotException(c, d) },
                { 33, (c, d) => new KovrandKeySlotException(c, d) },
                { 21, (c, d) => new KovrandInUseException(c, d) },
            };

        /// <summary>The exception of the family that <paramref name="code"/> belongs
        /// to: codes 8, 25, 255 and the transport codes are device failures.</summary>
        public static KovrandException For(uint code, string doing)
        {
            Func<uint, string, KovrandException> make;
            if (s_mapFamilies.TryGetValue(code, out make))
                return make(code, doing);
            return new KovrandDeviceException(code, doing);
        }
    }

    /// <summary>The token refused: a security state too low, a wrong or blocked
    /// PIN, an access mode that forbids the transfer (codes 4, 99, 0xA0100022).</summary>
    public class KovrandRefusedException : KovrandException
    {
        /// <summary>An exception for a status code and what was being done.</summary>
        public KovrandRefusedException(uint code, string doing) : base(code, doing) { }
    }

    /// <summary>No such token, directory, file or name record (codes 6, 9, 10, 24).</summary>
    public class KovrandNotFoundException : KovrandException
    {
        /// <summary>An exception for a status code and what was being done.</summary>
        public KovrandNotFoundException(uint code, string doing) : base(code, doing) { }
    }

    /// <summary>The file or directory already exists (code 15).</summary>
    public class KovrandExistsException : KovrandException
    {
        /// <summary>An exception for a status code and what was being done.</summary>
        public KovrandExistsException(uint code, string doing) : base(code, doing) { }
    }

    /// <summary>No room on the token, or a key operation of a key file refused (code 16).</summary>
    public class KovrandNoRoomException : KovrandException
    {
        /// <summary>An exception for a status code and what was being done.</summary>
        public KovrandNoRoomException(uint code, string doing) : base(code, doing) { }
    }

    /// <summary>An argument the library does not take, a state or selector it does
    /// not support, or a read beyond the end of a file (codes 17, 3, 19).</summary>
    public class KovrandInvalidArgumentException : KovrandException
    {
        /// <summary>An exception for a status code and what was being done.</summary>
        public KovrandInvalidArgumentException(uint code, string doing) : base(code, doing) { }
    }

    /// <summary>A key slot that is missing, in use or empty (codes 20, 32, 33).</summary>
    public class KovrandKeySlotException : KovrandException
    {
        /// <summary>An exception for a status code and what was being done.</summary>
        public KovrandKeySlotException(uint code, string doing) : base(code, doing) { }
    }

    /// <summary>The token is held by another program or another Token (code 21).</summary>
    public class KovrandInUseException : KovrandException
    {
        /// <summary>An exception for a status code and what was being done.</summary>
        public KovrandInUseException(uint code, string doing) : base(code, doing) { }
    }

    /// <summary>The token or its context cannot be reached: no open token, a token
    /// that does not answer, a failed transfer, a directory that did not load
    /// (codes 8, 25, 255 and the transport codes 0xA01xxxxx).</summary>
    public class KovrandDeviceException : KovrandException
    {
        /// <summary>An exception for a status code and what was being done.</summary>
        public KovrandDeviceException(uint code, string doing) : base(code, doing) { }

        internal KovrandDeviceException(uint code, string doing, string message) : base(code, doing, message) { }
    }

    /// <summary>The C library cannot be found or loaded. It has no status code of
    /// its own and carries 255 (no context can be made); the message is the search.</summary>
    public class KovrandLibraryNotFoundException : KovrandDeviceException
    {
        /// <summary>An exception saying where the library was looked for.</summary>
        public KovrandLibraryNotFoundException(string message) : base(255, message, message) { }
    }
}
