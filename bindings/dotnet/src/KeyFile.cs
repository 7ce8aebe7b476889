// SPDX-License-Identifier: BSD-2-Clause
using System;
using System.Runtime.InteropServices;
using Kovrand.Native;

namespace Kovrand
{
    /// <summary>A key file: 16 key bytes held in a token key slot, never read back.
    /// Two key files holding a key's inner and outer HMAC states let the token
    /// compute that key's HMAC-MD5 (see <see cref="Token.StoreHmacKey"/>).</summary>
    public sealed class KeyFile : TokenFile
    {
        /// <summary>The size of a key in bytes.</summary>
        public const int KeySize = 16;

        internal KeyFile(Token token, int iDirId, TokenFileInfo info) : base(token, iDirId, info)
        {
        }

        /// <summary>Always refused: a key file's key never leaves the token.</summary>
        public override byte[] Read()
        {
            throw Unreadable();
        }

        internal override int ReadInto(int iOffset, IntPtr p, int iCount)
        {
            throw Unreadable();
        }

        private KovrandRefusedException Unreadable()
        {
            return new KovrandRefusedException(4, "cannot read key file " + Hex + ": its key never leaves the token");
        }

        /// <summary>Stores a 16-byte key at offset 0; the binding's copy is zeroed
        /// after the call.</summary>
        internal override void WriteFrom(IntPtr p, int iCount, int iOffset, Action<int, int> progress)
        {
            if (iOffset != 0)
                throw new ArgumentOutOfRangeException("offset", "key file " + Hex + " takes its 16 key bytes at offset 0");
            if (iCount != KeySize)
                throw new ArgumentException("key file " + Hex + " takes exactly 16 key bytes, not " + iCount, "data");
            using (var key = new SecretBuffer(KeySize)) {
                if (iCount > 0)
                    Marshal.Copy(p, key.Bytes, 0, KeySize);
                StoreKey(key);
            }
            if (progress != null)
                progress(KeySize, KeySize);
        }

        internal void StoreKey(SecretBuffer key)
        {
            m_token.InDir((byte)DirectoryId, () => {
                OpenFile(Constants.OpenWriteOnly);
                try {
                    WritePiece(0, key.Pointer, KeySize, "cannot write key file " + Hex);
                } finally {
                    m_token.CloseFile();
                }
            });
        }

        /// <summary>The token's HMAC-MD5 of <paramref name="message"/> (at most 55
        /// bytes) with this key file (the inner state) open and <paramref
        /// name="secondId"/> (the outer state) named; both in this file's directory.</summary>
        public unsafe byte[] Hmac(int secondId, byte[] message)
        {
            byte bSecond = Checks.Id(secondId, "secondId");
            Token.CheckMessage(message);
            var abDigest = new byte[16];
            m_token.InDir((byte)DirectoryId, () => {
                OpenFile(0);
                try {
                    fixed (byte* pMessage = Checks.Pinnable(message), pDigest = abDigest) {
                        uint dwLength;
                        Checks.Status(NativeMethods.kovr_HashToken(m_token.Context, Constants.HashHmacMd5, bSecond,
                                                                   (IntPtr)pMessage, (uint)message.Length,
                                                                   (IntPtr)pDigest, 0, out dwLength),
                                      string.Format("the token cannot compute the HMAC with key files {0} and 0x{1:X2}",
                                                    Hex, bSecond));
                    }
                } finally {
                    m_token.CloseFile();
                }
            });
            return abDigest;
        }
    }
}
