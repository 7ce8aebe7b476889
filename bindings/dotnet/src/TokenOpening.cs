// SPDX-License-Identifier: BSD-2-Clause
// Finding tokens and opening one. The library's open modes share one
// process-wide cursor, so every scan of this process runs under one lock.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using Kovrand.Native;

namespace Kovrand
{
    /// <summary>A token found by <see cref="Token.List"/>.</summary>
    public sealed class TokenInfo
    {
        /// <summary>The token's position in the library's order.</summary>
        public int Index { get; internal set; }
        /// <summary>The serial number: 16 hexadecimal digits.</summary>
        public string Serial { get; internal set; }
        /// <summary>The version, such as <c>1.00</c>.</summary>
        public string Version { get; internal set; }
        /// <summary>The label, or null for a token without a file system.</summary>
        public string Label { get; internal set; }
    }

    public sealed partial class Token
    {
        private const uint StatusNoToken = 6;
        private const uint StatusInUse = 21;
        private const int LastIndex = 31;

        private static readonly object s_openLock = new object();

        private static Token NewContext()
        {
            LibraryLoader.EnsureReady();
            return CreateContext();
        }

        // Apart from EnsureReady: Mono binds the exports a method calls when it
        // compiles the method, which must come after the library is chosen.
        [MethodImpl(MethodImplOptions.NoInlining)]
        private static Token CreateContext()
        {
            ContextHandle handle;
            Checks.Status(NativeMethods.kovr_CreateContext(out handle, 0, 0), "cannot create a context");
            return new Token(handle);
        }

        // Open results with which the token is open: 16 and 255 mean that its
        // file system did not load (a token to be initialised).
        private static bool IsOpen(uint dwStatus)
        {
            return dwStatus == 0 || dwStatus == 16 || dwStatus == 255;
        }

        /// <summary>Opens each token in turn into the context until <paramref
        /// name="stop"/> says so; true when it stopped on one.</summary>
        private bool Scan(Func<int, bool> stop)
        {
            lock (s_openLock) {
                uint dwStatus = NativeMethods.kovr_OpenDevice(Context, 1, 0);
                int iIndex = 0;
                while (IsOpen(dwStatus)) {
                    FileSystemLoaded = dwStatus == 0;
                    if (stop(iIndex))
                        return true;
                    iIndex++;
                    dwStatus = NativeMethods.kovr_OpenDevice(Context, 0, 0);
                }
                if (dwStatus == StatusInUse)
                    throw new KovrandInUseException(21, "the token at index " + iIndex + " is held by another program");
                if (dwStatus != StatusNoToken)
                    Checks.Status(dwStatus, "cannot look for tokens");
                return false;
            }
        }

        /// <summary>The tokens present, in the library's order.</summary>
        public static IList<TokenInfo> List()
        {
            var found = new List<TokenInfo>();
            using (Token token = NewContext())
            using (token.Enter())
                token.Scan(iIndex => {
                    found.Add(new TokenInfo {
                        Index = iIndex, Serial = token.ReadSerial(), Version = token.ReadVersion(),
                        Label = token.LabelOrNull(),
                    });
                    return false;
                });
            return found;
        }

        /// <summary>Opens the first token. Use it in a <c>using</c> block, which
        /// always closes the token. <see cref="KovrandNotFoundException"/> (code 6)
        /// when there is none, <see cref="KovrandInUseException"/> (code 21) when a
        /// token is held elsewhere: the library looks at every token to find one,
        /// and a token held open (by another program or by another Token of this
        /// one) stops that look.</summary>
        public static Token Open()
        {
            return OpenWhere((token, iIndex) => true, "no token found");
        }

        /// <summary>Opens the token with this serial number (16 hexadecimal digits,
        /// either case); see <see cref="Open()"/>.</summary>
        public static Token Open(string serial)
        {
            string strWanted = NormalSerial(serial);
            return OpenWhere((token, iIndex) => token.ReadSerial() == strWanted, "no token with serial " + strWanted);
        }

        /// <summary>Opens the token at this index (0 to 31); see <see cref="Open()"/>.</summary>
        public static Token Open(int index)
        {
            Checks.Range(index, "index", 0, LastIndex);
            return OpenWhere((token, iIndex) => iIndex == index, "no token at index " + index);
        }

        private static Token OpenWhere(Func<Token, int, bool> wanted, string strNone)
        {
            Token token = NewContext();
            try {
                bool bFound;
                using (token.Enter())
                    bFound = token.Scan(iIndex => wanted(token, iIndex));
                if (!bFound)
                    throw new KovrandNotFoundException(StatusNoToken, strNone);
                using (token.Enter()) {
                    token.Serial = token.ReadSerial();
                    token.Version = token.ReadVersion();
                }
                return token;
            } catch {
                token.Dispose();
                throw;
            }
        }

        private static string NormalSerial(string strSerial)
        {
            Checks.NotNull(strSerial, "serial");
            string strText = strSerial.ToUpperInvariant();
            if (strText.Length != 16 || !Array.TrueForAll(strText.ToCharArray(), Uri.IsHexDigit))
                throw new ArgumentException("'" + strSerial + "' is not a serial number of 16 hexadecimal digits",
                                            "serial");
            return strText;
        }
    }
}
